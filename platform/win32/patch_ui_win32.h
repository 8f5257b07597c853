// The patch program's progress dialog, message boxes, message pump and the
// shell's "open" verb, over the Win32 window calls.
#pragma once

#include "platform/patch_ui.h"

namespace platform {

class Win32PatchUi : public PatchUi {
 public:
  // `instance` is the HINSTANCE whose resources hold the dialog PATCHDLG.
  explicit Win32PatchUi(void* instance) : instance_(instance) {}
  WindowHandle CreateProgressWindow() override;
  void SetItemText(WindowHandle window, int id, TextView text) override;
  void ResetBar(WindowHandle window) override;
  void StepBar(WindowHandle window) override;
  void DestroyWindow(WindowHandle window) override;
  void PumpMessages() override;
  void MessageBox(WindowHandle owner, TextView body, TextView caption, unsigned type) override;
  void ShellOpen(WindowHandle owner, TextView path) override;

 private:
  // Gives the dialog's lines the texts that wait for them, then moves the
  // bar by the steps counted since its last move (one PBM_DELTAPOS).
  void CatchUp();

  void* instance_;
  WindowHandle waiting_window_{};  // the progress window, whose texts and steps wait
  unsigned pending_steps_ = 0;
};

}  // namespace platform
