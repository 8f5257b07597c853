// Steps on a file that another program may hold for a moment: a virus
// scanner opens every newly written executable, an indexer or a backup any
// file. Such a step is tried again in short pauses instead of failing.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/front_platform.h"

namespace front_end {

// What a step does with the file's name.
enum class FileStep {
  kOpens,         // opens the file that has it
  kRemovesName,   // deletes it, or makes a new file in its place
};

// Whether a step that failed with `error` on the file at `path` met another
// program's hold: a sharing or lock violation, or, for a step that removes
// the name, access denied on a file that is not read-only (as a scanner's
// hold, or a deletion still pending behind it, gives). A read-only file, a
// folder, a missing file and every other error are no hold.
bool HeldByAnotherProgram(platform::Files& files, platform::TextView path, FileStep step, std::uint32_t error);

// Runs `step` (true when it succeeded) until it succeeds, fails for any
// reason but a hold, or the file has been held through about five seconds of
// pauses; each pause ends with the dispatch of pending messages, so that the
// windows stay alive. 0 on success, otherwise the error code of the step's
// last failure (taken before anything else is asked).
std::uint32_t WhileHeld(platform::FrontPlatform& platform, platform::TextView path, FileStep step,
                        const std::function<bool()>& attempt);

}  // namespace front_end
