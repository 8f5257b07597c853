// Fakes for the clock and the system facts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/system.h"
#include "tests/fake/recorder.h"

namespace fake {

class FakeClock : public platform::Clock {
 public:
  explicit FakeClock(Recorder& recorder) : recorder_(recorder) {}
  // The machine's offset from UTC in minutes (JST is +540).
  void SetUtcOffsetMinutes(int minutes) { offset_minutes_ = minutes; }
  std::optional<platform::FileTime> LocalToUtc(const platform::SystemTime& local) override;
  void Sleep(std::uint32_t milliseconds) override;
  // Not recorded: the engine reads it once per command. Each reading gives
  // `ticks` and then moves it on by `ticks_per_reading`.
  std::uint32_t Ticks() override;
  std::uint32_t ticks = 0;
  std::uint32_t ticks_per_reading = 16;

  // The FILETIME of a UTC calendar time, for assertions.
  static std::optional<platform::FileTime> ToFileTime(const platform::SystemTime& utc);

 private:
  Recorder& recorder_;
  int offset_minutes_ = 540;
};

class FakeSystem : public platform::System {
 public:
  explicit FakeSystem(Recorder& recorder) : recorder_(recorder) {}
  std::string module_path = "C:\\ZUZAROD\\TEGA18\\TEGA1830Patch.EXE";
  std::string windows_folder = "C:\\WINDOWS";
  std::uint32_t platform_id = 2;  // VER_PLATFORM_WIN32_NT

  std::size_t ModulePath(char* buffer, std::uint32_t capacity) override;
  std::size_t WindowsFolder(char* buffer, std::uint32_t capacity) override;
  std::uint32_t PlatformId() override;

 private:
  Recorder& recorder_;
};

// A fixed key, or none when `key` is empty; each call is recorded.
class FakeRandom : public platform::RandomSource {
 public:
  explicit FakeRandom(Recorder& recorder) : recorder_(recorder) {}
  std::optional<std::array<std::uint8_t, 16>> key = std::array<std::uint8_t, 16>{
      0x3a, 0x91, 0x07, 0xc4, 0x5e, 0x22, 0xb8, 0x6d, 0xf0, 0x13, 0x7c, 0xa9, 0x48, 0xe5, 0x06, 0x9b};
  bool Random(std::span<std::uint8_t> bytes) override;

 private:
  Recorder& recorder_;
};

}  // namespace fake
