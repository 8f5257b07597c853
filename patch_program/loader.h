// The loading services of the patch program: whole files mapped into
// memory, the program image, record headers with their target paths, the
// source check and the result check. Each shows its own message box when it
// fails and reports failure; the caller only releases what it holds.
#pragma once

#include <cstdint>
#include <string_view>

#include "patch_program/certificate_table.h"
#include "patch_program/run_state.h"
#include "platform/patch_platform.h"

namespace patch {

// Maps a whole file read-only: open, size, map, and the handle closed. On
// failure the box naming the failed step has been shown (no owner; a file
// that cannot be mapped "cannot be read") and nothing is held.
bool ReadWholeFile(platform::PatchPlatform& platform, std::string_view path, platform::FileMapping& file);
// Unmaps a file, if one is held.
void ReleaseWholeFile(platform::Files& files, platform::FileMapping& file);

// Maps the program's own file, payload included, as state.program; a
// signature appended to the file is left out of its view.
inline bool LoadProgramImage(platform::PatchPlatform& platform, RunState& state) {
  if (!ReadWholeFile(platform, state.module_path.view(), state.program)) return false;
  state.program.size = static_cast<std::uint32_t>(UnsignedLength(state.program.bytes()));
  return true;
}

// Finds the first record from offset 20000 on and sets state.record_position
// to it; shows the no-payload box (with the module path) when there is none.
bool FindFirstRecord(platform::PatchPlatform& platform, RunState& state);

enum class DecodeResult { kReady, kShowDocument, kFailed };

// Decodes the record at state.record_position and composes its target path.
// kFailed after its box: a refused version, a header or string that runs past
// the image (owned by `window` when there is one), a target path too long
// for its buffer, or one below the program's folder that leads through a
// folder that is a link.
DecodeResult DecodeRecordHeader(platform::PatchPlatform& platform, RunState& state, platform::WindowHandle window);

// The source check: maps the target whole and takes its CRC, unless the
// record creates or deletes its target.
bool LoadOldFile(platform::PatchPlatform& platform, RunState& state);

// The result check: the CRC of a whole file, unmapped again before it returns.
bool FileCrc(platform::PatchPlatform& platform, std::string_view path, std::uint32_t& crc);

}  // namespace patch
