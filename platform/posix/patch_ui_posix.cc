/*
 * Prints each window event as one line on the given stream. CreateProgressWindow hands out a
 * single fixed handle and zeroes the bar; the item, bar and destroy calls then act only while that
 * window is open and the handle matches. Texts from the logic pass through Cp932ForTerminal,
 * whereas the caption is printed as it was given.
 */
#include "platform/posix/patch_ui_posix.h"

#include "platform/posix/text_posix.h"

namespace platform {
namespace {

constexpr WindowHandle kProgressWindow{1};

// Pads to at least two digits: 5 gives 0x05, while 0x1234 keeps all four.
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

}  // namespace

void PosixPatchUi::Line(const std::string& text) {
  std::fputs(text.c_str(), out_);
  std::fputc('\n', out_);
  // Flushed after each line, so a reader at the other end of a pipe sees events as they happen.
  std::fflush(out_);
}

WindowHandle PosixPatchUi::CreateProgressWindow() {
  window_open_ = true;
  bar_position_ = 0;
  Line("window: " + caption_);
  return kProgressWindow;
}

// Like the Win32 calls on a window that is gone (or never was), calls on
// anything but the open progress window show nothing.
void PosixPatchUi::SetItemText(WindowHandle window, int id, TextView text) {
  if (!window_open_ || window != kProgressWindow) return;
  Line("item " + std::to_string(id) + ": " + Cp932ForTerminal(text));
}

void PosixPatchUi::ResetBar(WindowHandle window) {
  if (!window_open_ || window != kProgressWindow) return;
  bar_position_ = 0;
  Line("bar: reset");
}

void PosixPatchUi::StepBar(WindowHandle window) {
  if (!window_open_ || window != kProgressWindow) return;
  ++bar_position_;
  Line("bar: " + std::to_string(bar_position_));
}

void PosixPatchUi::DestroyWindow(WindowHandle window) {
  if (!window_open_ || window != kProgressWindow) return;
  window_open_ = false;
  Line("window closed");
}

void PosixPatchUi::PumpMessages() {}

void PosixPatchUi::MessageBox(WindowHandle owner, TextView body, TextView caption, unsigned type) {
  // The handle of a window already closed counts as no owner, but the box is still printed.
  bool owned = owner && window_open_ && owner == kProgressWindow;
  Line("message box [" + Cp932ForTerminal(caption) + "] " + Cp932ForTerminal(body) +
       " (owner: " + (owned ? "window" : "none") + ", type: " + Hex(type) + ")");
}

void PosixPatchUi::ShellOpen(WindowHandle, TextView path) { Line("open document: " + Cp932ForTerminal(path)); }

}  // namespace platform
