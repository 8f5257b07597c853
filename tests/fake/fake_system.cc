/*
 * Stands in for the clock, the system facts and the random source, answering from fields that a
 * test sets beforehand. Calls go to the journal with Note, so the recorder cannot make them fail;
 * Ticks and ToFileTime leave no entry.
 */
#include "tests/fake/fake_system.h"

#include "platform/calendar.h"

namespace fake {

std::optional<platform::FileTime> FakeClock::ToFileTime(const platform::SystemTime& t) {
  return platform::CalendarToFileTime(t);
}

std::optional<platform::FileTime> FakeClock::LocalToUtc(const platform::SystemTime& local) {
  recorder_.Note("LocalToUtc", {std::to_string(local.year) + "-" + std::to_string(local.month) + "-" +
                                std::to_string(local.day) + " " + std::to_string(local.hour) + ":" +
                                std::to_string(local.minute) + ":" + std::to_string(local.second)});
  auto time = ToFileTime(local);
  if (!time) return std::nullopt;
  // FILETIME counts 100 ns units, so +540 minutes is 324,000,000,000 ticks to take off. Widening
  // before the multiplication keeps that from overflowing an int, and the sign lets a negative
  // offset add time.
  std::int64_t offset = static_cast<std::int64_t>(offset_minutes_) * 60 * 10'000'000;
  return platform::FileTime{static_cast<std::uint64_t>(static_cast<std::int64_t>(time->ticks) - offset)};
}

void FakeClock::Sleep(std::uint32_t milliseconds) { recorder_.Note("Sleep", {std::to_string(milliseconds)}); }

std::uint32_t FakeClock::Ticks() {
  std::uint32_t now = ticks;
  // With the defaults the readings are 0, 16, 32; the unsigned sum wraps to zero at 2^32.
  ticks += ticks_per_reading;
  return now;
}

std::size_t FakeSystem::ModulePath(char* buffer, std::uint32_t capacity) {
  recorder_.Note("ModulePath", {});
  return platform::WriteAnswer(module_path, buffer, capacity);
}

std::size_t FakeSystem::WindowsFolder(char* buffer, std::uint32_t capacity) {
  recorder_.Note("WindowsFolder", {});
  return platform::WriteAnswer(windows_folder, buffer, capacity);
}

std::uint32_t FakeSystem::PlatformId() {
  recorder_.Note("PlatformId", {});
  return platform_id;
}

bool FakeRandom::Random(std::span<std::uint8_t> bytes) {
  recorder_.Note("Random", {std::to_string(bytes.size())});
  if (!key) return false;
  // The key repeats when more bytes are asked for than it has: byte 16 is key byte 0 again.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = (*key)[i % key->size()];
  return true;
}

}  // namespace fake
