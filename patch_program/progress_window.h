// The progress window and every message box of the patch program.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/patch_ui.h"

namespace patch {

// Control ids of the progress dialog.
inline constexpr int kTargetLineId = 900;
inline constexpr int kPercentTextId = 901;
inline constexpr int kSizeLineId = 902;
inline constexpr int kDescriptionLineId = 903;
inline constexpr int kProgressBarId = 1000;

// Every message box the program shows, in catalogue order.
enum class Box : std::uint8_t {
  kOpenFailed,            // body: the file's path
  kSizeFailed,            // body: the file's path
  kReadFailed,            // body: the file's path
  kNoPayload,             // body: the module path
  kVersionRefused,        // fixed body
  kSourceCrcMismatch,     // body: the target path
  kTargetOpenFailed,      // body: the target path (time-stamp-only record)
  kTempOpenFailed,        // body: the temporary file path
  kWriteFailed,           // body: the temporary file path
  kPayloadDamaged,        // fixed body; owned by the progress window
  kTimeStampFailed,       // body: "[code]"; owned
  kResultCrcMismatch,     // body: the target path; owned
  kTargetDeleteFailed,    // body: the target path; owned
  kBackupDeleteFailed,    // body: the backup file path; owned
  kTargetRenameFailed,    // body: the target path; owned
  kBackupRenameFailed,    // body: the backup file path; owned
  kFinished,              // fixed body; owned
  kShowingDocument,       // fixed body
};

// Shows a message box with its catalogue caption, icon and owner. `body` is
// used where the catalogue has no fixed body.
void ShowBox(platform::PatchUi& ui, platform::WindowHandle progress_window, Box box, std::string_view body = {});

// The body of the time-stamp failure: the error code in square brackets.
void ShowTimeStampFailure(platform::PatchUi& ui, platform::WindowHandle progress_window, std::uint32_t error_code);

// The progress window: target line, description line, size line, percent
// text and bar. Calls on a window that could not be created reach nothing.
class ProgressWindow {
 public:
  explicit ProgressWindow(platform::PatchUi& ui) : ui_(ui) {}

  void Open() { window_ = ui_.CreateProgressWindow(); }
  void Destroy() { ui_.DestroyWindow(window_); }

  void ShowTarget(std::string_view path) { ui_.SetItemText(window_, kTargetLineId, path); }
  void ShowDescription(std::string_view text) { ui_.SetItemText(window_, kDescriptionLineId, text); }
  void ShowSize(std::uint32_t new_length);
  void ShowSkipping();
  void ShowPercent(unsigned percent);
  void ResetBar() { ui_.ResetBar(window_); }
  void StepBar() { ui_.StepBar(window_); }

  void Show(Box box, std::string_view body = {}) { ShowBox(ui_, window_, box, body); }
  void ShowTimeStampFailure(std::uint32_t error_code) { patch::ShowTimeStampFailure(ui_, window_, error_code); }

  platform::WindowHandle handle() const { return window_; }

 private:
  platform::PatchUi& ui_;
  platform::WindowHandle window_;
};

// Appends the decimal form of `value` to `out`, which holds `capacity` bytes
// and `length` of them in use; keeps a terminating 0. Gives the new length.
std::size_t AppendDecimal(char* out, std::size_t capacity, std::size_t length, std::int64_t value);

}  // namespace patch
