// A dry run of the patch program: its own engine (patch::ApplyRecords)
// applies a payload over MemoryFiles, under a progress window and message
// boxes that are only recorded. Each record's fate and end are the engine's
// own, told to its observer; the boxes and the changed files of a record
// are what the run showed and changed until then. Nothing on the source
// changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "patch_program/record_observer.h"
#include "patch_program/run_state.h"
#include "tools/patch_maker/memory_files.h"
#include "tools/patch_maker/run_place.h"
#include "tools/patch_maker/shown_boxes.h"

namespace patch_maker {

// What one changed path holds after a record, against before it.
struct FileChange {
  std::string name;   // the path, code page 932
  bool gone = false;  // deleted or moved away
  std::string was;    // the path that held this file before the record, when it was another
  bool rewritten = false;  // the bytes are new
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::optional<platform::FileTime> stamped;  // the last-write time the record set
};

// What the engine decided for a record (patch/record_observer.h).
using patch::RecordFate;

struct RecordRun {
  std::size_t position = 0;  // of the record's magic
  RecordFate fate = RecordFate::kApplied;
  std::size_t end = 0;  // where the next record must begin; the position of one that stopped or ended the run
  std::vector<ShownBox> boxes;
  std::vector<FileChange> changes;
  std::optional<std::string> document;  // the path opened by a show-document record
  bool unknown = false;  // the record reached a place the source cannot tell
};

struct DryRunResult {
  patch::RunOutcome outcome = patch::RunOutcome::kStopped;
  std::vector<RecordRun> records;  // every record the run reached, in order
  std::vector<ShownBox> boxes;     // every box, in order
};

// Runs the engine over `image` from its record at `first_record`, with
// `files` as the machine's files (on return they hold what the run left).
// `unknown` is set by a source when it is asked about a place it cannot
// tell; the record in hand is then marked.
DryRunResult DryRun(std::span<const std::uint8_t> image, std::size_t first_record, MemoryFiles& files,
                    const RunPlace& place = {}, std::function<bool()> reached_unknown = {});

}  // namespace patch_maker
