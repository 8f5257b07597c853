// The application engine: applies the payload's records one after the other
// under the progress window, and ends the run with its success message, a
// document shown, or the message of the step that failed.
#pragma once

#include "patch_program/fixed_text.h"
#include "patch_program/run_state.h"
#include "platform/patch_platform.h"

namespace patch {

// Precondition: the first record is decoded and, unless it creates or deletes
// its target, its old file is loaded with its CRC. Releases the old file and
// destroys the progress window before it returns.
RunOutcome ApplyRecords(platform::PatchPlatform& platform, RunState& state);

// "UPDATE.TMP" in the target's folder. False when it does not fit.
bool MakeTempPath(std::string_view target_path, PathText& temp_path);
// The target's name with everything from its first dot replaced by ".OLD".
// False when it does not fit.
bool MakeBackupPath(std::string_view target_path, PathText& backup_path);

}  // namespace patch
