#include "tools/patch_maker/payload_maker.h"

#include <chrono>
#include <cstdio>
#include <map>

#include "tools/patch_maker/chain_check.h"
#include "tools/patch_maker/dry_run.h"
#include "tools/patch_maker/payload_scan.h"
#include "tools/shift_jis/shift_jis.h"

namespace patch_maker {
namespace {

using payload_writer::FileCrc;
using payload_writer::Record;

std::string Where(const ListedRecord& listed) { return "line " + std::to_string(listed.line) + " (" + listed.target + "): "; }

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

// One record's header and stream, from the list entry and its files.
bool MakeRecord(const ListedRecord& listed, SourceFiles& files, const DeltaOptions& options,
                Record& record, std::string& report, std::string& error) {
  record.major = listed.major;
  record.minor = listed.minor;
  record.flags = static_cast<std::uint8_t>(listed.flags | patch::format::KindFlag(listed.kind));
  if (!ToCp932("the target", listed.target, record.target_name, error) ||
      !ToCp932("the description", listed.description, record.description, error) ||
      !ToCp932("the folder", listed.folder, record.destination_folder, error)) {
    return false;
  }
  report = std::string(patch::format::WordOf(listed.kind)) + " " + listed.target;
  if (listed.kind == RecordKind::kDelete || listed.kind == RecordKind::kShowDocument) {
    record.time = {};
    return true;
  }

  const Bytes* old_file = nullptr;
  const Bytes* new_file = nullptr;
  if (!listed.old_file.empty() && (old_file = files.Get(listed.old_file, error)) == nullptr) return false;
  if (!listed.new_file.empty() && (new_file = files.Get(listed.new_file, error)) == nullptr) return false;
  if ((old_file && !FileSize32(*old_file, record.old_length)) || (new_file && !FileSize32(*new_file, record.new_length))) {
    error = "a file is 4 GiB or larger, more than a record can carry";
    return false;
  }

  if (listed.time) {
    record.time = *listed.time;
  } else {
    const std::string& stamped = listed.new_file;
    auto time = files.LastWriteTime(stamped);
    if (!time) {
      error = stamped + ": its last-write time cannot be read";
      return false;
    }
    record.time = *time;
  }

  const auto started = std::chrono::steady_clock::now();
  payload_writer::CommandStream stream;
  switch (listed.kind) {
    case RecordKind::kPatch: {
      record.source_crc = files.Crc(*old_file);
      record.result_crc = files.Crc(*new_file);
      stream = MakeCommandStream(*IndexOldFile(*old_file), *new_file, options);
      break;
    }
    case RecordKind::kNewFile:
      record.result_crc = files.Crc(*new_file);
      stream = MakeLiteralStream(*new_file);
      break;
    case RecordKind::kTimeStampOnly:
      record.source_crc = files.Crc(*old_file);
      if (new_file && files.Crc(*new_file) != record.source_crc) {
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
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  report += ": " + std::to_string(record.old_length) + " -> " + std::to_string(record.new_length) + " bytes, stream " +
            std::to_string(record.stream.size()) + " bytes";
  if (listed.kind == RecordKind::kPatch) {
    char time_text[32];
    std::snprintf(time_text, sizeof time_text, " in %.2f s", seconds);
    report += time_text;
  }
  return true;
}

// A patch record whose stream is nearly as long as its new file saves next
// to nothing: its old file is most likely not an earlier version of the new
// one. Small files are let be, where copies pay less.
std::optional<std::string> UnrelatedWarning(const ListedRecord& listed, const Record& record) {
  if (listed.kind != RecordKind::kPatch || record.new_length < 1024) return std::nullopt;
  const std::uint64_t percent = std::uint64_t{record.stream.size()} * 100 / record.new_length;
  if (percent < 90) return std::nullopt;
  return Where(listed) + "the command stream is " + std::to_string(percent) + "% of the new file's size: the old file " +
         listed.old_file + " looks unrelated to the new file " + listed.new_file;
}

}  // namespace

const Bytes* SourceFiles::Get(const std::string& name, std::string& error) {
  if (auto it = files_.find(name); it != files_.end()) return &it->second;
  auto bytes = Read(name, error);
  if (!bytes) return nullptr;
  return &files_.emplace(name, std::move(*bytes)).first->second;
}

std::uint32_t SourceFiles::Crc(const Bytes& bytes) {
  if (auto it = crcs_.find(&bytes); it != crcs_.end()) return it->second;
  return crcs_[&bytes] = FileCrc(bytes);
}

std::filesystem::path DiskSourceFiles::PathOf(const std::string& name) const {
  const std::filesystem::path path(std::u8string(name.begin(), name.end()));
  return path.is_absolute() ? path : root_ / path;
}

std::optional<Bytes> DiskSourceFiles::Read(const std::string& name, std::string& error) {
  return ReadWholeFile(PathOf(name), error);
}

std::optional<payload_writer::TimeStamp> DiskSourceFiles::LastWriteTime(const std::string& name) {
  return LastWriteLocalTime(PathOf(name));
}

MadePayload MakePayload(const RecordList& list, SourceFiles& files, const DeltaOptions& options,
                        MakeProgress* progress) {
  MadePayload made;
  DeltaOptions record_options = options;
  if (progress) {
    record_options.progress = [progress](std::uint32_t done, std::uint32_t total) { progress->Within(done, total); };
  }
  Bytes payload;
  std::vector<Bytes> records;
  for (const ListedRecord& listed : list.records) {
    if (progress) progress->Record(made.report.size(), list.records.size(), listed);
    Record record;
    std::string report, error;
    const bool record_made = MakeRecord(listed, files, record_options, record, report, error);
    files.Release();
    if (!record_made) {
      made.error = Where(listed) + error;
      return made;
    }
    if (auto warning = UnrelatedWarning(listed, record)) made.warnings.push_back(std::move(*warning));
    const Bytes& encoded = records.emplace_back(payload_writer::EncodeRecord(record));
    payload.insert(payload.end(), encoded.begin(), encoded.end());
    made.report.push_back("record " + std::to_string(made.report.size() + 1) + " (line " +
                          std::to_string(listed.line) + "): " + report);
  }
  if (progress) progress->Checking();
  std::string problem = CheckPayload(payload, 0, list, files);
  ChainCheck chains;
  if (problem.empty()) {
    chains = CheckChains(list, records, files);
    problem = chains.error;
  }
  if (!problem.empty()) {
    made.error = problem;
    made.report.clear();
    return made;
  }
  for (std::string& warning : chains.warnings) made.warnings.push_back(std::move(warning));
  for (std::string& warning : PatchFileSizeWarnings(payload)) made.warnings.push_back(std::move(warning));
  made.payload = std::move(payload);
  return made;
}

std::vector<std::string> PatchFileSizeWarnings(ByteView payload) {
  std::vector<std::string> warnings;
  for (const ScannedRecord& record : ScanPayload(payload, 0).records) {
    const std::uint32_t largest = std::max(record.old_length, record.new_length);
    if (largest <= kLargestMappedFile) continue;
    warnings.push_back("the record at offset " + std::to_string(record.position) + " (" +
                       shift_jis::Cp932ToUtf8(record.target_name) + ") has a file of " + std::to_string(largest) +
                       " bytes, more than the " + std::to_string(kLargestMappedFile) +
                       " bytes that the 32-bit patch program can map at once: it would stop with " +
                       Quoted(CatalogueBox(patch::Box::kReadFailed).caption) +
                       " there; leave that file out of the update");
  }
  const std::uint64_t file_size = kPatchProgramArea + payload.size();
  if (file_size >= UINT32_MAX) {
    warnings.push_back("the patch program file will be " + std::to_string(file_size) +
                       " bytes or more, more than the " + std::to_string(UINT32_MAX - 1) +
                       " bytes that a patch program can take: it would stop with " +
                       Quoted(CatalogueBox(patch::Box::kSizeFailed).caption) + "; split the update into smaller payloads");
  }
  return warnings;
}

std::string CheckPayload(ByteView payload, std::uint32_t first_record, const RecordList& list, SourceFiles& files) {
  const PayloadScan scan = ScanPayload(payload, first_record);
  if (!scan.problem.empty()) return "the payload made does not follow the format: " + scan.problem;
  for (const ScannedRecord& record : scan.records) {
    if (!record.warnings.empty()) return "the payload made does not follow the format: " + record.warnings.front();
  }
  if (scan.records.size() != list.records.size()) {
    return "the payload made holds " + std::to_string(scan.records.size()) + " records, not " +
           std::to_string(list.records.size());
  }
  for (std::size_t i = 0; i < scan.records.size(); ++i) {
    const ScannedRecord& record = scan.records[i];
    const ListedRecord& listed = list.records[i];
    std::string error;
    if (record.kind != listed.kind) {
      return Where(listed) + "the payload holds a " + patch::format::WordOf(record.kind) + " record here";
    }
    if (listed.kind != RecordKind::kPatch && listed.kind != RecordKind::kNewFile) continue;
    const Bytes empty;
    const Bytes* old_file = listed.kind == RecordKind::kPatch ? files.Get(listed.old_file, error) : &empty;
    const Bytes* new_file = files.Get(listed.new_file, error);
    if (old_file == nullptr || new_file == nullptr) return Where(listed) + error;
    if (listed.kind == RecordKind::kPatch && record.source_crc != files.Crc(*old_file)) {
      return Where(listed) + "the source CRC is not the old file's";
    }
    const auto rebuilt = RebuiltCrc(payload, record, *old_file, error);
    if (!rebuilt) return Where(listed) + error;
    if (rebuilt->length != new_file->size() || rebuilt->crc != files.Crc(*new_file) || rebuilt->crc != record.result_crc) {
      return Where(listed) + "the command stream does not rebuild the new file (CRC of the result differs)";
    }
    files.Release();
  }
  return {};
}

}  // namespace patch_maker
