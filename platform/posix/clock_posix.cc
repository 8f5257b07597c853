#include "platform/posix/clock_posix.h"

#include <time.h>

namespace platform {
namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsValid(const SystemTime& t) {
  static const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12) return false;
  int days = kDaysInMonth[t.month - 1] + (t.month == 2 && IsLeapYear(t.year) ? 1 : 0);
  return t.day >= 1 && t.day <= days && t.hour < 24 && t.minute < 60 && t.second < 60 && t.milliseconds < 1000;
}

// Days from 1601-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysSince1601(int year, int month, int day) {
  static const int kDaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  std::int64_t years = year - 1601;
  std::int64_t days = years * 365 + years / 4 - years / 100 + years / 400;
  days += kDaysBeforeMonth[month - 1] + (month > 2 && IsLeapYear(year) ? 1 : 0);
  return days + day - 1;
}

std::int64_t CurrentUtcOffsetSeconds() {
  time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace

std::optional<FileTime> PosixClock::LocalToUtc(const SystemTime& local) {
  if (!IsValid(local)) return std::nullopt;
  std::int64_t seconds = DaysSince1601(local.year, local.month, local.day) * 86400 + local.hour * 3600 +
                         local.minute * 60 + local.second - CurrentUtcOffsetSeconds();
  std::int64_t ticks = seconds * kTicksPerSecond + local.milliseconds * 10'000;
  if (ticks < 0) return std::nullopt;
  return FileTime{static_cast<std::uint64_t>(ticks)};
}

void PosixClock::Sleep(std::uint32_t milliseconds) {
  struct timespec pause = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000};
  while (nanosleep(&pause, &pause) != 0) {
  }
}

std::uint32_t PosixClock::Ticks() {
  // The coarse clock advances with the kernel's timer tick, as GetTickCount
  // does, and reading it costs next to nothing; the engine reads it after
  // every command.
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000);
}

}  // namespace platform
