#include "platform/win32/patch_ui_quiet_win32.h"

#include <windows.h>

#include "platform/quiet_protocol.h"

// windows.h names MessageBox as a macro; the member keeps its own name.
#undef MessageBox

namespace platform {
WindowHandle QuietPatchUi::CreateProgressWindow() {
  return mode_ == Mode::kQuiet ? WindowHandle{} : Win32PatchUi::CreateProgressWindow();
}

void QuietPatchUi::MessageBox(WindowHandle owner, TextView body, TextView caption, unsigned type) {
  if (mode_ == Mode::kWindows) return Win32PatchUi::MessageBox(owner, body, caption, type);
  WriteParts({caption, kQuietBoxSeparator, body, kQuietLineEnd});
}

void QuietPatchUi::RecordDecided(unsigned fate, TextView target) {
  if (mode_ == Mode::kWindows) return;
  WriteParts({kQuietRecordMark, kQuietBoxSeparator, TextView(&kQuietFateLetters[fate], 1), kQuietBoxSeparator, target,
              kQuietLineEnd});
}

void QuietPatchUi::WriteParts(std::initializer_list<TextView> parts) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  for (TextView part : parts) {
    DWORD written;
    WriteFile(output, part.data(), static_cast<DWORD>(part.size()), &written, nullptr);
  }
}

void QuietPatchUi::ShellOpen(WindowHandle owner, TextView path) {
  if (mode_ == Mode::kWindows) Win32PatchUi::ShellOpen(owner, path);
}

}  // namespace platform
