#include "platform/win32/system_win32.h"

#include <windows.h>

namespace platform {
namespace {

// Enough for any answer of the two calls below (the Win32 limit is MAX_PATH).
constexpr std::uint32_t kLargestAnswer = 1024;

// A buffer of `capacity` bytes (at most kLargestAnswer) filled by `fill`; the
// text is what stands before its first zero byte. The calls' return values
// are not needed: a failed call leaves the buffer empty, a truncated one
// leaves it terminated.
template <class Fill>
Text FixedBuffer(std::uint32_t capacity, Fill fill) {
  if (capacity == 0) return {};
  if (capacity > kLargestAnswer) capacity = kLargestAnswer;
  char buffer[kLargestAnswer];
  buffer[0] = '\0';
  fill(buffer, capacity);
  buffer[capacity - 1] = '\0';
  return Text(buffer);
}

}  // namespace

Text Win32System::ModulePath(std::uint32_t capacity) {
  return FixedBuffer(capacity, [this](char* buffer, std::uint32_t size) {
    GetModuleFileNameA(static_cast<HMODULE>(instance_), buffer, size);
  });
}

Text Win32System::WindowsFolder(std::uint32_t capacity) {
  return FixedBuffer(capacity, [](char* buffer, std::uint32_t size) { GetWindowsDirectoryA(buffer, size); });
}

std::uint32_t Win32PlatformId() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  return version.dwPlatformId;
}

std::uint32_t Win32System::PlatformId() { return Win32PlatformId(); }

}  // namespace platform
