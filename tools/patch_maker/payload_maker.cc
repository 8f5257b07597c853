#include "tools/patch_maker/payload_maker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "tools/patch_maker/chain_check.h"
#include "tools/patch_maker/dry_run.h"
#include "tools/patch_maker/payload_check.h"
#include "tools/patch_maker/payload_scan.h"
#include "tools/patch_maker/resume_check.h"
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

// Where a record lies in the payload.
struct Placed {
  std::uint64_t offset = 0;
  std::size_t size = 0;
};

// The records made so far, read back from where the sink wrote them. The
// first failure to read back is kept; the records it could not give are
// empty.
class SinkRecords : public EncodedRecords {
 public:
  SinkRecords(PayloadSink& sink, const std::vector<Placed>& placed) : sink_(sink), placed_(placed) {}
  Bytes Get(std::size_t index) const override {
    Bytes record(placed_[index].size);
    std::string error;
    if (!sink_.ReadBack(placed_[index].offset, record, error)) {
      if (error_.empty()) error_ = "the payload written cannot be read back: " + error;
      record.clear();
    }
    return record;
  }
  const std::string& error() const { return error_; }

 private:
  PayloadSink& sink_;
  const std::vector<Placed>& placed_;
  mutable std::string error_;
};

class MemorySink : public PayloadSink {
 public:
  Bytes bytes;
  bool Append(ByteView record, std::string&) override {
    bytes.insert(bytes.end(), record.begin(), record.end());
    return true;
  }
  bool ReadBack(std::uint64_t offset, std::span<std::uint8_t> into, std::string&) override {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    return true;
  }
  bool Finish(std::string&) override { return true; }
};

}  // namespace

const Bytes* SourceFiles::Get(const std::string& name, std::string& error) {
  auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return kept.name == name; });
  if (it != kept_.end()) {
    kept_.splice(kept_.end(), kept_, it);
    return &kept_.back().bytes;
  }
  auto bytes = Read(name, error);
  if (!bytes) return nullptr;
  if (kept_.size() == kKept) kept_.pop_front();
  kept_.push_back({name, std::move(*bytes), std::nullopt});
  return &kept_.back().bytes;
}

std::uint32_t SourceFiles::Crc(const Bytes& bytes) {
  auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return &kept.bytes == &bytes; });
  if (it == kept_.end()) return FileCrc(bytes);
  if (!it->crc) it->crc = FileCrc(bytes);
  return *it->crc;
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

bool PayloadFiles::Append(ByteView record, std::string& error) {
  for (const Output& output : files_) {
    if (!output.file->Write(record, error)) return false;
  }
  return true;
}

bool PayloadFiles::ReadBack(std::uint64_t offset, std::span<std::uint8_t> into, std::string& error) {
  if (files_.empty()) {
    error = "the payload is written nowhere: nothing to read back";
    return false;
  }
  return files_.front().file->ReadAt(files_.front().payload_start + offset, into, error);
}

bool PayloadFiles::Finish(std::string& error) {
  for (const Output& output : files_) {
    if (!output.file->Verify(error)) return false;
  }
  return true;
}

MadePayload MakePayload(const RecordList& list, SourceFiles& files, PayloadSink& sink, const DeltaOptions& options,
                        MakeProgress* progress) {
  MadePayload made;
  auto refuse = [&](std::string error) {
    files.Release();
    made.error = std::move(error);
    made.report.clear();
    return made;
  };
  DeltaOptions record_options = options;
  if (progress) {
    record_options.progress = [progress](std::uint32_t done, std::uint32_t total) { progress->Within(done, total); };
  }
  std::vector<Placed> placed(list.records.size());
  for (std::size_t i = 0; i < list.records.size(); ++i) {
    const ListedRecord& listed = list.records[i];
    if (progress) progress->Record(i, list.records.size(), listed);
    std::string report, error;
    Bytes encoded;
    {
      Record record;
      if (!MakeRecord(listed, files, record_options, record, report, error)) return refuse(Where(listed) + error);
      if (auto warning = UnrelatedWarning(listed, record)) made.warnings.push_back(std::move(*warning));
      encoded = payload_writer::EncodeRecord(record);
    }
    if (std::string problem = CheckPayload(encoded, 0, RecordList{{listed}, {}}, files); !problem.empty()) {
      return refuse(problem);
    }
    if (!sink.Append(encoded, error)) return refuse(error);
    if (auto warning = MappedFileWarning(encoded, made.size)) made.warnings.push_back(std::move(*warning));
    placed[i] = {made.size, encoded.size()};
    made.size += encoded.size();
    files.Release();
    made.report.push_back("record " + std::to_string(i + 1) + " (line " + std::to_string(listed.line) + "): " + report);
  }
  if (progress) progress->Checking();
  if (std::string error; !sink.Finish(error)) return refuse("the payload written is not the one made: " + error);
  SinkRecords records(sink, placed);
  ChainCheck chains = CheckChains(list, records, files);
  if (!records.error().empty()) return refuse(records.error());
  if (!chains.error.empty()) return refuse(chains.error);
  for (std::string& warning : chains.warnings) made.warnings.push_back(std::move(warning));
  ResumeCheck resume = CheckResume(list, records, files);
  if (!records.error().empty()) return refuse(records.error());
  for (std::string& warning : resume.warnings) made.warnings.push_back(std::move(warning));
  if (!resume.suggestion.empty()) made.warnings.push_back(std::move(resume.suggestion));
  files.Release();
  if (auto warning = PatchFileSizeWarning(made.size)) made.warnings.push_back(std::move(*warning));
  return made;
}

MadePayload MakePayload(const RecordList& list, SourceFiles& files, const DeltaOptions& options,
                        MakeProgress* progress) {
  MemorySink sink;
  MadePayload made = MakePayload(list, files, sink, options, progress);
  if (made.error.empty()) made.payload = std::move(sink.bytes);
  return made;
}

std::optional<std::string> MappedFileWarning(ByteView record, std::uint64_t offset) {
  const PayloadScan scan = ScanPayload(record, 0);
  if (scan.records.empty()) return std::nullopt;
  const patch::RecordHeader& header = scan.records.front().header;
  const std::uint32_t largest = std::max(header.old_length, header.new_length);
  if (largest <= kLargestMappedFile) return std::nullopt;
  return "the record at offset " + std::to_string(offset) + " (" + shift_jis::Cp932ToUtf8(header.target_name) +
         ") has a file of " + std::to_string(largest) + " bytes, more than the " + std::to_string(kLargestMappedFile) +
         " bytes that the 32-bit patch program can map at once: it would stop with " +
         Quoted(CatalogueBox(patch::Box::kReadFailed).caption) + " there; leave that file out of the update";
}

std::optional<std::string> PatchFileSizeWarning(std::uint64_t payload_size) {
  const std::uint64_t file_size = kPatchProgramArea + payload_size;
  if (file_size < UINT32_MAX) return std::nullopt;
  return "the patch program file will be " + std::to_string(file_size) + " bytes or more, more than the " +
         std::to_string(UINT32_MAX - 1) + " bytes that a patch program can take: it would stop with " +
         Quoted(CatalogueBox(patch::Box::kSizeFailed).caption) + "; split the update into smaller payloads";
}

}  // namespace patch_maker
