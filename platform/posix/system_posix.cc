#include "platform/posix/system_posix.h"

#include <unistd.h>

#include <climits>

#include "platform/posix/paths_posix.h"

namespace platform {
namespace {

constexpr std::uint32_t kPlatformNtFamily = 2;  // VER_PLATFORM_WIN32_NT

// As the Win32 calls do, a text that does not fit is cut to capacity - 1 bytes.
Text Truncated(Text text, std::uint32_t capacity) {
  if (capacity == 0) return {};
  if (text.size() > capacity - 1) text.resize(capacity - 1);
  return text;
}

}  // namespace

// Reported like GetWindowsDirectoryA: no trailing separator unless it is the root.
PosixSystem::PosixSystem(std::string windows_folder) : windows_folder_(std::move(windows_folder)) {
  while (windows_folder_.size() > 1 && windows_folder_.back() == '/') windows_folder_.pop_back();
}

Text PosixSystem::ModulePath(std::uint32_t capacity) {
  char path[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || length >= static_cast<ssize_t>(sizeof path)) return {};
  return Truncated(WindowsStylePath(std::string_view(path, static_cast<std::size_t>(length))), capacity);
}

Text PosixSystem::WindowsFolder(std::uint32_t capacity) {
  return Truncated(WindowsStylePath(windows_folder_), capacity);
}

std::uint32_t PosixSystem::PlatformId() { return kPlatformNtFamily; }

}  // namespace platform
