#include "patch_program/folder_holds.h"

namespace patch {
namespace {

// The handles live outside the run's state, which the program keeps on its
// small stack; the engine runs one at a time in every process.
platform::FileHandle held_folders[RunState::kMostHeldFolders];

}  // namespace

void ReleaseHeldFolders(platform::Files& files, RunState& state, std::size_t kept) {
  while (state.held_folder_count > kept) {
    const platform::FileHandle held = held_folders[--state.held_folder_count];
    if (held) files.Close(held);
  }
}

void KeepHeldFolder(RunState& state, platform::FileHandle held) { held_folders[state.held_folder_count++] = held; }

}  // namespace patch
