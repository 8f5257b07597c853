// The application engine: applies the payload's records one after the other,
// from the first, under the progress window, and ends the run with its
// success message, a document shown, or the message of the step that failed.
#pragma once

#include "patch_program/record_observer.h"
#include "patch_program/run_state.h"
#include "platform/patch_platform.h"

namespace patch {

// Precondition: the program image is loaded and state.record_position is the
// first record's. The first record is decoded and its old file loaded before
// the progress window opens, so a failure there shows an ownerless box and no
// window; a first record that shows a document ends the run quietly. Releases
// the old file and destroys the progress window before it returns.
RunOutcome ApplyRecords(platform::PatchPlatform& platform, RunState& state);
// The same run, telling `observer` each record's fate as the engine decides
// it. The shipped program has no observer and carries none of this.
RunOutcome ApplyRecords(platform::PatchPlatform& platform, RunState& state, RecordObserver& observer);

}  // namespace patch
