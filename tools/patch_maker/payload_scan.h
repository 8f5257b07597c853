// The patch maker's view of a payload, walked with the patch program's own
// readers (patch_program/payload.h) so that it sees the records exactly as the
// program does. What the program would trip over only when it applies a
// record, or what it tolerates but the format does not intend, is a warning;
// what stops every run is a problem.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "patch_program/payload.h"
#include "tools/payload_writer/payload_writer.h"

namespace patch_maker {

using ByteView = std::span<const std::uint8_t>;

// The record kinds, from the flags byte and the first command word.
using patch::format::RecordKind;

struct StreamSummary {
  std::uint32_t copies = 0;
  std::uint64_t copy_bytes = 0;
  std::uint32_t literals = 0;
  std::uint64_t literal_bytes = 0;
  std::uint32_t longest_copy_end = 0;  // the largest offset + length of any copy
};

// One record as it stands in the file.
struct ScannedRecord {
  std::uint32_t position = 0;  // of its magic
  // The header as the patch program decodes it; its texts are the stored
  // code page 932 bytes, viewed in the scanned file.
  patch::RecordHeader header;
  // The version's two bytes and the reserved byte as they stand; the header
  // keeps only the version they make.
  patch::HeaderOpening opening;
  RecordKind kind = RecordKind::kPatch;
  std::uint32_t end = 0;  // the first byte after the record
  // The stream is the time-stamp-only marker: in every time-stamp-only
  // record, and in a new-file record whose stream begins with its word.
  bool marker_stream = false;
  StreamSummary stream;
  std::vector<std::string> warnings;  // each with the offset it concerns
};

struct PayloadScan {
  bool found = false;                // a first record was found
  std::uint32_t first_record = 0;
  std::vector<ScannedRecord> records;  // every record read whole
  std::string problem;               // empty when the patch program walks the payload to its end
  std::uint32_t unread_tail = 0;     // bytes after a show-document record
};

// Where the patch program finds the first record: the first "Diff" at or after
// offset 20000.
std::optional<std::uint32_t> FindFirstRecord(ByteView file);

// Walks the records from `first_record` as the patch program does, checking
// every field and command against the format and the file's bounds. Stops at
// the first problem; the records before it, with their warnings, are in the
// result. `passed`, when given, is told after each record the offset the
// scan has read up to (it reads on from there).
PayloadScan ScanPayload(ByteView file, std::uint32_t first_record,
                        const std::function<void(std::size_t)>& passed = {});

}  // namespace patch_maker
