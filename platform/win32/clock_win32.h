// Time conversion, pauses and the tick count over SystemTimeToFileTime,
// LocalFileTimeToFileTime, Sleep and GetTickCount.
#pragma once

#include "platform/clock.h"

namespace platform {

class Win32Clock : public Clock {
 public:
  std::optional<FileTime> LocalToUtc(const SystemTime& local) override;
  void Sleep(std::uint32_t milliseconds) override;
  std::uint32_t Ticks() override;
};

}  // namespace platform
