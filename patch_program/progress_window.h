// The progress window of the patch program; its message boxes come from
// the catalogue (message_catalogue.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "patch_program/message_catalogue.h"
#include "platform/patch_dialog_ids.h"
#include "platform/patch_ui.h"

namespace patch {

// Control ids of the progress dialog.
inline constexpr int kTargetLineId = PATCH_DIALOG_TARGET_LINE;
inline constexpr int kPercentTextId = PATCH_DIALOG_PERCENT_TEXT;
inline constexpr int kSizeLineId = PATCH_DIALOG_SIZE_LINE;
inline constexpr int kDescriptionLineId = PATCH_DIALOG_DESCRIPTION_LINE;
inline constexpr int kProgressBarId = PATCH_DIALOG_PROGRESS_BAR;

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

}  // namespace patch
