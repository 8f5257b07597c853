// Time conversion and pauses over SystemTimeToFileTime,
// LocalFileTimeToFileTime and Sleep.
#pragma once

#include "platform/clock.h"

namespace platform {

class Win32Clock : public Clock {
 public:
  std::optional<FileTime> LocalToUtc(const SystemTime& local) override;
  void Sleep(std::uint32_t milliseconds) override;
};

}  // namespace platform
