// The state of one run of the patch program: what it knows about itself, the
// part of its own file in hand (the view), and the record in hand. Positions
// in the payload are offsets in the program's file.
#pragma once

#include <cstdint>
#include <optional>

#include "patch_program/fixed_text.h"
#include "patch_program/payload.h"
#include "patch_program/run_rules.h"
#include "platform/files.h"

namespace patch {

struct RunState {
  PathText module_path;
  FolderText windows_folder;
  std::optional<platform::FileHandle> program_file;  // the program's own, open for the run
  // Where the payload ends in the file (a signature appended is no part of
  // it); no view reaches past it. 0 while no file is open: a view given
  // whole, as the tools give the engine, is then all of the payload.
  std::size_t payload_end = 0;
  platform::FileMapping program;  // the view: a part of the program's file
  std::size_t program_offset = 0;  // where the view begins in the file
  std::size_t record_position = 0;
  // Of the record at record_position, its stream_start a file offset; its
  // texts point into the view and hold only until the view moves.
  RecordHeader header;
  PathText target_path;
  platform::FileMapping old_file;  // the target before the record; source of copies
  std::uint32_t source_crc = 0;    // computed over old_file
  // Folders held for the record in hand (folder_holds.h), at most one for
  // each backslash of its path.
  static constexpr std::size_t kMostHeldFolders = PathText::kMaxLength;
  std::size_t held_folder_count = 0;

  ByteView ProgramView() const { return program.bytes(); }
  // The place in the view of a file offset at or after where the view begins.
  std::size_t InView(std::size_t position) const { return position - program_offset; }
  bool ViewReachesEnd() const { return program_offset + program.size >= payload_end; }
};

}  // namespace patch
