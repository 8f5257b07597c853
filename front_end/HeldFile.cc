/*
 * Repeats a file step while another program holds the file: WhileHeld makes the attempts,
 * HeldByAnotherProgram judges each failure, and a pause with message dispatch separates the tries.
 */
#include "front_end/HeldFile.h"

#include "front_end/ConstValue.h"
#include "platform/error_codes.h"

namespace front_end {

using namespace platform::error_codes;

bool HeldByAnotherProgram(platform::Files& files, platform::TextView path, FileStep step, std::uint32_t error) {
  if (error == kErrorSharingViolation || error == kErrorLockViolation) return true;
  if (error != kErrorAccessDenied || step != FileStep::kRemovesName) return false;
  // A file whose deletion is pending cannot even be asked for its attributes.
  auto attributes = files.Attributes(path);
  if (!attributes) return files.LastError() == kErrorAccessDenied;
  return (*attributes & (platform::kAttributeReadOnly | platform::kAttributeDirectory)) == 0;
}

std::uint32_t WhileHeld(platform::FrontPlatform& platform, platform::TextView path, FileStep step,
                        const std::function<bool()>& attempt) {
  // The count is tested after the attempt, so there is one attempt more than pauses: 3 pauses
  // would allow four attempts.
  for (std::uint32_t pauses = kHeldFilePauses;; --pauses) {
    if (attempt()) return 0;
    // Read at once, because the attribute query in HeldByAnotherProgram can replace the last
    // error.
    const std::uint32_t error = platform.files.LastError();
    if (pauses == 0 || !HeldByAnotherProgram(platform.files, path, step, error)) return error;
    platform.clock.Sleep(kHeldFilePauseMilliseconds);
    platform.messages.ProcessMessages();
  }
}

}  // namespace front_end
