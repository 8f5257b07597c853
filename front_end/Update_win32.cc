// The program's entry on Windows: the platform's Win32 services and the
// front end's windows, then the start-up. No command-line arguments are read.
#include <windows.h>
// windows.h names MessageBox as a macro; the front end's member keeps its name.
#undef MessageBox

#include "front_end/Update.h"
#include "front_end/forms/FrontUi_win32.h"
#include "platform/win32/clock_win32.h"
#include "platform/win32/files_win32.h"
#include "platform/win32/processes_win32.h"
#include "platform/win32/registry_win32.h"
#include "platform/win32/resources_win32.h"
#include "platform/win32/shell_win32.h"
#include "platform/win32/system_libraries_win32.h"
#include "platform/win32/system_win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  platform::LimitLibrarySearchToSystemFolder();
  platform::Win32Files files;
  platform::Win32System system(instance);
  platform::Win32Clock clock;
  platform::Win32Registry registry;
  front_end::forms::Win32FrontUi ui(instance);
  platform::Win32Shell shell(ui.ApplicationWindow());
  platform::Win32Processes processes;
  platform::Win32Resources resources;
  return front_end::RunUpdate(ui, {files, system, clock, registry, shell, processes, resources, ui});
}
