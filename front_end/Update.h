// The front end's start-up.
#pragma once

#include "platform/front_platform.h"

namespace front_end {

// Sets the application title, creates Form1 (its FormCreate proposes the
// install folder) and the hidden EndForm, and runs the message loop until
// Form1 closes. Returns the process exit code, 0.
int RunUpdate(platform::FrontPlatform platform);

}  // namespace front_end
