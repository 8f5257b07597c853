// Time conversion and pauses on Linux.
#pragma once

#include "platform/clock.h"

namespace platform {

class PosixClock : public Clock {
 public:
  // Like SystemTimeToFileTime then LocalFileTimeToFileTime: the calendar
  // time must be a valid date from 1601 on, and it is moved to UTC by the
  // machine's offset from UTC now (not the offset in force on that date).
  std::optional<FileTime> LocalToUtc(const SystemTime& local) override;
  void Sleep(std::uint32_t milliseconds) override;
  // Milliseconds of the coarse monotonic clock, cut to 32 bits.
  std::uint32_t Ticks() override;
};

}  // namespace platform
