#include "tools/patch_maker/record_maker.h"

#include <chrono>
#include <cstdio>

#include "tools/patch_maker/old_file_index.h"
#include "tools/shift_jis/shift_jis.h"

namespace patch_maker {
namespace {

using payload_writer::Record;

bool ToCp932(const std::string& what, const std::string& text, std::string& out, std::string& error) {
  auto converted = shift_jis::Utf8ToCp932(text);
  if (!converted) {
    error = what + " \"" + text + "\" has no Shift-JIS form";
    return false;
  }
  out = std::move(*converted);
  return true;
}

bool FileSize32(const Bytes& bytes, std::uint32_t& size) {
  if (bytes.size() > 0xFFFFFFFFu) return false;
  size = static_cast<std::uint32_t>(bytes.size());
  return true;
}

// The header fields the list gives as they are, its texts in Shift-JIS.
bool TakeListedFields(const ListedRecord& listed, Record& record, std::string& error) {
  record.major = listed.major;
  record.minor = listed.minor;
  record.flags = static_cast<std::uint8_t>(listed.flags | patch::format::KindFlag(listed.kind));
  return ToCp932("the target", listed.target, record.target_name, error) &&
         ToCp932("the description", listed.description, record.description, error) &&
         ToCp932("the folder", listed.folder, record.destination_folder, error);
}

// The record's files as named in the list, with their lengths; nullptr for
// a file the record has none of.
struct RecordFiles {
  const Bytes* old_file = nullptr;
  const Bytes* new_file = nullptr;
};

bool GetFiles(const ListedRecord& listed, SourceFiles& files, Record& record, RecordFiles& got, std::string& error) {
  if (!listed.old_file.empty() && (got.old_file = files.Get(listed.old_file, error)) == nullptr) return false;
  if (!listed.new_file.empty() && (got.new_file = files.Get(listed.new_file, error)) == nullptr) return false;
  if ((got.old_file && !FileSize32(*got.old_file, record.old_length)) ||
      (got.new_file && !FileSize32(*got.new_file, record.new_length))) {
    error = "a file is 4 GiB or larger, more than a record can carry";
    return false;
  }
  return true;
}

// The time the list gives, or the new file's last-write time.
bool StampTime(const ListedRecord& listed, SourceFiles& files, Record& record, std::string& error) {
  if (listed.time) {
    record.time = *listed.time;
    return true;
  }
  auto time = files.LastWriteTime(listed.new_file);
  if (!time) {
    error = listed.new_file + ": its last-write time cannot be read";
    return false;
  }
  record.time = *time;
  return true;
}

// The CRCs and the command stream of a record that carries one.
bool MakeStream(RecordKind kind, SourceFiles& files, const RecordFiles& got, const DeltaOptions& options,
                Record& record, std::string& error) {
  payload_writer::CommandStream stream;
  switch (kind) {
    case RecordKind::kPatch:
      record.source_crc = files.Crc(*got.old_file);
      record.result_crc = files.Crc(*got.new_file);
      stream = MakeCommandStream(*IndexOldFile(*got.old_file), *got.new_file, options);
      break;
    case RecordKind::kNewFile:
      record.result_crc = files.Crc(*got.new_file);
      stream = MakeLiteralStream(*got.new_file);
      break;
    case RecordKind::kTimeStampOnly:
      record.source_crc = files.Crc(*got.old_file);
      if (got.new_file && files.Crc(*got.new_file) != record.source_crc) {
        error = "the new file differs from the old one; a time-stamp record changes only the time";
        return false;
      }
      record.result_crc = record.source_crc;
      record.new_length = record.old_length;
      stream.TimeStampOnly();
      break;
    case RecordKind::kDelete:
    case RecordKind::kShowDocument: break;
  }
  record.stream = stream.bytes();
  return true;
}

std::string SizesReport(RecordKind kind, const Record& record, double seconds) {
  std::string report = ": " + std::to_string(record.old_length) + " -> " + std::to_string(record.new_length) +
                       " bytes, stream " + std::to_string(record.stream.size()) + " bytes";
  if (kind == RecordKind::kPatch) {
    char time_text[32];
    std::snprintf(time_text, sizeof time_text, " in %.2f s", seconds);
    report += time_text;
  }
  return report;
}

}  // namespace

bool MakeRecord(const ListedRecord& listed, SourceFiles& files, const DeltaOptions& options,
                Record& record, std::string& report, std::string& error) {
  if (!TakeListedFields(listed, record, error)) return false;
  report = std::string(patch::format::WordOf(listed.kind)) + " " + listed.target;
  if (listed.kind == RecordKind::kDelete || listed.kind == RecordKind::kShowDocument) {
    record.time = {};
    return true;
  }
  RecordFiles got;
  if (!GetFiles(listed, files, record, got, error) || !StampTime(listed, files, record, error)) return false;
  const auto started = std::chrono::steady_clock::now();
  if (!MakeStream(listed.kind, files, got, options, record, error)) return false;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  report += SizesReport(listed.kind, record, seconds);
  return true;
}

}  // namespace patch_maker
