#include "patch_program/main.h"

#include "patch_program/engine.h"
#include "patch_program/loader.h"

namespace patch {
int RunPatchProgram(platform::PatchPlatform& platform) {
  RunState state;
  char answer[PathText::kMaxLength + 1];
  state.module_path.Assign({answer, platform.system.ModulePath(answer, PathText::kMaxLength + 1)});
  // The buffer can be reused because Assign has copied the module path.
  state.windows_folder.Assign({answer, platform.system.WindowsFolder(answer, FolderText::kMaxLength + 1)});

  // Stays kStopped, giving exit code 1, if loading or the search fails.
  RunOutcome outcome = RunOutcome::kStopped;
  if (LoadProgramImage(platform, state) && FindFirstRecord(platform, state)) outcome = ApplyRecords(platform, state);
  // Also runs after a failed load; it releases only what is held.
  ReleaseProgram(platform.files, state);
  return ExitCodeOf(outcome);
}

}  // namespace patch
