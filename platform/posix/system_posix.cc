/*
 * Answers questions about the program's surroundings from /proc/self/exe, a folder fixed at
 * construction and getrandom. Both paths take their Windows form first and then go through
 * WriteAnswer with the caller's buffer and capacity.
 */
#include "platform/posix/system_posix.h"

#include <sys/random.h>
#include <unistd.h>

#include <climits>

#include "platform/posix/paths_posix.h"

namespace platform {
namespace {

constexpr std::uint32_t kPlatformNtFamily = 2;  // VER_PLATFORM_WIN32_NT

}  // namespace

// Reported like GetWindowsDirectoryA: no trailing separator unless it is the root.
PosixSystem::PosixSystem(std::string windows_folder) : windows_folder_(std::move(windows_folder)) {
  while (windows_folder_.size() > 1 && windows_folder_.back() == '/') windows_folder_.pop_back();
}

std::size_t PosixSystem::ModulePath(char* buffer, std::uint32_t capacity) {
  char path[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  // readlink cuts a long path short without an error, so a result that fills the buffer may be
  // incomplete and is answered as empty, like a failure.
  if (length <= 0 || length >= static_cast<ssize_t>(sizeof path)) return WriteAnswer({}, buffer, capacity);
  return WriteAnswer(WindowsStylePath(std::string_view(path, static_cast<std::size_t>(length))), buffer, capacity);
}

std::size_t PosixSystem::WindowsFolder(char* buffer, std::uint32_t capacity) {
  return WriteAnswer(WindowsStylePath(windows_folder_), buffer, capacity);
}

std::uint32_t PosixSystem::PlatformId() { return kPlatformNtFamily; }

bool PosixRandom::Random(std::span<std::uint8_t> bytes) {
  // getrandom may return fewer bytes than asked for, so the loop requests the rest.
  while (!bytes.empty()) {
    ssize_t got = getrandom(bytes.data(), bytes.size(), 0);
    if (got <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace platform
