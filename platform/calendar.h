// Calendar times and FILETIME values, as SystemTimeToFileTime and
// FileTimeToSystemTime convert them: the proleptic Gregorian calendar from
// 1601-01-01, no time zone.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/types.h"

namespace platform {

namespace calendar_detail {

// Days since 0000-03-01 of a civil date, and back.
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe);
}

inline constexpr std::int64_t kTicksPerSecond = 10'000'000;

}  // namespace calendar_detail

// SystemTimeToFileTime: nullopt when the time is no valid date and time of
// the years 1601 to 30827. The day of the week is not looked at.
constexpr std::optional<FileTime> CalendarToFileTime(const SystemTime& t) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12) return std::nullopt;
  const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
  const int days = kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
  if (t.day < 1 || t.day > days || t.hour > 23 || t.minute > 59 || t.second > 59 || t.milliseconds > 999) {
    return std::nullopt;
  }
  using namespace calendar_detail;
  const std::int64_t day = DaysFromCivil(t.year, t.month, t.day) - DaysFromCivil(1601, 1, 1);
  const std::int64_t seconds = day * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  return FileTime{static_cast<std::uint64_t>(seconds * kTicksPerSecond + t.milliseconds * 10'000)};
}

// FileTimeToSystemTime, day of the week left 0.
constexpr SystemTime FileTimeToCalendar(FileTime time) {
  using namespace calendar_detail;
  const std::int64_t seconds = static_cast<std::int64_t>(time.ticks / kTicksPerSecond);
  const std::int64_t z = seconds / 86400 + DaysFromCivil(1601, 1, 1);
  const std::int64_t era = z / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t in_day = seconds % 86400;
  return SystemTime{static_cast<std::uint16_t>(yoe + era * 400 + (month <= 2)),
                    static_cast<std::uint16_t>(month),
                    0,
                    static_cast<std::uint16_t>(doy - (153 * mp + 2) / 5 + 1),
                    static_cast<std::uint16_t>(in_day / 3600),
                    static_cast<std::uint16_t>(in_day / 60 % 60),
                    static_cast<std::uint16_t>(in_day % 60),
                    static_cast<std::uint16_t>(time.ticks % kTicksPerSecond / 10'000)};
}

static_assert(CalendarToFileTime({1601, 1, 0, 1, 0, 0, 0, 0})->ticks == 0);
static_assert(FileTimeToCalendar(*CalendarToFileTime({2008, 2, 0, 29, 13, 14, 15, 0})) ==
              SystemTime{2008, 2, 0, 29, 13, 14, 15, 0});

}  // namespace platform
