#include "platform/win32/patch_ui_quiet_win32.h"

#include <windows.h>

// windows.h names MessageBox as a macro; the member keeps its own name.
#undef MessageBox

namespace platform {
namespace {

void WriteOut(TextView text) {
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

WindowHandle QuietPatchUi::CreateProgressWindow() {
  return progress_window_ ? Win32PatchUi::CreateProgressWindow() : WindowHandle{};
}

void QuietPatchUi::MessageBox(WindowHandle, TextView body, TextView caption, unsigned) {
  WriteOut(caption);
  WriteOut("\t");
  WriteOut(body);
  WriteOut("\r\n");
}

void QuietPatchUi::ShellOpen(WindowHandle, TextView) {}

}  // namespace platform
