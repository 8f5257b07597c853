// Facts about the running program and the system.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {

inline constexpr std::uint32_t kPlatformWindows95Family = 1;  // VER_PLATFORM_WIN32_WINDOWS

class System {
 public:
  virtual ~System() = default;
  // GetModuleFileNameA of the running program (at most `capacity` - 1 bytes).
  virtual Text ModulePath(std::uint32_t capacity) = 0;
  // GetWindowsDirectoryA (at most `capacity` - 1 bytes).
  virtual Text WindowsFolder(std::uint32_t capacity) = 0;
  // dwPlatformId from GetVersionExA.
  virtual std::uint32_t PlatformId() = 0;
};

}  // namespace platform
