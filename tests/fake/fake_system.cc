#include "tests/fake/fake_system.h"

namespace fake {
namespace {

std::string Window(platform::WindowHandle window) { return std::to_string(window.value); }

// Days from 1601-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysSince1601(int year, int month, int day) {
  auto days_from_civil = [](std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe);
  };
  return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
         days_from_civil(1601, 1, 1);
}

bool ValidDate(const platform::SystemTime& t) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12) return false;
  bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
  int days = kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
  return t.day >= 1 && t.day <= days && t.hour < 24 && t.minute < 60 && t.second < 60 && t.milliseconds < 1000;
}

}  // namespace

std::optional<platform::FileTime> FakeClock::ToFileTime(const platform::SystemTime& t) {
  if (!ValidDate(t)) return std::nullopt;
  std::int64_t seconds = DaysSince1601(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  return platform::FileTime{static_cast<std::uint64_t>(seconds) * 10'000'000u +
                            static_cast<std::uint64_t>(t.milliseconds) * 10'000u};
}

std::optional<platform::FileTime> FakeClock::LocalToUtc(const platform::SystemTime& local) {
  recorder_.Note("LocalToUtc", {std::to_string(local.year) + "-" + std::to_string(local.month) + "-" +
                                std::to_string(local.day) + " " + std::to_string(local.hour) + ":" +
                                std::to_string(local.minute) + ":" + std::to_string(local.second)});
  auto time = ToFileTime(local);
  if (!time) return std::nullopt;
  std::int64_t offset = static_cast<std::int64_t>(offset_minutes_) * 60 * 10'000'000;
  return platform::FileTime{static_cast<std::uint64_t>(static_cast<std::int64_t>(time->ticks) - offset)};
}

void FakeClock::Sleep(std::uint32_t milliseconds) { recorder_.Note("Sleep", {std::to_string(milliseconds)}); }

std::uint32_t FakeClock::Ticks() {
  std::uint32_t now = ticks;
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

platform::WindowHandle FakePatchUi::CreateProgressWindow() {
  recorder_.Note("CreateProgressWindow", {});
  return platform::WindowHandle{fail_window_creation ? 0u : 1u};
}

void FakePatchUi::SetItemText(platform::WindowHandle window, int id, platform::TextView text) {
  recorder_.Note("SetItemText", {Window(window), std::to_string(id), std::string(text)});
}

void FakePatchUi::ResetBar(platform::WindowHandle window) { recorder_.Note("ResetBar", {Window(window)}); }

void FakePatchUi::StepBar(platform::WindowHandle window) { recorder_.Note("StepBar", {Window(window)}); }

void FakePatchUi::DestroyWindow(platform::WindowHandle window) { recorder_.Note("DestroyWindow", {Window(window)}); }

void FakePatchUi::PumpMessages() { recorder_.Note("PumpMessages", {}); }

void FakePatchUi::MessageBox(platform::WindowHandle owner, platform::TextView body, platform::TextView caption,
                             unsigned type) {
  recorder_.Note("MessageBox", {Window(owner), std::string(body), std::string(caption), std::to_string(type)});
}

void FakePatchUi::ShellOpen(platform::WindowHandle owner, platform::TextView path) {
  recorder_.Note("ShellOpen", {Window(owner), std::string(path)});
}

}  // namespace fake
