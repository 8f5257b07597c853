// The state of one run of the patch program: what it knows about itself, the
// program image with its payload, and the record in hand.
#pragma once

#include <cstdint>

#include "patch_program/fixed_text.h"
#include "patch_program/payload.h"
#include "platform/files.h"

namespace patch {

struct RunState {
  PathText module_path;
  FolderText windows_folder;
  platform::FileMapping program;  // the program's own file, payload included
  std::size_t record_position = 0;
  RecordHeader header;  // of the record at record_position
  PathText target_path;
  platform::FileMapping old_file;  // the target before the record; source of copies
  std::uint32_t source_crc = 0;    // computed over old_file
};

// How a run ended; the process exit code follows from it.
enum class RunOutcome { kFinished, kDocumentShown, kStopped };

}  // namespace patch
