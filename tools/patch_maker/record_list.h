// The record list, the maker's input: each record's kind, target, files,
// flags and texts, read from its text form with chains resolved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patch_program/payload_format.h"
#include "tools/payload_writer/payload_writer.h"

namespace patch_maker {

using patch::format::RecordKind;

// One record as the record list describes it; texts are still UTF-8 and
// file names are as written (relative ones not yet resolved).
struct ListedRecord {
  int line = 0;  // of its heading
  RecordKind kind = RecordKind::kPatch;
  std::string target;
  std::string old_file;  // empty when the kind has none
  std::string new_file;  // empty when not given
  std::uint8_t flags = 0;  // of format::kListedFlagBits only
  std::optional<payload_writer::TimeStamp> time;  // nothing: the new file's last-write time
  std::string description;
  std::string folder;
  std::uint8_t major = 1, minor = 4;
};

struct RecordList {
  std::vector<ListedRecord> records;
  std::string error;  // "line N: ..." when the list is refused
  std::vector<std::string> warnings;  // "line N: ...": what the list says that no record can carry
};

// Reads a record list (format in tools/patch_maker/README.md). Chains are
// resolved here: a record without `old` takes the file that the nearest
// earlier record for the same target and folder leaves behind.
RecordList ParseRecordList(std::string_view text);

// The records of one chain share this key: they work on the same target
// (record_chains.h).
std::string ChainKey(const ListedRecord& record);

// The flags byte a listed record is made with: its kind's and its own.
constexpr std::uint8_t FlagsByte(const ListedRecord& record) {
  return static_cast<std::uint8_t>(record.flags | patch::format::KindFlag(record.kind));
}

}  // namespace patch_maker
