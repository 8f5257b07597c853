// The state of one run of the patch program: what it knows about itself, the
// program image with its payload, and the record in hand.
#pragma once

#include <cstdint>

#include "patch_program/fixed_text.h"
#include "patch_program/payload.h"
#include "platform/types.h"

namespace patch {

// A whole file read into a locked memory block.
struct FileBlock {
  platform::MemoryHandle handle;
  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;

  explicit operator bool() const { return static_cast<bool>(handle); }
  ByteView view() const { return {data, size}; }
};

struct RunState {
  PathText module_path;
  FolderText windows_folder;
  FileBlock program;  // the program's own file, payload included
  std::size_t record_position = 0;
  RecordHeader header;  // of the record at record_position
  PathText target_path;
  FileBlock old_file;            // the target before the record; source of copies
  std::uint32_t source_crc = 0;  // computed over old_file
};

// How a run ended; the process exit code follows from it.
enum class RunOutcome { kFinished, kDocumentShown, kStopped };

}  // namespace patch
