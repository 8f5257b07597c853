// The patch program's start-up driver, callable from any process entry.
#pragma once

#include "platform/patch_platform.h"

namespace patch {

// The arguments with which only the update front end starts the program, for
// a run without anyone at the screen: no window and no box, each box written
// as a line "caption<TAB>text" in code page 932 on the standard output; with
// the second, the progress window shows all the same. The exit codes stay.
inline constexpr char kQuietArgument[] = "/FRONTENDQUIET";
inline constexpr char kQuietWithWindowArgument[] = "/FRONTENDQUIET=WINDOW";  // begins with the first

// Opens the program's own file, finds the first record, hands the run to the
// engine and releases the file. Returns the process exit code: 0 when the
// run ended with its success message or a show-document record (or, quietly,
// on a first show-document record), non-zero when it stopped on any failure.
int RunPatchProgram(platform::PatchPlatform& platform);

}  // namespace patch
