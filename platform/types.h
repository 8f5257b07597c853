// Basic value types shared by the platform interfaces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Every text and path is a byte string in code page 932 (Shift-JIS).
using Text = std::string;
using TextView = std::string_view;

// An opaque handle of one kind; 0 is "none". The tag keeps kinds apart.
template <class Tag>
struct Handle {
  std::uintptr_t value = 0;
  explicit operator bool() const { return value != 0; }
  friend bool operator==(Handle, Handle) = default;
};

using FileHandle = Handle<struct FileTag>;
using WindowHandle = Handle<struct WindowTag>;

// A calendar time as the SYSTEMTIME record holds it.
struct SystemTime {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t dayOfWeek = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;
  friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

// 100-nanosecond intervals since 1601-01-01, as FILETIME holds them.
struct FileTime {
  std::uint64_t ticks = 0;
  friend bool operator==(FileTime, FileTime) = default;
};

}  // namespace platform
