// The patch program's window services when the front end runs it without
// anyone at the screen: no box, each box it would have shown written as a
// line on the standard output instead, and the progress window only when
// asked for.
#pragma once

#include "platform/win32/patch_ui_win32.h"

namespace platform {

class QuietPatchUi : public Win32PatchUi {
 public:
  QuietPatchUi(void* instance, bool progress_window) : Win32PatchUi(instance), progress_window_(progress_window) {}
  // A null handle unless the progress window was asked for; the calls of
  // the window's lines and bar then reach no window.
  WindowHandle CreateProgressWindow() override;
  // The caption, a tab, the text and CR LF, as the code page 932 bytes they are.
  void MessageBox(WindowHandle owner, TextView body, TextView caption, unsigned type) override;
  // Opens nothing: no one is there to read a document.
  void ShellOpen(WindowHandle owner, TextView path) override;

 private:
  bool progress_window_;
};

}  // namespace platform
