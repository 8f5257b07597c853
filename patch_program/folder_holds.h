// The folders a record works in, held from the program's own folder down to
// the target's while the record runs, so that no other user can move one
// away or put a link in its place: a path through them keeps reaching the
// files below the program's folder.
#pragma once

#include <cstddef>
#include <string_view>

#include "patch_program/run_state.h"
#include "patch_program/target_path.h"
#include "platform/files.h"

namespace patch {

// Gives back every folder held after the first `kept`.
void ReleaseHeldFolders(platform::Files& files, RunState& state, std::size_t kept);
// Keeps `held` (an empty handle takes a place holding nothing) until it is
// given back.
void KeepHeldFolder(RunState& state, platform::FileHandle held);

// Gives back the folders of the record before, then has `hold` hold each
// folder of the record in hand from the program's own folder down to the
// target's. The program's own folder, held for the first record below it,
// stays held for the run; a record below the Windows folder holds nothing.
// False as soon as `hold` fails.
template <typename Hold>
bool HoldRecordFolders(platform::Files& files, RunState& state, Hold hold) {
  ReleaseHeldFolders(files, state, 1);
  if (state.header.destination_folder.starts_with('*')) return true;
  const std::string_view path = state.target_path.view();
  std::size_t i = FindLastBackslash(state.module_path.view());
  if (state.held_folder_count == 0 && !hold(path.substr(0, i))) return false;
  for (++i; i < path.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(path[i]);
    if (platform::IsLeadByte(byte)) {
      ++i;
    } else if (byte == 0x5C && !hold(path.substr(0, i))) {
      return false;
    }
  }
  return true;
}

}  // namespace patch
