// Facts about the running program and the system.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "platform/types.h"

namespace platform {

inline constexpr std::uint32_t kPlatformWindows95Family = 1;  // VER_PLATFORM_WIN32_WINDOWS

class System {
 public:
  virtual ~System() = default;
  // Both answers are written into the caller's `buffer` of `capacity`
  // bytes: at most `capacity` - 1 bytes of text and a 0 (nothing when
  // `capacity` is 0). The result is the length of the text written, 0 when
  // the call fails.
  // GetModuleFileNameA of the running program.
  virtual std::size_t ModulePath(char* buffer, std::uint32_t capacity) = 0;
  // GetWindowsDirectoryA.
  virtual std::size_t WindowsFolder(char* buffer, std::uint32_t capacity) = 0;
  // dwPlatformId from GetVersionExA.
  virtual std::uint32_t PlatformId() = 0;
};

// The system's random source, which only the front end reaches (the patch
// program's image stays without it).
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills `bytes`; false when the system gives none.
  virtual bool Random(std::span<std::uint8_t> bytes) = 0;
};

// `text` written into `buffer` as the calls above write their answers: cut
// to `capacity` - 1 bytes and ended by a 0.
inline std::size_t WriteAnswer(TextView text, char* buffer, std::uint32_t capacity) {
  if (capacity == 0) return 0;
  std::size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
  if (length != 0) std::memcpy(buffer, text.data(), length);
  buffer[length] = 0;
  return length;
}

// The answers as texts of their own, for callers that keep them.
inline Text ModulePathText(System& system, std::uint32_t capacity) {
  Text buffer(capacity, '\0');
  buffer.resize(system.ModulePath(buffer.data(), capacity));
  return buffer;
}
inline Text WindowsFolderText(System& system, std::uint32_t capacity) {
  Text buffer(capacity, '\0');
  buffer.resize(system.WindowsFolder(buffer.data(), capacity));
  return buffer;
}

}  // namespace platform
