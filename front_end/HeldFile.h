// Steps on a file that another program may hold for a moment, tried again in
// short pauses while it does (platform/held_file.h), the windows kept alive.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/front_platform.h"
#include "platform/held_file.h"

namespace front_end {

// Runs `step` (true when it succeeded) until it succeeds, fails for any
// reason but a hold, or the file has been held through all the pauses; each
// pause ends with the dispatch of pending messages. 0 on success, otherwise
// the error code of the step's last failure (taken before anything else is
// asked).
std::uint32_t WhileHeld(platform::FrontPlatform& platform, platform::TextView path, platform::FileStep step,
                        const std::function<bool()>& attempt);

}  // namespace front_end
