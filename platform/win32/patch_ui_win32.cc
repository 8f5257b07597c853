#include "platform/win32/patch_ui_win32.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "platform/win32/c_text_win32.h"
#include "platform/win32/system_libraries_win32.h"

// windows.h names MessageBox as a macro; the member keeps its own name.
#undef MessageBox

namespace platform {
namespace {

constexpr int kProgressBarId = 1000;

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

// Wine's progress bar paints itself at every step (PBM_STEPIT invalidates
// the bar and updates it at once), which costs far more than the work of a
// percent. The bar's window procedure is wrapped: the painting a step asks
// for is dropped, and the bar is invalidated again at the next pump or
// message box, whose message loop draws it once, in its latest state. Every
// step still reaches the bar, and the bar keeps WS_VISIBLE throughout
// (WM_SETREDRAW would take it away). The dropped painting still validates
// the bar: Wine's UpdateWindow sends WM_PAINT for as long as the window
// needs painting. The patch program has one progress window, hence one
// state for it.
struct DeferredBarPainting {
  WNDPROC bar_procedure;  // the class's own
  bool stepping;          // a step is being sent: its painting waits
  HWND stale_bar;         // the bar, once a step's painting was dropped
};
DeferredBarPainting bar_painting;

LRESULT CALLBACK DeferringBarProc(HWND bar, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT && bar_painting.stepping) {
    RedrawWindow(bar, nullptr, nullptr, RDW_VALIDATE);
    bar_painting.stale_bar = bar;
    return 0;
  }
  return CallWindowProcA(bar_painting.bar_procedure, bar, message, wparam, lparam);
}

void DrawStaleBar() {
  if (bar_painting.stale_bar == nullptr) return;
  RedrawWindow(bar_painting.stale_bar, nullptr, nullptr, RDW_INVALIDATE);
  bar_painting.stale_bar = nullptr;
}

// The common controls (the progress bar's class) are no library the system
// always takes from its own folder, so they are loaded by their full path
// there instead of being imported.
void InitCommonControlsFromSystemFolder() {
  void* library = LoadSystemLibrary("comctl32.dll");
  if (library == nullptr) return;
  auto init = reinterpret_cast<void(WINAPI*)()>(
      reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), "InitCommonControls")));
  if (init != nullptr) init();
}

}  // namespace

WindowHandle Win32PatchUi::CreateProgressWindow() {
  InitCommonControlsFromSystemFolder();
  HWND window = CreateDialogParamA(static_cast<HINSTANCE>(instance_), "PATCHDLG", GetDesktopWindow(),
                                   ProgressDialogProc, 0);
  bar_painting.bar_procedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      GetDlgItem(window, kProgressBarId), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DeferringBarProc)));
  if (window != nullptr) ShowWindow(window, SW_SHOWNORMAL);
  return WindowHandle{reinterpret_cast<std::uintptr_t>(window)};
}

void Win32PatchUi::SetItemText(WindowHandle window, int id, TextView text) {
  SetDlgItemTextA(Native(window), id, CText::Shown(text).get());
}

void Win32PatchUi::ResetBar(WindowHandle window) {
  SendToBar(window, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendToBar(window, PBM_SETSTEP, 1, 0);
  SendToBar(window, PBM_SETPOS, 0, 0);
}

void Win32PatchUi::StepBar(WindowHandle window) {
  bar_painting.stepping = true;
  SendToBar(window, PBM_STEPIT, 0, 0);
  bar_painting.stepping = false;
}

void Win32PatchUi::DestroyWindow(WindowHandle window) {
  ::DestroyWindow(Native(window));
  bar_painting.stale_bar = nullptr;
}

void Win32PatchUi::PumpMessages() {
  DrawStaleBar();
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

void Win32PatchUi::MessageBox(WindowHandle owner, TextView body, TextView caption, unsigned type) {
  DrawStaleBar();
  MessageBoxA(Native(owner), CText::Shown(body).get(), CText::Shown(caption).get(), type);
}

void Win32PatchUi::ShellOpen(WindowHandle owner, TextView path) {
  ShellExecuteA(Native(owner), "open", CText::Path(path).get(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace platform
