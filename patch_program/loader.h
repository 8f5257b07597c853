// The loading services of the patch program: whole files mapped into
// memory, views of the program's own file, record headers with their target
// paths, the source check and the result check. Each shows its own message box when it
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

// Opens the program's own file for the run, takes its size and views its
// beginning; the payload ends where a signature appended to the file begins.
// On failure the box of the failed step has been shown, as by ReadWholeFile.
bool LoadProgramImage(platform::PatchPlatform& platform, RunState& state);

// What the view holds from any position the program reads at (less where
// the payload ends first): a record header with its texts and the first
// word of its stream, or a command of the longest length, or a record
// magic. A header whose texts run further is taken as damaged.
inline constexpr std::size_t kProgramViewHolds = 0x10000;
// How much of the program's file a view maps from its position on: many
// times what it must hold, so that a record's stream is mapped in a few
// large pieces.
inline constexpr std::size_t kProgramViewSize = std::size_t{4} << 20;

// Makes the view hold the kProgramViewHolds bytes from the file offset
// `position`, or all of the payload from there: the view is kept where it
// does, and is otherwise mapped again from the allocation boundary at or
// before `position`, over kProgramViewSize bytes. Positions only move on
// through a run, never to before the view. On failure the read box has
// been shown (no owner, the program's path) and no view is held. Every
// header, command and record magic is read from the view.
bool ViewProgram(platform::PatchPlatform& platform, RunState& state, std::size_t position);

// Unmaps the view and closes the program's file.
void ReleaseProgram(platform::Files& files, RunState& state);

// Finds the first record from offset 20000 on, within the first view of the
// file, and sets state.record_position to it; shows the no-payload box (with
// the module path) when there is none.
bool FindFirstRecord(platform::PatchPlatform& platform, RunState& state);

enum class DecodeResult { kReady, kShowDocument, kFailed };

// Decodes the record at state.record_position, whose magic the view holds,
// and composes its target path.
// kFailed after its box: a refused version, a header or string that runs past
// the image (owned by `window` when there is one), a target path too long
// for its buffer.
DecodeResult DecodeRecordHeader(platform::PatchPlatform& platform, RunState& state, platform::WindowHandle window);

// The source check: maps the target whole and takes its CRC, unless the
// record creates or deletes its target.
bool LoadOldFile(platform::PatchPlatform& platform, RunState& state);

// The result check: the CRC of a whole file, unmapped again before it returns.
bool FileCrc(platform::PatchPlatform& platform, std::string_view path, std::uint32_t& crc);

}  // namespace patch
