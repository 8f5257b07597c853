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

// The process exit code by the outcome of the last update run (none when no
// run was made): 0 in every case.
int ExitCode(const std::optional<UpdateOutcome>& last_run);

}  // namespace front_end
