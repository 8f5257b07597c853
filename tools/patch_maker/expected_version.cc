/*
 * Compares the files a dry run leaves with a folder holding the expected version, and writes a
 * report of the differences. GatherPlaces merges the old folder, the expected folder and the names
 * the run knows into one map, so each name is judged once. DifferenceAt then decides whether a
 * name differs, and WhyNot looks through the record verdicts for the reason. A read failure
 * travels up through the shared error string and ends the comparison early.
 */
#include "tools/patch_maker/expected_version.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "patch_program/target_path.h"
#include "platform/calendar.h"
#include "tools/patch_maker/file_time.h"
#include "tools/patch_maker/inspect.h"
#include "tools/patch_maker/record_chains.h"
#include "tools/patch_maker/whole_file.h"
#include "tools/payload_writer/payload_writer.h"
#include "tools/shift_jis/shift_jis.h"

namespace patch_maker {
namespace {

// A file of a folder on disk, and the Windows path it has in the install.
struct DiskFile {
  // The install folder joined with the file's path below the listed folder, so files of the old
  // and the expected folder meet under one name.
  std::string path;  // code page 932
  std::filesystem::path on_disk;
};

// What one name of the install holds at the end of the run, and what the
// expected version holds there.
struct Place {
  std::optional<DiskFile> expected;
  std::optional<DiskFile> old;  // as the install held it, for a name the run never touched
  // Borrowed from the entries of files.Known(), which must stay in place while the map of places
  // is in use. When set, it outranks `old`: the run's own account of the name is then the current
  // one.
  const MemoryFiles::Named* known = nullptr;  // a name the run asked about or changed
};

std::string InstallFolder(const RunPlace& place) {
  const std::size_t backslash = patch::FindLastBackslash(place.module_path);
  return place.module_path.substr(0, backslash == std::string::npos ? 0 : backslash);
}

// Every file below `folder`, as `take` is given it. A name without a
// Shift-JIS form, which no record can name, goes to `unnamed`.
bool ListFiles(const std::filesystem::path& folder, const std::string& install, std::vector<std::string>& unnamed,
               const std::function<void(DiskFile)>& take, std::string& error) {
  std::error_code code;
  // Errors come back in `code` instead of being thrown. If the folder cannot be opened, the loop
  // is skipped and the test after it reports the failure.
  std::filesystem::recursive_directory_iterator it(folder, code);
  for (; !code && it != std::filesystem::recursive_directory_iterator(); it.increment(code)) {
    // Kept apart from `code`, so that an entry whose kind cannot be read is skipped without ending
    // the walk. Folders are skipped here too, but the iterator still goes down into them.
    std::error_code kind_code;
    if (!it->is_regular_file(kind_code)) continue;
    const std::u8string relative = it->path().lexically_relative(folder).generic_u8string();
    std::string utf8(relative.begin(), relative.end());
    // Done while the text is UTF-8, where this byte stands only for a slash. With the install at
    // C:\Game, data/a.bin becomes C:\Game\data\a.bin.
    std::replace(utf8.begin(), utf8.end(), '/', '\\');
    const auto cp932 = shift_jis::Utf8ToCp932(utf8);
    if (!cp932) {
      unnamed.push_back(utf8);
      continue;
    }
    take({install + "\\" + *cp932, it->path()});
  }
  if (code) {
    error = folder.string() + ": " + code.message();
    return false;
  }
  return true;
}

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string BytesText(const FileBytes& bytes) {
  return std::to_string(bytes.size()) + " bytes, CRC " + Hex32(payload_writer::FileCrc(bytes));
}

std::string StampText(int year, int month, int day, int hour, int minute, int second) {
  char text[48];
  // Each field is padded to a fixed width, so DifferenceAt can compare two times as text, to the
  // second.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return text;
}

// The records that work on the name, as the run met them.
std::vector<RecordVerdict> RecordsOf(const std::vector<RecordVerdict>& rows, const PayloadScan& scan,
                                     const std::string& key) {
  std::vector<RecordVerdict> mine;
  for (const RecordVerdict& row : rows) {
    // Row numbers count from 1, so row 3 stands for scan.records[2]. A row beyond the scanned
    // records has no header to match and is left out.
    if (row.number > scan.records.size()) continue;
    const ScannedRecord& record = scan.records[row.number - 1];
    if (record.kind == RecordKind::kShowDocument) continue;
    if (TargetKey(record.header.destination_folder, record.header.target_name) == key) mine.push_back(row);
  }
  return mine;
}

std::string RecordName(const PayloadScan& scan, const RecordVerdict& row) {
  return "record " + std::to_string(row.number) + " (" + patch::format::WordOf(scan.records[row.number - 1].kind) +
         ")";
}

// Why the records of a name did not leave it as the expected version has it.
std::string WhyNot(const std::vector<RecordVerdict>& rows, const PayloadScan& scan, const std::string& key,
                   const Place& place, MemoryFiles& files) {
  const std::vector<RecordVerdict> mine = RecordsOf(rows, scan, key);
  if (mine.empty()) return "no record for it";
  // A record that stopped the run, or that the run never got to or could not judge, explains the
  // difference better than whatever the last record did. So all rows are searched for one first,
  // and the earliest found wins.
  for (const RecordVerdict& row : mine) {
    const std::string name = RecordName(scan, row);
    switch (row.verdict) {
      case Verdict::kStop: return name + " stopped the run";
      case Verdict::kNotReached: return name + " was not reached: the run ended before it";
      case Verdict::kNotJudged: return name + " was not judged: it comes after a record that reaches a folder not given";
      default: break;
    }
  }
  // The last record on a name decides what it holds at the end, so only that one is explained from
  // here on. `mine` is not empty, as that case returned above.
  const RecordVerdict& last = mine.back();
  const std::string name = RecordName(scan, last);
  if (last.verdict == Verdict::kPassOver) {
    std::string why = name + " was passed over (skip mode): its source CRC " +
                      Hex32(scan.records[last.number - 1].header.source_crc) + " is not that of the file there";
    // Adds what the install held before the run, so that its CRC can be set beside the source CRC
    // the record asked for. Left out when the run does not know the name, or when nothing or a
    // folder stood there at first.
    if (place.known && place.known->first && !place.known->first->folder) {
      why += " (the install held " + BytesText(*files.Content(*place.known->first)) + ")";
    }
    return why;
  }
  // The run is read without a test, so a verdict that gets this far must come with one.
  switch (last.run->fate) {
    case RecordFate::kCreated: return name + " made it";
    case RecordFate::kDeleted: return name + " deleted it";
    default: return name + " applied: its new file is not the expected version's";
  }
}

// The last-write time the run's last change of the name set, if any.
std::optional<platform::FileTime> StampedBy(const DryRunResult& run, const std::string& key) {
  std::optional<platform::FileTime> stamped;
  for (const RecordRun& record : run.records) {
    for (const FileChange& change : record.changes) {
      // Later changes overwrite earlier ones, and a change that set no time clears the time before
      // it. A change that removed the name is passed by.
      if (MemoryFiles::Key(change.name) == key && !change.gone) stamped = change.stamped;
    }
  }
  return stamped;
}

// The names where the records left the file that was their target.
std::set<std::string> BackupsOf(const DryRunResult& run) {
  std::set<std::string> backups;
  for (const RecordRun& record : run.records) {
    for (const FileChange& change : record.changes) {
      // A change that carries an earlier name and still stands is a file moved aside. DifferenceAt
      // accepts such a name even though the expected version lacks it.
      if (!change.gone && !change.was.empty()) backups.insert(MemoryFiles::Key(change.name));
    }
  }
  return backups;
}

// What stands at the name at the end of the run: null for nothing.
std::shared_ptr<const FileBytes> EndBytes(const Place& place, MemoryFiles& files, std::string& error) {
  // A name the run knows is answered from memory alone: the file on disk is still the one from
  // before the run. A name with no body, or with a folder in its place, counts as holding no file.
  if (place.known) {
    if (!place.known->body || place.known->body->folder) return nullptr;
    return files.Content(*place.known->body);
  }
  if (!place.old) return nullptr;
  // Null is returned for a failed read as well as for no file, so the caller must look at `error`
  // to tell them apart.
  auto bytes = ReadWholeFile(place.old->on_disk, error);
  return bytes ? std::make_shared<const FileBytes>(std::move(*bytes)) : nullptr;
}

struct Difference {
  std::string text;
  // When false, CompareWithExpected does not call WhyNot for this difference.
  bool needs_reason = true;  // a time a record set is its own reason
};

// The difference at one name, or nothing when it holds what is expected.
std::optional<Difference> DifferenceAt(const DryRunResult& run, const std::string& key, const Place& place,
                                        const std::set<std::string>& backups, MemoryFiles& files, std::string& error) {
  // The error test has to follow at once: a null result from a failed read would otherwise be
  // reported as a missing file.
  const auto now = EndBytes(place, files, error);
  if (!error.empty()) return std::nullopt;
  if (!place.expected) {
    // Nothing expected and nothing there is a match, as with a file the run deleted. Backups are
    // let through whatever their bytes are.
    if (!now || backups.contains(key)) return std::nullopt;
    return Difference{"left, which the expected version does not hold (" + BytesText(*now) + ")"};
  }
  if (!now) return Difference{"missing"};
  auto expected = ReadWholeFile(place.expected->on_disk, error);
  if (!expected) return std::nullopt;
  // The bytes themselves are compared; the sizes and CRCs only go into the message.
  if (*now != *expected) {
    return Difference{"other bytes (" + BytesText(*now) + ") than the expected " + BytesText(*expected)};
  }
  const auto stamped = StampedBy(run, key);
  const auto wanted = LastWriteLocalTime(place.expected->on_disk);
  // Times count only once the bytes agree, and only where a record set one. A file the run left
  // alone, or whose expected time cannot be read, passes on its bytes.
  if (!stamped || !wanted) return std::nullopt;
  const platform::SystemTime set = platform::FileTimeToCalendar(*stamped);
  const std::string set_text = StampText(set.year, set.month, set.day, set.hour, set.minute, set.second);
  const std::string wanted_text =
      StampText(wanted->year, wanted->month, wanted->day, wanted->hour, wanted->minute, wanted->second);
  if (set_text == wanted_text) return std::nullopt;
  return Difference{"its record sets the last-write time " + set_text + ", the expected version's is " + wanted_text,
                    false};
}

// Every name that the install, the run or the expected version holds.
bool GatherPlaces(MemoryFiles& files, const std::string& install, const std::filesystem::path& old_folder,
                  const std::filesystem::path& expected_folder, std::map<std::string, Place>& places,
                  std::vector<std::string>& unnamed, std::string& error) {
  std::vector<std::string> old_unnamed;  // the run could not touch them either: they stay as they are
  if (!ListFiles(old_folder, install, old_unnamed, [&](DiskFile file) {
        places[MemoryFiles::Key(file.path)].old = std::move(file);
      }, error)) {
    return false;
  }
  if (!ListFiles(expected_folder, install, unnamed, [&](DiskFile file) {
        places[MemoryFiles::Key(file.path)].expected = std::move(file);
      }, error)) {
    return false;
  }
  // The closing backslash keeps out folders whose names merely begin alike: C:\Game2\a.bin is not
  // below C:\Game. Names the run knows elsewhere, such as in the Windows folder, are left out by
  // the same test.
  const std::string below = MemoryFiles::Key(install) + "\\";
  for (const auto& [key, named] : files.Known()) {
    if (key.starts_with(below)) places[key].known = &named;
  }
  return true;
}

}  // namespace

VersionComparison CompareWithExpected(const DryRunResult& run, const PayloadScan& scan, MemoryFiles& files,
                                      const RunPlace& run_place, const std::filesystem::path& old_folder,
                                      const std::filesystem::path& expected_folder) {
  VersionComparison comparison;
  const std::string install = InstallFolder(run_place);
  std::map<std::string, Place> places;
  std::vector<std::string> unnamed;
  if (!GatherPlaces(files, install, old_folder, expected_folder, places, unnamed, comparison.error)) return comparison;
  const std::vector<RecordVerdict> rows = VerdictsOf(run, scan);
  const std::set<std::string> backups = BackupsOf(run);
  std::string& text = comparison.text;
  text = "against the expected version in " + expected_folder.string() + ":\n";
  // Each name without a Shift-JIS form counts both as an expected file and as a difference, since
  // it never enters the map of places. One such name is therefore enough to keep `matches` false.
  std::size_t differences = unnamed.size(), expected_files = unnamed.size();
  for (const std::string& name : unnamed) {
    text += "  \"" + name + "\": missing: its name has no Shift-JIS form, so no record can make it\n";
  }
  for (const auto& [key, place] : places) {
    if (place.expected) ++expected_files;
    const auto difference = DifferenceAt(run, key, place, backups, files, comparison.error);
    // `matches` is still false here, and the text may already hold the lines of names compared
    // before the failure.
    if (!comparison.error.empty()) return comparison;
    if (!difference) continue;
    ++differences;
    // At least one of the three is set for each place in the map, so the last choice is reached
    // only when `known` is. The path is used instead of the key so that the name reads as it was
    // written.
    const std::string& path = place.expected ? place.expected->path : place.old ? place.old->path : place.known->name;
    text += "  " + Quoted(path) + ": " + difference->text;
    if (difference->needs_reason) text += ": " + WhyNot(rows, scan, key, place, files);
    text += "\n";
  }
  comparison.matches = differences == 0;
  text += comparison.matches
              ? "  the run ends with the expected version's " + std::to_string(expected_files) + " files\n"
              : "  " + std::to_string(differences) + (differences == 1 ? " difference" : " differences") +
                    ": the run does not end with the expected version\n";
  return comparison;
}

}  // namespace patch_maker
