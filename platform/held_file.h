// When a failed step on a file met another program's hold, which ends by
// itself: a virus scanner opens every newly written executable, an indexer
// or a backup any file. Both programs try such a step again, in the pauses
// given here, instead of failing it.
#pragma once

#include <cstdint>

#include "platform/error_codes.h"
#include "platform/files.h"

namespace platform {

// A hold is waited for about five seconds, in short pauses.
inline constexpr std::uint32_t kHeldFilePauses = 50;
inline constexpr std::uint32_t kHeldFilePauseMilliseconds = 100;

// What a step does with the name it is asked about.
enum class FileStep : unsigned char {
  kOpens,        // opens the file that has it
  kRemovesName,  // deletes it, moves its file away or another onto it, or makes a new file in its place
};

// Whether a step that failed with `error` on the name `path` met a hold: a
// sharing or lock violation; or, for a step that removes the name, access
// denied (as a scanner's hold gives on a move, and a deletion still pending
// behind a hold) on a file that is neither read-only nor a folder, or on a
// name whose attributes are refused too (a file whose deletion is pending
// cannot be asked). A read-only file and a folder are refused for good, and
// so is a name whose attributes fail for another reason: it is not there,
// and the step was refused for something waiting does not change. The
// attributes asked here change the last error; the caller keeps `error`.
inline bool HeldByAnotherProgram(Files& files, TextView path, FileStep step, std::uint32_t error) {
  using namespace error_codes;
  if (error == kErrorSharingViolation || error == kErrorLockViolation) return true;
  if (error != kErrorAccessDenied || step == FileStep::kOpens) return false;
  auto attributes = files.Attributes(path);
  if (!attributes) return files.LastError() == kErrorAccessDenied;
  return (*attributes & (kAttributeReadOnly | kAttributeDirectory)) == 0;
}

}  // namespace platform
