// The front end's start-up.
#pragma once

#include <optional>

#include "front_end/DirSel_UpdateRun.h"
#include "front_end/forms/FrontUi.h"
#include "platform/front_platform.h"

namespace front_end {

// Sets the application title, creates Form1 (its FormCreate proposes the
// install folder) and the hidden EndForm, and runs the message loop until
// Form1 closes. Returns the process exit code.
int RunUpdate(forms::FrontUi& ui, platform::FrontPlatform platform);

// The usage box of the command line, with the application title; the run
// then ends with kExitCancelled.
int ShowUsage(forms::FrontUi& ui);

// The exit codes of Update.exe, for scripts that run it. Only an update that
// took place, shown by the completion window, ends with 0.
inline constexpr int kExitUpdated = 0;
inline constexpr int kExitNotUpdated = 1;    // the patch program ran, and the update did not take place
inline constexpr int kExitCancelled = 2;     // closed before any update run
inline constexpr int kExitStoppedCheck = 3;  // closed after a run that stopped at a check
inline constexpr int kExitStoppedError = 4;  // closed after a run that stopped at an error

// The process exit code by the outcome of the last update run (none when no
// run was made).
int ExitCode(const std::optional<UpdateOutcome>& last_run);

}  // namespace front_end
