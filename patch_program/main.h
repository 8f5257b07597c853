// The patch program's start-up driver, callable from any process entry.
#pragma once

#include "platform/patch_platform.h"

namespace patch {

// Opens the program's own file, finds the first record, hands the run to the
// engine and releases the file. Returns the process exit code: 0 when the
// run ended with its success message or a show-document record (or, quietly,
// on a first show-document record), non-zero when it stopped on any failure.
// The front end may ask for a run without windows (platform/quiet_protocol.h).
int RunPatchProgram(platform::PatchPlatform& platform);

}  // namespace patch
