#include "platform/win32/patch_ui_win32.h"

#include <windows.h>
#include <commctrl.h>

#include "platform/patch_dialog_ids.h"
#include "platform/win32/c_text_win32.h"
#include "platform/win32/system_libraries_win32.h"

// windows.h names MessageBox as a macro; the member keeps its own name.
#undef MessageBox

namespace platform {
namespace {

constexpr int kProgressBarId = PATCH_DIALOG_PROGRESS_BAR;

HWND Native(WindowHandle window) { return reinterpret_cast<HWND>(window.value); }

// The progress window has no buttons and cannot be closed: every command,
// the cancel command of the close box and Alt+F4 included, is claimed and
// ignored. Everything else is left to the standard dialog handling.
INT_PTR CALLBACK ProgressDialogProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_COMMAND ? TRUE : FALSE;
}

LRESULT SendToBar(WindowHandle window, UINT message, WPARAM wparam, LPARAM lparam) {
  return SendDlgItemMessageA(Native(window), kProgressBarId, message, wparam, lparam);
}

// The latest text given to each of the dialog's lines, until the line takes
// it (see Win32PatchUi::SetItemText). The patch program has one progress
// window, hence one set of them.
struct WaitingText {
  int id;        // the line's control; 0 marks a free slot
  bool waiting;  // given since the line last took its text
  char text[kCTextCapacity];
};
constexpr int kLineCount = 4;
WaitingText waiting_texts[kLineCount];

WaitingText* WaitingTextFor(int id) {
  for (WaitingText& slot : waiting_texts) {
    if (slot.id == id || slot.id == 0) {
      slot.id = id;
      return &slot;
    }
  }
  return nullptr;
}

// The common controls (the progress bar's class) and the shell are no
// libraries the system always takes from its own folder, so they are loaded
// by their full path there instead of being imported.
void InitCommonControlsFromSystemFolder() {
  auto init = SystemFunction<void(WINAPI*)()>("comctl32.dll", "InitCommonControls");
  if (init != nullptr) init();
}

}  // namespace

WindowHandle Win32PatchUi::CreateProgressWindow() {
  InitCommonControlsFromSystemFolder();
  HWND window = CreateDialogParamA(static_cast<HINSTANCE>(instance_), "PATCHDLG", GetDesktopWindow(),
                                   ProgressDialogProc, 0);
  if (window != nullptr) ShowWindow(window, SW_SHOWNORMAL);
  return WindowHandle{reinterpret_cast<std::uintptr_t>(window)};
}

// Wine's static control paints itself inside every WM_SETTEXT, which at a
// percent's pace costs more than the work. A line keeps the latest text it is
// given and takes it, with the bar's steps, at the next pump or message box:
// the window is drawn only then.
void Win32PatchUi::SetItemText(WindowHandle window, int id, TextView text) {
  WaitingText* slot = WaitingTextFor(id);
  if (slot == nullptr) {  // not one of the dialog's lines
    SetDlgItemTextA(Native(window), id, CText::Shown(text).get());
    return;
  }
  TextView shown = text.substr(0, kCTextCapacity - 1);
  std::memcpy(slot->text, shown.data(), shown.size());
  slot->text[shown.size()] = '\0';
  slot->waiting = true;
  waiting_window_ = window;
}

void Win32PatchUi::ResetBar(WindowHandle window) {
  pending_steps_ = 0;  // the new position replaces them
  SendToBar(window, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendToBar(window, PBM_SETSTEP, 1, 0);
  SendToBar(window, PBM_SETPOS, 0, 0);
}

// Wine's bar repaints itself inside every move (it invalidates and updates
// itself at once), which costs far more than the work of a percent. The
// steps are counted instead and the bar moves by all of them at the next pump
// or message box: no one can see the bar before then, since it is drawn, and
// another program's question about its position answered, only when the
// program takes its messages.
void Win32PatchUi::StepBar(WindowHandle window) {
  waiting_window_ = window;
  ++pending_steps_;
}

void Win32PatchUi::CatchUp() {
  for (WaitingText& slot : waiting_texts) {
    if (!slot.waiting) continue;
    SetDlgItemTextA(Native(waiting_window_), slot.id, slot.text);
    slot.waiting = false;
  }
  if (pending_steps_ == 0) return;
  SendToBar(waiting_window_, PBM_DELTAPOS, pending_steps_, 0);
  pending_steps_ = 0;
}

void Win32PatchUi::DestroyWindow(WindowHandle window) {
  for (WaitingText& slot : waiting_texts) slot.waiting = false;
  pending_steps_ = 0;
  ::DestroyWindow(Native(window));
}

void Win32PatchUi::PumpMessages() {
  CatchUp();
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

void Win32PatchUi::MessageBox(WindowHandle owner, TextView body, TextView caption, unsigned type) {
  CatchUp();
  MessageBoxA(Native(owner), CText::Shown(body).get(), CText::Shown(caption).get(), type);
}

void Win32PatchUi::ShellOpen(WindowHandle owner, TextView path) {
  using ShellExecuteCall = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
  auto shell_execute = SystemFunction<ShellExecuteCall>("shell32.dll", "ShellExecuteA");
  if (shell_execute != nullptr) {
    shell_execute(Native(owner), "open", CText::Path(path).get(), nullptr, nullptr, SW_SHOWNORMAL);
  }
}

}  // namespace platform
