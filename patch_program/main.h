// The patch program's start-up driver, callable from any process entry, and
// the loading services that the engine calls again for every record.
#pragma once

#include <cstdint>
#include <string_view>

#include "patch_program/run_state.h"
#include "platform/patch_platform.h"

namespace patch {

// Reads the program's own file, finds and loads the first record, runs the
// engine and releases the image. Returns the process exit code: 0 when the run
// ended with its success message or a show-document record (or, quietly, on a
// first show-document record), non-zero when it stopped on any failure.
int RunPatchProgram(platform::PatchPlatform& platform);

// The exit code of a run that ended this way.
int ExitCodeOf(RunOutcome outcome);

// Reads a whole file into a locked block of its exact length. On failure the
// box naming the failed step has been shown (no owner) and nothing is held.
bool ReadWholeFile(platform::PatchPlatform& platform, std::string_view path, FileBlock& block);
// Unlocks and frees a block, if one is held.
void ReleaseBlock(platform::Memory& memory, FileBlock& block);

enum class DecodeResult { kReady, kShowDocument, kFailed };

// Decodes the record at state.record_position and composes its target path.
// kFailed after its box: a refused version, a header or string that runs past
// the image (owned by `window` when there is one), or a target path too long
// for its buffer.
DecodeResult DecodeRecordHeader(platform::PatchPlatform& platform, RunState& state, platform::WindowHandle window);

// Finds the first record from offset 20000 on and decodes it; shows the
// no-payload box (with the module path) when there is none.
DecodeResult FindFirstRecord(platform::PatchPlatform& platform, RunState& state);

// The source check: reads the target whole and takes its CRC, unless the
// record creates or deletes its target.
bool LoadOldFile(platform::PatchPlatform& platform, RunState& state);

// The result check: the CRC of a whole file.
bool FileCrc(platform::PatchPlatform& platform, std::string_view path, std::uint32_t& crc);

}  // namespace patch
