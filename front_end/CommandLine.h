// Update.exe's command line: the options that run it without its windows,
// for deployment tools.
//
//   /SILENT        no main window, no completion window, no box; the patch
//                  program's progress window shows
//   /VERYSILENT    nothing is shown at all
//   /DIR=<folder>  the install folder (default: the folder the main window
//                  would propose)
//   /LOG=<file>    a log appended to, in UTF-8 with a byte-order mark
//   /?             the usage box
//
// Names are compared without regard to case and may start with "-" for "/";
// a value may be quoted, whole or in part ("/DIR=C:\Program Files\x" needs
// quotes, as a blank ends an argument). /DIR and /LOG go with /SILENT or
// /VERYSILENT; the windows take neither.
#pragma once

#include <optional>

#include "platform/types.h"

namespace front_end {

struct CommandLine {
  enum class Mode {
    kWindows,     // the main window, as without arguments
    kSilent,      // /SILENT
    kVerySilent,  // /VERYSILENT (over /SILENT when both are given)
  };
  Mode mode = Mode::kWindows;
  bool usage = false;                        // /?
  std::optional<platform::Text> folder;      // /DIR=, with a trailing backslash
  std::optional<platform::Text> log;         // /LOG=
  // The first argument that is no option, or whose value is malformed;
  // none when every argument was understood.
  std::optional<platform::Text> refused;
  bool empty = true;  // no argument at all: the program as it always was

  bool Unattended() const { return mode != Mode::kWindows; }
};

// The arguments behind the program's own name in the process's whole
// command line (GetCommandLineA): the name is quoted or ends at a blank.
platform::TextView ArgumentsOf(platform::TextView command_line);

// The arguments split at blanks outside quotes, the quotes dropped. A
// folder must be absolute (a drive's "X:\" or a share's "\\"); a repeated
// option's last value counts.
CommandLine ParseCommandLine(platform::TextView arguments);

}  // namespace front_end
