#include "patch_program/main.h"

#include "patch_program/engine.h"
#include "patch_program/loader.h"

namespace patch {
namespace {

int ExitCodeOf(RunOutcome outcome) { return outcome == RunOutcome::kStopped ? 1 : 0; }

}  // namespace

int RunPatchProgram(platform::PatchPlatform& platform) {
  RunState state;
  state.module_path.Assign(platform.system.ModulePath(static_cast<std::uint32_t>(PathText::kMaxLength + 1)));
  state.windows_folder.Assign(platform.system.WindowsFolder(static_cast<std::uint32_t>(FolderText::kMaxLength + 1)));

  if (!LoadProgramImage(platform, state)) return ExitCodeOf(RunOutcome::kStopped);
  RunOutcome outcome = RunOutcome::kStopped;
  if (FindFirstRecord(platform, state)) outcome = ApplyRecords(platform, state);
  ReleaseWholeFile(platform.files, state.program);
  return ExitCodeOf(outcome);
}

}  // namespace patch
