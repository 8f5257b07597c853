// The patch program's Windows process entry: the real platform services,
// the run, then the closing quit loop.
#include <windows.h>

#include "patch_program/main.h"
#include "platform/win32/clock_win32.h"
#include "platform/win32/files_win32.h"
#include "platform/win32/patch_ui_win32.h"
#include "platform/win32/system_libraries_win32.h"
#include "platform/win32/system_win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  platform::LimitLibrarySearchToSystemFolder();
  platform::Win32Files files;
  platform::Win32Clock clock;
  platform::Win32System system(instance);
  platform::Win32PatchUi ui(instance);
  platform::PatchPlatform services{files, clock, system, ui};

  int exit_code = patch::RunPatchProgram(services);

  // The quit message goes behind whatever is still queued, so the loop
  // dispatches that and then ends with the run's exit code.
  PostQuitMessage(exit_code);
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}
