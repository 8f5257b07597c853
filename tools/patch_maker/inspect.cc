#include "tools/patch_maker/inspect.h"

#include <cstdio>
#include <map>
#include <set>

#include "patch_program/certificate_table.h"
#include "patch_program/payload.h"
#include "patch_program/target_path.h"
#include "tools/patch_maker/pe_resource.h"
#include "tools/patch_maker/shift_jis.h"

namespace patch_maker {
namespace {

using patch::IsShiftJisLeadByte;
using payload_writer::FileCrc;

// Splits a code page 932 path at its backslashes, never at a trail byte.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(path[i]);
    if (IsShiftJisLeadByte(byte) && i + 1 < path.size()) {
      parts.back() += path.substr(i, 2);
      ++i;
    } else if (byte == '\\') {
      parts.emplace_back();
    } else {
      parts.back() += path[i];
    }
  }
  std::erase_if(parts, [](const std::string& part) { return part.empty(); });
  return parts;
}

std::string LowerAscii(std::string text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (IsShiftJisLeadByte(byte)) {
      ++i;
    } else if (byte >= 'A' && byte <= 'Z') {
      text[i] = static_cast<char>(byte - 'A' + 'a');
    }
  }
  return text;
}

// UTF-8 never has a byte below 0x80 inside a character, so every such byte
// is a letter of its own.
std::string LowerUtf8(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The backup file beside a target: everything from the first dot of its name
// replaced by ".OLD".
std::string BackupOf(const std::string& relative) {
  std::size_t name = 0;
  for (std::size_t i = 0; i < relative.size(); ++i) {
    if (IsShiftJisLeadByte(static_cast<std::uint8_t>(relative[i]))) {
      ++i;
    } else if (relative[i] == '\\') {
      name = i + 1;
    }
  }
  const std::size_t dot = relative.find('.', name);
  return (dot == std::string::npos ? relative + "." : relative.substr(0, dot + 1)) + "OLD";
}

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

std::string Shown(const std::string& cp932) { return "\"" + Cp932ToUtf8(cp932) + "\""; }

std::string FlagsText(std::uint8_t flags) {
  std::string names;
  const std::pair<std::uint8_t, const char*> kNames[] = {{payload_writer::kOptional, "optional"},
                                                         {payload_writer::kNoBackup, "no-backup"},
                                                         {payload_writer::kNewFile, "new-file"},
                                                         {payload_writer::kDelete, "delete"},
                                                         {payload_writer::kShowDocument, "show-document"}};
  for (const auto& [bit, name] : kNames) {
    if (flags & bit) names += std::string(names.empty() ? "" : ", ") + name;
  }
  if (flags & patch::format::kUntestedFlagBits) names += std::string(names.empty() ? "" : ", ") + "unused bits set";
  return Hex8(flags) + (names.empty() ? "" : " (" + names + ")");
}

std::string TimeText(const payload_writer::TimeStamp& t) {
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

std::string LocationKey(const TargetLocation& location) {
  return (location.root == TargetRoot::kWindowsFolder ? "windows\\" : "install\\") + LowerAscii(location.relative);
}

std::string Describe(const ScannedRecord& record, std::size_t number, const std::string& chain) {
  std::string text = "record " + std::to_string(number) + " at offset " + std::to_string(record.position) + ": " +
                     KindName(record.kind) + " record\n";
  auto line = [&](const char* name, const std::string& value) { text += std::string("  ") + name + value + "\n"; };
  line("format version:     ", std::to_string(record.FormatVersion()) + " (" + std::to_string(record.major) + "." +
                                    std::to_string(record.minor) + ")");
  line("flags:              ", FlagsText(record.flags));
  line("reserved byte:      ", Hex8(record.reserved));
  line("target name:        ", Shown(record.target_name));
  line("description:        ", Shown(record.description));
  line("destination folder: ", record.has_destination_folder ? Shown(record.destination_folder)
                                                              : "(none before format version 101)");
  if (record.kind == RecordKind::kShowDocument) return text;
  line("source CRC:         ", Hex32(record.source_crc));
  line("result CRC:         ", Hex32(record.result_crc));
  line("old length:         ", std::to_string(record.old_length));
  line("new length:         ", std::to_string(record.new_length));
  line("time stamp:         ", TimeText(record.time));
  if (record.kind == RecordKind::kPatch || record.kind == RecordKind::kNewFile) {
    line("commands:           ", std::to_string(record.stream.copies) + " copy (" +
                                     std::to_string(record.stream.copy_bytes) + " bytes), " +
                                     std::to_string(record.stream.literals) + " literal (" +
                                     std::to_string(record.stream.literal_bytes) + " bytes); stream " +
                                     std::to_string(record.end - record.stream_start) + " bytes");
  }
  if (!chain.empty()) line("chain:              ", chain);
  for (const std::string& warning : record.warnings) text += "  warning: " + warning + "\n";
  return text;
}

// How a record links to the records before it for the same target.
std::string ChainNote(const std::vector<ScannedRecord>& records, std::size_t index) {
  const ScannedRecord& record = records[index];
  if (record.kind != RecordKind::kPatch && record.kind != RecordKind::kTimeStampOnly) return {};
  const std::string key = LocationKey(LocateTarget(record));
  for (std::size_t j = index; j-- > 0;) {
    const ScannedRecord& earlier = records[j];
    if (earlier.kind == RecordKind::kShowDocument || LocationKey(LocateTarget(earlier)) != key) continue;
    if (earlier.kind == RecordKind::kDelete) return "follows record " + std::to_string(j + 1) + ", which deletes the target";
    if (earlier.result_crc == record.source_crc) {
      std::string note = "continues record " + std::to_string(j + 1);
      if (earlier.new_length != record.old_length) note += ", but its old length differs from that record's new length";
      return note;
    }
    return "does not continue record " + std::to_string(j + 1) + " (its result CRC differs from this source CRC)";
  }
  return {};
}

}  // namespace

const char* ActionName(Action action) {
  switch (action) {
    case Action::kApply: return "apply";
    case Action::kSkip: return "skip";
    case Action::kStop: return "stop";
    case Action::kEnd: return "end";
    case Action::kNotReached: return "not reached";
    case Action::kNotJudged: return "not judged";
  }
  return "?";
}

TargetLocation LocateTarget(const ScannedRecord& record) {
  const std::string& folder = record.destination_folder;
  if (!record.has_destination_folder || folder.empty()) return {TargetRoot::kInstallFolder, record.target_name};
  if (folder[0] == '*') {
    std::string rest = folder.substr(1);
    // The rest is joined to the Windows folder's own name without a
    // separator; only a rest that starts with one names a sub-folder.
    const bool judged = rest.empty() || rest[0] == '\\';
    while (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
    return {TargetRoot::kWindowsFolder, rest.empty() ? record.target_name : rest + "\\" + record.target_name, judged};
  }
  return {TargetRoot::kInstallFolder, folder + "\\" + record.target_name};
}

bool DiskInstallFiles::HasRoot(TargetRoot root) const {
  return root == TargetRoot::kInstallFolder ? install_.has_value() : windows_.has_value();
}

std::optional<Bytes> DiskInstallFiles::Read(TargetRoot root, const std::string& relative) {
  const auto& base = root == TargetRoot::kInstallFolder ? install_ : windows_;
  if (!base) return std::nullopt;
  std::filesystem::path path = *base;
  for (const std::string& part : SplitPath(relative)) {
    const std::string utf8 = Cp932ToUtf8(part);
    const std::filesystem::path exact = path / std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    std::error_code code;
    if (std::filesystem::exists(exact, code)) {
      path = exact;
      continue;
    }
    // Names compare without regard to case on the target's file system.
    std::optional<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(path, code)) {
      const std::u8string name = entry.path().filename().u8string();
      if (LowerUtf8(std::string(name.begin(), name.end())) == LowerUtf8(utf8)) {
        found = entry.path();
        break;
      }
    }
    if (!found) return std::nullopt;
    path = *found;
  }
  std::error_code code;
  if (!std::filesystem::is_regular_file(path, code)) return std::nullopt;
  std::string error;
  return ReadWholeFile(path, error);
}

std::vector<Verdict> JudgeRecords(ByteView file, const PayloadScan& scan, InstallFiles& files) {
  std::vector<Verdict> verdicts;
  std::map<std::string, std::optional<Bytes>> state;  // files as the records so far leave them
  std::set<std::string> unknown;                      // targets whose content cannot be told
  auto current = [&](const TargetLocation& at) -> const std::optional<Bytes>& {
    const std::string key = LocationKey(at);
    auto it = state.find(key);
    if (it == state.end()) it = state.emplace(key, files.Read(at.root, at.relative)).first;
    return it->second;
  };
  bool ended = false;
  auto decide = [&](Action action, std::string why) {
    verdicts.push_back({action, std::move(why)});
    if (action == Action::kStop || action == Action::kEnd) ended = true;
  };

  for (std::size_t i = 0; i < scan.records.size(); ++i) {
    const ScannedRecord& record = scan.records[i];
    if (ended) {
      decide(Action::kNotReached, "the run ended before it");
      continue;
    }
    if (record.kind == RecordKind::kShowDocument) {
      decide(Action::kEnd, i == 0 ? "a show-document first record: the program ends quietly and opens nothing"
                                  : "ends the run: \"ドキュメントを表示します\", then the target is opened");
      continue;
    }
    const TargetLocation at = LocateTarget(record);
    const std::string key = LocationKey(at);
    if (!at.judged || !files.HasRoot(at.root) || unknown.contains(key)) {
      unknown.insert(key);
      decide(Action::kNotJudged, at.root == TargetRoot::kWindowsFolder ? "the target lies below the Windows folder"
                                                                       : "the target's folder is not known");
      continue;
    }
    const std::optional<Bytes>& target = current(at);
    switch (record.kind) {
      case RecordKind::kDelete:
        decide(Action::kApply, target ? "deletes the target" : "the target is missing; nothing to delete");
        state[key].reset();
        continue;
      case RecordKind::kNewFile: {
        if (target) {
          decide(Action::kSkip, "the target exists; a new-file record never overwrites");
          continue;
        }
        if (record.marker_stream) {
          decide(Action::kStop, "the stream is the time-stamp-only marker, so the missing target is opened in place: "
                                "\"ファイルがオープンできません\"");
          continue;
        }
        std::string error;
        const auto rebuilt = RebuildFile(file, record, {}, error);
        if (!rebuilt) {
          decide(Action::kStop, error + ": \"差分情報に問題があります\"");
          continue;
        }
        if (FileCrc(*rebuilt) != record.result_crc) {
          decide(Action::kStop, "the rebuilt file does not have the result CRC: \"CRCが一致しません\"");
          continue;
        }
        decide(Action::kApply, "creates the target");
        state[key] = *rebuilt;
        continue;
      }
      default: break;
    }
    if (!target) {
      decide(Action::kStop, "the target is missing: \"ファイルがオープンできません\"");
      continue;
    }
    const std::uint32_t crc = FileCrc(*target);
    if (crc != record.source_crc) {
      const std::string why = "the target's CRC " + Hex32(crc) + " is not the source CRC " + Hex32(record.source_crc);
      if (record.flags & payload_writer::kOptional) {
        decide(Action::kSkip, why + "; optional, so it passes in skip mode");
      } else {
        decide(Action::kStop, why + ": \"CRCが一致しません\"");
      }
      continue;
    }
    if (record.kind == RecordKind::kTimeStampOnly) {
      decide(Action::kApply, "sets the target's last-write time");
      continue;
    }
    std::string error;
    const auto rebuilt = RebuildFile(file, record, *target, error);
    if (!rebuilt) {
      decide(Action::kStop, error + ": \"差分情報に問題があります\"");
      continue;
    }
    if (FileCrc(*rebuilt) != record.result_crc) {
      decide(Action::kStop, "the rebuilt file does not have the result CRC: \"CRCが一致しません\"");
      continue;
    }
    // The replaced file becomes the backup unless the flags say otherwise.
    if (!(record.flags & payload_writer::kNoBackup)) {
      const TargetLocation backup{at.root, BackupOf(at.relative), true};
      const bool keep_existing = (record.flags & payload_writer::kOptional) && current(backup).has_value();
      if (!keep_existing) state[LocationKey(backup)] = *target;
    }
    decide(Action::kApply, "rebuilds the target from " + std::to_string(target->size()) + " to " +
                               std::to_string(rebuilt->size()) + " bytes");
    state[key] = *rebuilt;
  }
  if (!scan.problem.empty() && !ended) {
    decide(Action::kStop, "the payload is damaged here: \"差分情報に問題があります\"");
  }
  return verdicts;
}

Inspection InspectPayload(ByteView input, InstallFiles* files) {
  Inspection inspection;
  std::string& text = inspection.text;
  text = "file: " + std::to_string(input.size()) + " bytes\n";
  ByteView file = input;
  const bool bare = patch::MagicAt(file, 0);
  if (!bare) {
    if (const auto carried = FindNamedResource(file, kPatchResourceType, kPatchResourceName)) {
      file = *carried;
      text += "the patch program file in its resource PATCHDAT/PATCH: " + std::to_string(file.size()) + " bytes\n";
    }
    const std::size_t unsigned_length = patch::UnsignedLength(file);
    if (unsigned_length < file.size()) {
      text += "signed: a certificate table of " + std::to_string(file.size() - unsigned_length) +
              " bytes from offset " + std::to_string(unsigned_length) + ", where the payload ends\n";
      file = file.first(unsigned_length);
    }
  }
  const std::optional<std::uint32_t> first = bare ? std::optional<std::uint32_t>(0) : FindFirstRecord(file);
  if (!first) {
    text += "no record: no \"Diff\" at or after offset 20000 (\"差分データが確認できません\")\n";
    return inspection;
  }
  text += bare ? "a bare payload: first record at offset 0\n"
               : "a patch program file: first record at offset " + std::to_string(*first) + "\n";
  const PayloadScan scan = ScanPayload(file, *first);
  for (std::size_t i = 0; i < scan.records.size(); ++i) text += Describe(scan.records[i], i + 1, ChainNote(scan.records, i));
  if (scan.unread_tail > 0) {
    text += std::to_string(scan.unread_tail) + " bytes after the show-document record are never read\n";
  }
  // Warnings leave the payload sound: the patch program walks it to its end.
  std::size_t warnings = 0;
  for (const ScannedRecord& record : scan.records) warnings += record.warnings.size();
  inspection.sound = scan.problem.empty();
  text += inspection.sound ? "the payload follows the format: " + std::to_string(scan.records.size()) + " records" +
                      (warnings == 0 ? "" : ", " + std::to_string(warnings) + " warnings") + "\n"
                : "PROBLEM: " + scan.problem + "\n";
  if (files != nullptr) {
    text += "in the install folder:\n";
    const std::vector<Verdict> verdicts = JudgeRecords(file, scan, *files);
    bool stopped = false;
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
      text += "  record " + std::to_string(i + 1) + ": " + ActionName(verdicts[i].action) + ": " + verdicts[i].why + "\n";
      stopped = stopped || verdicts[i].action == Action::kStop || verdicts[i].action == Action::kEnd;
      inspection.run_stops = inspection.run_stops || verdicts[i].action == Action::kStop;
    }
    if (!stopped) text += "  the run ends with \"正常終了\"\n";
  }
  return inspection;
}

}  // namespace patch_maker
