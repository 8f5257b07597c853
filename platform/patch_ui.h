// The patch program's window services: its progress dialog, message boxes,
// the message pump and the shell's "open" verb.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {

inline constexpr unsigned kBoxPlain = 0x00;    // MB_OK
inline constexpr unsigned kBoxWarning = 0x30;  // MB_OK | MB_ICONEXCLAMATION

class PatchUi {
 public:
  virtual ~PatchUi() = default;
  // InitCommonControls (from comctl32.dll of the system folder, loaded by its
  // full path), CreateDialogParamA("PATCHDLG", parent = desktop),
  // ShowWindow(SW_SHOWNORMAL). A failed creation gives a null handle, and the
  // calls below then reach no window.
  virtual WindowHandle CreateProgressWindow() = 0;
  // SetDlgItemTextA. The Windows dialog's lines take their texts at the
  // next PumpMessages or MessageBox, each line the latest it was given.
  virtual void SetItemText(WindowHandle window, int id, TextView text) = 0;
  // PBM_SETRANGE 0..100, PBM_SETSTEP 1, PBM_SETPOS 0.
  virtual void ResetBar(WindowHandle window) = 0;
  // One step of the bar. The Windows bar takes the steps at the next
  // PumpMessages or MessageBox, all of them in one move (PBM_DELTAPOS).
  virtual void StepBar(WindowHandle window) = 0;
  // DestroyWindow.
  virtual void DestroyWindow(WindowHandle window) = 0;
  // PeekMessageA(PM_REMOVE) and DispatchMessageA until nothing is pending.
  virtual void PumpMessages() = 0;
  // MessageBoxA; a null owner means no owner window.
  virtual void MessageBox(WindowHandle owner, TextView body, TextView caption, unsigned type) = 0;
  // ShellExecuteA (from shell32.dll of the system folder, loaded by its full
  // path)(owner, "open", path, no parameters, no folder, SW_SHOWNORMAL).
  virtual void ShellOpen(WindowHandle owner, TextView path) = 0;
  // What the engine did with the record whose target is `target` (a
  // patch::RecordFate), told once for each record it has done with. Only a
  // run without anyone at the screen passes it on.
  virtual void RecordDecided(unsigned fate, TextView target) {
    static_cast<void>(fate);
    static_cast<void>(target);
  }
};

}  // namespace platform
