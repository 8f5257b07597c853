/*
 * Turns a local calendar time into UTC ticks by way of a local file time, and hands pauses and the
 * tick count straight to the system.
 */
#include "platform/win32/clock_win32.h"

#include <windows.h>

namespace platform {

std::optional<FileTime> Win32Clock::LocalToUtc(const SystemTime& local) {
  SYSTEMTIME calendar{local.year, local.month,  local.dayOfWeek, local.day,
                      local.hour, local.minute, local.second,    local.milliseconds};
  FILETIME local_time;
  FILETIME utc;
  if (!SystemTimeToFileTime(&calendar, &local_time)) return std::nullopt;
  // The bias applied is the one in force now, not on the given date.
  if (!LocalFileTimeToFileTime(&local_time, &utc)) return std::nullopt;
  return FileTime{(static_cast<std::uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime};
}

void Win32Clock::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

// Wraps to 0 after about 49.7 days.
std::uint32_t Win32Clock::Ticks() { return GetTickCount(); }

}  // namespace platform
