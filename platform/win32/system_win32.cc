#include "platform/win32/system_win32.h"

#include <windows.h>

#include <cstring>

namespace platform {
namespace {

// Ends the answer a call left in `buffer` (a cut answer is not ended on
// every system) and gives its length. The callers empty the buffer first,
// since a failed call may leave it as it was.
std::size_t EndAnswer(char* buffer, std::uint32_t capacity) {
  buffer[capacity - 1] = '\0';
  return std::strlen(buffer);
}

}  // namespace

std::size_t Win32System::ModulePath(char* buffer, std::uint32_t capacity) {
  if (capacity == 0) return 0;
  buffer[0] = '\0';
  GetModuleFileNameA(static_cast<HMODULE>(instance_), buffer, capacity);
  return EndAnswer(buffer, capacity);
}

std::size_t Win32System::WindowsFolder(char* buffer, std::uint32_t capacity) {
  if (capacity == 0) return 0;
  buffer[0] = '\0';
  GetWindowsDirectoryA(buffer, capacity);
  return EndAnswer(buffer, capacity);
}

std::uint32_t Win32PlatformId() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  return version.dwPlatformId;
}

std::uint32_t Win32System::PlatformId() { return Win32PlatformId(); }

bool Win32Random::Random(std::span<std::uint8_t> bytes) {
  using GenRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
  HMODULE advapi32 = GetModuleHandleA("advapi32.dll");
  if (!advapi32) return false;
  auto gen_random =
      reinterpret_cast<GenRandom>(reinterpret_cast<void*>(GetProcAddress(advapi32, "SystemFunction036")));
  return gen_random && gen_random(bytes.data(), static_cast<ULONG>(bytes.size()));
}

}  // namespace platform
