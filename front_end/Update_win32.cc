// The program's entry on Windows: the platform's Win32 services, the command
// line, then the start-up. Without arguments it is the wizard as it always
// was; /SILENT and /VERYSILENT run without the front end's windows
// (front_end/CommandLine.h).
#include <windows.h>
// windows.h names MessageBox as a macro; the front end's member keeps its name.
#undef MessageBox

#include "front_end/CommandLine.h"
#include "front_end/Unattended.h"
#include "front_end/Update.h"
#include "front_end/UpdateLog_win32.h"
#include "front_end/forms/FrontUi_win32.h"
#include "platform/win32/clock_win32.h"
#include "platform/win32/access_grant_win32.h"
#include "platform/win32/files_win32.h"
#include "platform/win32/processes_win32.h"
#include "platform/win32/registry_win32.h"
#include "platform/win32/resources_win32.h"
#include "platform/win32/shell_win32.h"
#include "platform/win32/system_libraries_win32.h"
#include "platform/win32/system_win32.h"
#include "platform/win32/workers_win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  platform::LimitLibrarySearchToSystemFolder();
  platform::Win32Files files;
  platform::Win32System system(instance);
  platform::Win32Clock clock;
  platform::Win32Registry registry;
  platform::Win32Processes processes;
  platform::Win32Resources resources;
  platform::Win32Random random;
  platform::Win32Workers workers;
  platform::Win32AccessGrant grant;

  platform::TextView arguments = front_end::ArgumentsOf(GetCommandLineA());
  front_end::CommandLine line = front_end::ParseCommandLine(arguments);
  // Refused arguments end the run before anything is changed; a silent run
  // shows no box for them.
  if (line.refused && line.Unattended()) return front_end::kExitCancelled;
  if (line.Unattended() && !line.usage) {
    front_end::NoWindows no_windows;
    platform::Win32Shell shell(nullptr);  // the folder browser is never opened
    front_end::Win32LogFile log_file;
    return front_end::RunUnattended(line, arguments, {files, system, clock, registry, shell, processes, resources,
                                                      no_windows, random, workers, grant},
                                    log_file);
  }

  front_end::forms::Win32FrontUi ui(instance);
  if (!line.empty) return front_end::ShowUsage(ui);
  platform::Win32Shell shell(ui.ApplicationWindow());
  return front_end::RunUpdate(ui, {files, system, clock, registry, shell, processes, resources, ui, random, workers, grant});
}
