// The proof of a made payload: it follows the format, holds the listed
// records in their order, and the patch program's engine, run over each
// record, rebuilds its new file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "patch_program/record_observer.h"
#include "tools/patch_maker/payload_scan.h"
#include "tools/patch_maker/record_list.h"
#include "tools/patch_maker/shown_boxes.h"

namespace patch_maker {

class SourceFiles;

// What the engine makes of a payload of one record, run over an install
// that holds `old_file` at the record's target (nothing there when null).
struct EngineRebuild {
  patch::RecordFate fate = patch::RecordFate::kStopped;
  std::vector<ShownBox> boxes;
  // The file the engine wrote: in the target's place, or still in its
  // temporary file when a later step stopped the run; nothing when it
  // wrote none.
  std::shared_ptr<const std::vector<std::uint8_t>> rebuilt;
  bool source_refused = false;  // passed over or stopped for its source CRC
};
EngineRebuild RebuildThroughEngine(ByteView record, const std::vector<std::uint8_t>* old_file);

// Checks a made payload against the list it was made from; empty when sound.
// `payload` is a bare payload (first record at 0) or a patch program file,
// which must end where its last record ends. Each patch or new-file record
// is run alone by the engine over an install holding its old file (none for
// a new-file record): it must be applied for that source, and the file the
// engine wrote must be the new file, with the record's result CRC. A record
// the engine stops at before it writes its file is left to the chain check,
// which runs it over the same install. Each record's files are read through
// `files` while that record is checked.
std::string CheckPayload(ByteView payload, std::uint32_t first_record, const RecordList& list, SourceFiles& files);

}  // namespace patch_maker
