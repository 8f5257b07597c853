// Test program: the front end's application object with its two forms, the
// completion window shown modally at once, as a successful update run ends.
// Exit code 3 once the modal show has returned.
#include <windows.h>
#undef MessageBox

#include "front_end/ConstValue.h"
#include "front_end/DirSel.h"
#include "front_end/EndDialog.h"
#include "front_end/forms/FrontUi_win32.h"
#include "platform/win32/clock_win32.h"
#include "platform/win32/access_grant_win32.h"
#include "platform/win32/files_win32.h"
#include "platform/win32/processes_win32.h"
#include "platform/win32/registry_win32.h"
#include "platform/win32/resources_win32.h"
#include "platform/win32/shell_win32.h"
#include "platform/win32/system_win32.h"
#include "platform/win32/workers_win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  platform::Win32Files files;
  platform::Win32System system(instance);
  platform::Win32Clock clock;
  platform::Win32Registry registry;
  front_end::forms::Win32FrontUi ui(instance);
  platform::Win32Shell shell(ui.ApplicationWindow());
  platform::Win32Processes processes;
  platform::Win32Resources resources;
  platform::Win32Random random;
  platform::Win32Workers workers;
  platform::Win32AccessGrant grant;
  ui.SetTitle(front_end::kApplicationTitle);
  front_end::TForm1 form1(ui, {files, system, clock, registry, shell, processes, resources, ui, random, workers, grant});
  front_end::TEndForm end_form(ui);
  end_form.ShowModal();
  return 3;
}
