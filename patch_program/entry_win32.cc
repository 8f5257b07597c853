// The patch program's Windows process entry: the real platform services
// (quiet ones when the front end asks for them), the run, then the closing
// quit loop.
#include <windows.h>

#include <cstring>

#include "patch_program/main.h"
#include "platform/win32/clock_win32.h"
#include "platform/win32/files_win32.h"
#include "platform/win32/patch_ui_quiet_win32.h"
#include "platform/win32/system_libraries_win32.h"
#include "platform/win32/system_win32.h"

namespace {

// Whether the command line ends in `argument`, preceded by a blank. Compared
// byte by byte: the image imports no memcmp.
bool EndsWithArgument(const char* line, std::size_t length, const char* argument) {
  std::size_t size = std::strlen(argument);
  if (length <= size || line[length - size - 1] != ' ') return false;
  for (const char* tail = line + length - size; *argument != '\0';) {
    if (*tail++ != *argument++) return false;
  }
  return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  platform::LimitLibrarySearchToSystemFolder();
  platform::Win32Files files;
  platform::Win32Clock clock;
  platform::Win32System system(instance);
  const char* line = GetCommandLineA();
  std::size_t length = std::strlen(line);
  using Mode = platform::QuietPatchUi::Mode;
  Mode mode = EndsWithArgument(line, length, patch::kQuietWithWindowArgument) ? Mode::kQuietWithProgressWindow
              : EndsWithArgument(line, length, patch::kQuietArgument)       ? Mode::kQuiet
                                                                              : Mode::kWindows;
  platform::QuietPatchUi ui(instance, mode);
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
