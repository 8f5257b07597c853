// The patch program's Linux process entry: it applies its payload to real
// files, with a terminal stand-in for its window and message boxes.
//
// Paths follow platform/posix/paths_posix.h: targets are found beside the
// program's own file. Records that place a target below the Windows folder
// use the folder named by the environment variable WINDIR, or the program's
// own folder when it is not set.
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "patch_program/main.h"
#include "platform/posix/clock_posix.h"
#include "platform/posix/files_posix.h"
#include "platform/posix/patch_ui_posix.h"
#include "platform/posix/system_posix.h"

namespace {

// The caption of the dialog PATCHDLG (resources/patch_program.rc).
constexpr char kWindowCaption[] = "File Reziva vez Avudaze95 Ver.1.05";

std::string OwnFolder() {
  char path[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || length >= static_cast<ssize_t>(sizeof path)) return ".";
  std::string folder(path, static_cast<std::size_t>(length));
  auto slash = folder.rfind('/');
  return slash == 0 ? "/" : folder.substr(0, slash);
}

std::string WindowsFolder() {
  const char* windir = std::getenv("WINDIR");
  return windir != nullptr && *windir != '\0' ? std::string(windir) : OwnFolder();
}

}  // namespace

int main() {
  // The terminal lines are for watching: a reader that goes away must not
  // end the run half way through a record.
  std::signal(SIGPIPE, SIG_IGN);
  platform::PosixFiles files;
  platform::PosixClock clock;
  platform::PosixSystem system(WindowsFolder());
  platform::PosixPatchUi ui(kWindowCaption, stdout);
  platform::PatchPlatform services{files, clock, system, ui};
  return patch::RunPatchProgram(services);
}
