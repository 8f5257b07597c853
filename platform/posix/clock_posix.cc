#include "platform/posix/clock_posix.h"

#include <time.h>

#include "platform/calendar.h"

namespace platform {
namespace {

std::int64_t CurrentUtcOffsetSeconds() {
  time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace

std::optional<FileTime> PosixClock::LocalToUtc(const SystemTime& local) {
  auto time = CalendarToFileTime(local);
  if (!time) return std::nullopt;
  const std::int64_t ticks = static_cast<std::int64_t>(time->ticks) -
                             CurrentUtcOffsetSeconds() * calendar_detail::kTicksPerSecond;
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
