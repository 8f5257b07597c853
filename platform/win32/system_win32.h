// Facts about the running program and the system, over GetModuleFileNameA,
// GetWindowsDirectoryA and GetVersionExA.
#pragma once

#include "platform/system.h"

namespace platform {

// dwPlatformId from GetVersionExA; kPlatformWindows95Family marks the Windows 95 family.
std::uint32_t Win32PlatformId();

class Win32System : public System {
 public:
  // `instance` is the HINSTANCE the process received (null: the program's
  // own module).
  explicit Win32System(void* instance = nullptr) : instance_(instance) {}
  std::size_t ModulePath(char* buffer, std::uint32_t capacity) override;
  std::size_t WindowsFolder(char* buffer, std::uint32_t capacity) override;
  std::uint32_t PlatformId() override;

 private:
  void* instance_;
};

// RtlGenRandom (advapi32's SystemFunction036) of the advapi32 the front end
// has loaded already; none on systems without it.
class Win32Random : public RandomSource {
 public:
  bool Random(std::span<std::uint8_t> bytes) override;
};

}  // namespace platform
