// A terminal stand-in for the patch program's window and message boxes:
// every text is printed, as UTF-8, at the moment the window would show it.
// Message boxes do not wait for an answer; a document is only named, not
// opened.
//
// Lines written (one each):
//   window: <caption>                      the progress window opens
//   item <id>: <text>                      a line of the window changes
//   bar: reset | bar: <position>           the progress bar (on reset; after each step)
//   window closed
//   message box [<caption>] <body> (owner: window|none, type: 0x<type>)
//   open document: <path>
#pragma once

#include <cstdio>
#include <string>

#include "platform/patch_ui.h"

namespace platform {

class PosixPatchUi : public PatchUi {
 public:
  // `caption` is the progress window's caption; `out` receives the lines.
  PosixPatchUi(std::string caption, std::FILE* out) : caption_(std::move(caption)), out_(out) {}
  WindowHandle CreateProgressWindow() override;
  void SetItemText(WindowHandle window, int id, TextView text) override;
  void ResetBar(WindowHandle window) override;
  void StepBar(WindowHandle window) override;
  void DestroyWindow(WindowHandle window) override;
  void PumpMessages() override;
  void MessageBox(WindowHandle owner, TextView body, TextView caption, unsigned type) override;
  void ShellOpen(WindowHandle owner, TextView path) override;

 private:
  void Line(const std::string& text);

  std::string caption_;
  std::FILE* out_;
  bool window_open_ = false;
  int bar_position_ = 0;
};

}  // namespace platform
