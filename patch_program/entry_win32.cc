// The patch program's Windows process entry: the real platform services
// (quiet ones when the front end asks for them), the run, then the closing
// quit loop.
#include <windows.h>

#include "patch_program/main.h"
#include "platform/win32/clock_win32.h"
#include "platform/win32/files_win32.h"
#include "platform/quiet_protocol.h"
#include "platform/win32/patch_ui_quiet_win32.h"
#include "platform/win32/system_libraries_win32.h"
#include "platform/win32/system_win32.h"

namespace {

using Mode = platform::QuietPatchUi::Mode;

// The front end's argument, when it is the last on the command line: the
// quiet one, or the quiet one with the progress window, which begins with
// it. Compared byte by byte: the image imports no memcmp.
Mode ModeOfCommandLine() {
  const char* last = GetCommandLineA();
  for (const char* c = last; *c != '\0'; ++c) {
    if (*c == ' ') last = c + 1;
  }
  const char* argument = platform::kQuietWithWindowArgument;
  while (*argument != '\0' && *argument == *last) ++argument, ++last;
  if (*last != '\0') return Mode::kWindows;
  if (*argument == '\0') return Mode::kQuietWithProgressWindow;
  bool quiet = argument - platform::kQuietWithWindowArgument == sizeof platform::kQuietArgument - 1;
  return quiet ? Mode::kQuiet : Mode::kWindows;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  platform::LimitLibrarySearchToSystemFolder();
  platform::Win32Files files;
  platform::Win32Clock clock;
  platform::Win32System system(instance);
  platform::QuietPatchUi ui(instance, ModeOfCommandLine());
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
