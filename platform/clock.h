// Time conversion, pauses and the tick count.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/types.h"

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // SystemTimeToFileTime, then LocalFileTimeToFileTime: a local wall-clock
  // time to UTC by the machine's current offset. nullopt when the calendar
  // time is not a valid date.
  virtual std::optional<FileTime> LocalToUtc(const SystemTime& local) = 0;
  // Sleep.
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  // GetTickCount: milliseconds since the system started, in steps of the
  // system's timer tick; wraps around after about 49.7 days.
  virtual std::uint32_t Ticks() = 0;
};

}  // namespace platform
