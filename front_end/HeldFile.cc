/*
 * Attempts one file step again and again while another program holds the file, sleeping and
 * dispatching messages between attempts.
 */
#include "front_end/HeldFile.h"

namespace front_end {

std::uint32_t WhileHeld(platform::FrontPlatform& platform, platform::TextView path, platform::FileStep step,
                        const std::function<bool()>& attempt) {
  // With a pause count of n, the step is attempted at most n + 1 times.
  for (std::uint32_t pauses = platform::kHeldFilePauses;; --pauses) {
    if (attempt()) return 0;
    const std::uint32_t error = platform.files.LastError();
    if (pauses == 0 || !platform::HeldByAnotherProgram(platform.files, path, step, error)) return error;
    platform.clock.Sleep(platform::kHeldFilePauseMilliseconds);
    platform.messages.ProcessMessages();
  }
}

}  // namespace front_end
