// A dry run of the patch program: its own engine (patch::ApplyRecords)
// applies a payload over MemoryFiles, under a progress window and message
// boxes that are only recorded. What the run shows and which files it would
// change, record by record, come from that recording; nothing on the source
// changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "patch_program/progress_window.h"
#include "patch_program/run_state.h"
#include "tools/patch_maker/memory_files.h"

namespace patch_maker {

// Where the run believes it stands. The box texts name paths under these.
struct RunPlace {
  std::string module_path = "C:\\ZUZAROD\\TEGA18\\TEGA1830Patch.EXE";
  std::string windows_folder = "C:\\WINDOWS";
};

// A message box as the program would show it (code page 932 texts).
struct ShownBox {
  bool owned = false;  // by the progress window
  std::string body, caption;
  unsigned type = 0;
  friend bool operator==(const ShownBox&, const ShownBox&) = default;
};

// The box a catalogue entry gives, from the patch program's own catalogue.
ShownBox CatalogueBox(patch::Box box, std::string_view body = {});

// A code page 932 text in double quotes, readable (UTF-8).
std::string Quoted(std::string_view cp932);
// A box as the listings show it: the box "caption": "body".
std::string BoxText(const ShownBox& box);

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

enum class RecordFate {
  kApplied,     // applied, or a delete with nothing to delete
  kPassedOver,  // read through in skip mode
  kStopped,     // the run stopped at this record
  kEnded,       // a show-document record ended the run
};

struct RecordRun {
  std::size_t position = 0;  // of the record's magic
  RecordFate fate = RecordFate::kApplied;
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
