#include "tools/patch_maker/inspect.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "patch_resource/patch_file_pieces.h"
#include "patch_program/certificate_table.h"
#include "patch_program/payload.h"
#include "patch_program/run_rules.h"
#include "patch_program/target_path.h"
#include "platform/calendar.h"
#include "tools/patch_maker/inflated_file.h"
#include "tools/patch_maker/pe_resource.h"
#include "tools/patch_maker/record_chains.h"
#include "tools/shift_jis/shift_jis.h"

namespace patch_maker {
namespace {

using payload_writer::FileCrc;

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string Hex8(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}


// The hex value comes first, so no bit is lost: named bits follow in the table's order, and all
// untested bits share one phrase. With none of these set, the hex value stands alone.
std::string FlagsText(std::uint8_t flags) {
  std::string names;
  for (const auto& [bit, name] : patch::format::kFlagWords) {
    if (flags & bit) names += std::string(names.empty() ? "" : ", ") + name;
  }
  if (flags & patch::format::kUntestedFlagBits) names += std::string(names.empty() ? "" : ", ") + "unused bits set";
  return Hex8(flags) + (names.empty() ? "" : " (" + names + ")");
}

// The record's local time; a time byte of 128 or more reads as negative.
std::string TimeText(const platform::SystemTime& t) {
  // The cast to a signed 16-bit value makes a field of 0xFF80 print as -128 rather than 65408.
  auto field = [](std::uint16_t value) { return static_cast<int>(static_cast<std::int16_t>(value)); };
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02d-%02d %02d:%02d:%02d", t.year, field(t.month), field(t.day), field(t.hour),
                field(t.minute), field(t.second));
  return text;
}

// The install place's source as the dry run reads it: whenever the run
// reaches a path, the pages of the file it runs over are let go (they come
// back from the system's cache when read again), so that the run holds a
// target's files, never the whole payload besides.
class SourceReleasingPages : public FileSource {
 public:
  SourceReleasingPages(FileSource& source, std::function<void()> release)
      : source_(source), release_(std::move(release)) {}
  std::optional<SourceEntry> Look(std::string_view path) override {
    release_();
    return source_.Look(path);
  }

 private:
  FileSource& source_;
  std::function<void()> release_;
};

// Where the patch program puts a record's target, as a name key.
std::string TargetKey(const ScannedRecord& record) {
  return patch_maker::TargetKey(record.header.destination_folder, record.header.target_name);
}

std::string Describe(const ScannedRecord& record, std::size_t number, const std::string& chain) {
  std::string text = "record " + std::to_string(number) + " at offset " + std::to_string(record.position) + ": " +
                     patch::format::WordOf(record.kind) + " record\n";
  // Names are padded by hand to one width so that the values line up; a new line needs the same
  // padding.
  auto line = [&](const char* name, const std::string& value) { text += std::string("  ") + name + value + "\n"; };
  const patch::RecordHeader& header = record.header;
  line("format version:     ", std::to_string(header.format_version) + " (" + std::to_string(record.opening.major) +
                                    "." + std::to_string(record.opening.minor) + ")");
  line("flags:              ", FlagsText(header.flags));
  line("reserved byte:      ", Hex8(record.opening.reserved.value_or(0)));
  line("target name:        ", Quoted(header.target_name));
  line("description:        ", Quoted(header.description));
  line("destination folder: ", patch::format::HasDestinationFolder(header.format_version)
                                   ? Quoted(header.destination_folder)
                                   : "(none before format version 101)");
  // The CRCs, lengths and time below describe a change to a file, which showing a document does
  // not make.
  if (record.kind == RecordKind::kShowDocument) return text;
  line("source CRC:         ", Hex32(header.source_crc));
  line("result CRC:         ", Hex32(header.result_crc));
  line("old length:         ", std::to_string(header.old_length));
  line("new length:         ", std::to_string(header.new_length));
  line("time stamp:         ", TimeText(header.time));
  // Only these two kinds list a command stream. Its length runs from the stream's start in the
  // header to the record's end.
  if (record.kind == RecordKind::kPatch || record.kind == RecordKind::kNewFile) {
    line("commands:           ", std::to_string(record.stream.copies) + " copy (" +
                                     std::to_string(record.stream.copy_bytes) + " bytes), " +
                                     std::to_string(record.stream.literals) + " literal (" +
                                     std::to_string(record.stream.literal_bytes) + " bytes); stream " +
                                     std::to_string(record.end - record.header.stream_start) + " bytes");
  }
  if (!chain.empty()) line("chain:              ", chain);
  for (const std::string& warning : record.warnings) text += "  warning: " + warning + "\n";
  return text;
}

// How a record links to the records before it for the same target.
// `keys` are the records' target keys.
std::string ChainNote(const std::vector<ScannedRecord>& records, const std::vector<std::string>& keys,
                      std::size_t index) {
  const ScannedRecord& record = records[index];
  if (ChainStepOf(record.kind) != ChainStep::kContinues) return {};
  const std::string& key = keys[index];
  for (std::size_t j = index; j-- > 0;) {
    const ScannedRecord& earlier = records[j];
    const ChainStep step = ChainStepOf(earlier.kind);
    if (step == ChainStep::kNone || keys[j] != key) continue;
    if (step == ChainStep::kEnds) return "follows record " + std::to_string(j + 1) + ", which deletes the target";
    if (earlier.header.result_crc == record.header.source_crc) {
      std::string note = "continues record " + std::to_string(j + 1);
      if (earlier.header.new_length != record.header.old_length) note += ", but its old length differs from that record's new length";
      return note;
    }
    return "does not continue record " + std::to_string(j + 1) + " (its result CRC differs from this source CRC)";
  }
  return {};
}


// A FILETIME as the calendar time it stands for.
std::string FileTimeText(platform::FileTime time) {
  const platform::SystemTime t = platform::FileTimeToCalendar(time);
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

std::string ChangeText(const FileChange& change) {
  std::string text = Quoted(change.name) + ": ";
  if (change.gone) return text + "gone";
  // These facts can hold together, as for a file both moved and rewritten, so they are gathered
  // first and joined with commas.
  std::vector<std::string> facts;
  if (!change.was.empty()) facts.push_back("the file that was " + Quoted(change.was));
  if (change.rewritten) facts.push_back("new content, " + std::to_string(change.size) + " bytes, CRC " + Hex32(change.crc));
  if (change.stamped) facts.push_back("last-write time " + FileTimeText(*change.stamped));
  for (std::size_t i = 0; i < facts.size(); ++i) text += (i == 0 ? "" : ", ") + facts[i];
  return text;
}

// What the engine's dry run did, record by record, as the recording has it.
std::string RunText(const DryRunResult& run, const PayloadScan& scan, bool& run_stops) {
  std::string text = "in the install folder (a dry run of the patch program; nothing on disk changes):\n";
  bool judged = true;
  for (const RecordVerdict& row : VerdictsOf(run, scan)) {
    text += "  record " + std::to_string(row.number) + ": " + VerdictName(row.verdict);
    if (row.verdict == Verdict::kNotJudged && judged) {
      text += ": it reaches a folder that was not given (--windows), and so does every record after it";
    }
    text += "\n";
    if (row.verdict == Verdict::kNotJudged) judged = false;
    if (row.verdict == Verdict::kStop) run_stops = true;
    if (row.run == nullptr || row.verdict == Verdict::kNotJudged) continue;
    for (const FileChange& change : row.run->changes) text += "    " + ChangeText(change) + "\n";
    for (const ShownBox& box : row.run->boxes) text += "    " + BoxText(box) + "\n";
    if (row.run->document) text += "    opens " + Quoted(*row.run->document) + "\n";
  }
  if (!judged) return text;
  const std::string exit_code = " (exit code " + std::to_string(patch::ExitCodeOf(run.outcome)) + ")\n";
  switch (run.outcome) {
    case patch::RunOutcome::kFinished:
      text += "  the run ends with " + Quoted(run.boxes.empty() ? std::string() : run.boxes.back().body) + exit_code;
      break;
    case patch::RunOutcome::kDocumentShown:
      text += "  the run ends with the document" + exit_code;
      break;
    case patch::RunOutcome::kStopped:
      text += "  the run stops there" + exit_code;
      break;
  }
  return text;
}

// The patch program file in `file`: as it stands, or carried in a resource
// (stored, or packed and then unpacked into a temporary file), its
// certificate table cut off. False when the inspection ends here.
bool OpenPatchProgramFile(ByteView& file, std::function<void(ByteView)>& release, const InspectHolding& holding,
                          Inspection& inspection) {
  std::string& text = inspection.text;
  if (const auto carried = FindNamedResource(file, kPatchResourceType, kPatchResourceName)) {
    file = *carried;
    if (patch_resource::IsPackedPatchResource(file)) {
      std::error_code code;
      const std::filesystem::path folder =
          holding.temporary_folder.empty() ? std::filesystem::temp_directory_path(code) : holding.temporary_folder;
      if (code) {
        inspection.error = "no temporary folder to unpack the patch program file into: " + code.message();
        return false;
      }
      inspection.inflated = std::make_unique<ReadOnlyFile>();
      const Inflation inflation = InflateIntoTemporaryFile(file, folder, *inspection.inflated, release);
      if (inflation.fault == Inflation::Fault::kTemporaryFile) {
        inspection.error = inflation.error;
        return false;
      }
      if (inflation.fault == Inflation::Fault::kDamaged) {
        text += "PROBLEM: " + inflation.error + "\n";
        return false;
      }
      text += "the patch program file packed in its resource PATCHDAT/PATCH: " + std::to_string(file.size()) +
              " bytes, unpacked " + std::to_string(inflation.size) + " bytes\n";
      file = inspection.inflated->bytes();
      release = [inflated = inspection.inflated.get()](ByteView passed) { inflated->ReleasePages(passed); };
    } else {
      text += "the patch program file in its resource PATCHDAT/PATCH: " + std::to_string(file.size()) + " bytes\n";
    }
  }
  const std::size_t unsigned_length = patch::UnsignedLength(file);
  if (unsigned_length < file.size()) {
    text += "signed: a certificate table of " + std::to_string(file.size() - unsigned_length) +
            " bytes from offset " + std::to_string(unsigned_length) + ", where the payload ends\n";
    file = file.first(unsigned_length);
  }
  return true;
}

// The scan of the records from `first`, and their listing.
PayloadScan ListRecords(ByteView file, std::uint32_t first, const std::function<void(ByteView)>& release,
                        std::string& text) {
  // Everything before the offset, not only the last record: the system may
  // hold a page as part of a larger block, which goes only with all of it.
  auto release_passed = [&](std::size_t offset) { release(file.first(std::min(offset, file.size()))); };
  const PayloadScan scan = ScanPayload(file, first, release ? std::function<void(std::size_t)>(release_passed) : nullptr);
  // The records' texts are read where they stand in the file, one record at
  // a time, and their pages let go after each.
  std::vector<std::string> keys;
  for (const ScannedRecord& record : scan.records) {
    keys.push_back(TargetKey(record));
    if (release) release(file);
  }
  for (std::size_t i = 0; i < scan.records.size(); ++i) {
    text += Describe(scan.records[i], i + 1, ChainNote(scan.records, keys, i));
    if (release) release(file);
  }
  if (scan.unread_tail > 0) {
    text += std::to_string(scan.unread_tail) + " bytes after the show-document record are never read\n";
  }
  // Warnings leave the payload sound: the patch program walks it to its end.
  std::size_t warnings = 0;
  for (const ScannedRecord& record : scan.records) warnings += record.warnings.size();
  text += scan.problem.empty() ? "the payload follows the format: " + std::to_string(scan.records.size()) +
                                     " records" + (warnings == 0 ? "" : ", " + std::to_string(warnings) + " warnings") +
                                     "\n"
                               : "PROBLEM: " + scan.problem + "\n";
  return scan;
}

}  // namespace

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kApply: return "apply";
    case Verdict::kPassOver: return "pass over (skip mode)";
    case Verdict::kStop: return "stop";
    case Verdict::kEnd: return "end";
    case Verdict::kNotReached: return "not reached";
    case Verdict::kNotJudged: return "not judged";
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new verdict has no name.
  return "?";
}

std::vector<RecordVerdict> VerdictsOf(const DryRunResult& run, const PayloadScan& scan) {
  std::vector<RecordVerdict> rows;
  bool judged = true;
  std::size_t listed = 0;  // scanned records accounted for
  for (const RecordRun& record : run.records) {
    std::size_t number = scan.records.size() + 1;  // a record the scan stopped at
    for (std::size_t i = 0; i < scan.records.size(); ++i) {
      if (scan.records[i].position == record.position) number = i + 1;
    }
    listed = std::max(listed, std::min(number, scan.records.size()));
    judged = judged && !record.unknown;
    Verdict verdict = Verdict::kNotJudged;
    if (judged) {
      switch (record.fate) {
        case RecordFate::kApplied:
        case RecordFate::kCreated:
        case RecordFate::kDeleted: verdict = Verdict::kApply; break;
        case RecordFate::kPassedOver: verdict = Verdict::kPassOver; break;
        case RecordFate::kStopped: verdict = Verdict::kStop; break;
        case RecordFate::kEnded: verdict = Verdict::kEnd; break;
      }
    }
    rows.push_back({verdict, &record, number});
  }
  for (std::size_t i = listed; i < scan.records.size(); ++i) {
    rows.push_back({judged ? Verdict::kNotReached : Verdict::kNotJudged, nullptr, i + 1});
  }
  return rows;
}

Inspection InspectPayload(ByteView input, const InstallPlace* install, const InspectHolding& holding) {
  Inspection inspection;
  std::string& text = inspection.text;
  text = "file: " + std::to_string(input.size()) + " bytes\n";
  ByteView file = input;
  std::function<void(ByteView)> release = holding.release;
  const bool bare = patch::MagicAt(file, 0);
  if (!bare && !OpenPatchProgramFile(file, release, holding, inspection)) return inspection;
  const std::optional<std::uint32_t> first = bare ? std::optional<std::uint32_t>(0) : FindFirstRecord(file);
  if (!first) {
    text += "no record: no \"Diff\" at or after offset 20000 (" + Quoted(CatalogueBox(patch::Box::kNoPayload).caption) +
            ")\n";
    return inspection;
  }
  text += bare ? "a bare payload: first record at offset 0\n"
               : "a patch program file: first record at offset " + std::to_string(*first) + "\n";
  inspection.scan = ListRecords(file, *first, release, text);
  const PayloadScan& scan = inspection.scan;
  inspection.sound = scan.problem.empty();
  inspection.run_text_start = text.size();
  if (install != nullptr) {
    FileSource* source = &install->source;
    if (release) {
      inspection.source = std::make_unique<SourceReleasingPages>(install->source, [release, file] { release(file); });
      source = inspection.source.get();
    }
    inspection.files = std::make_unique<MemoryFiles>(*source);
    inspection.run = DryRun(file, *first, *inspection.files, install->place, install->reached_unknown);
    text += RunText(*inspection.run, scan, inspection.run_stops);
  }
  return inspection;
}

}  // namespace patch_maker
