#include "tools/patch_maker/resume_check.h"

#include <map>
#include <optional>
#include <set>

#include "patch_program/crc32.h"
#include "patch_program/run_rules.h"
#include "tools/patch_maker/dry_run.h"
#include "tools/patch_maker/source_files.h"
#include "tools/patch_maker/record_chains.h"

namespace patch_maker {
namespace {

// Warnings given whole; further records are only named.
constexpr std::size_t kWarningsInFull = 10;

// The key of the files a record works on (record_chains.h).
std::optional<std::string> GroupKey(const Bytes& record) {
  patch::RecordHeader header;
  if (patch::ReadRecordHeader(record, 0, header) != patch::HeaderStatus::kRead) return std::nullopt;
  return SharedFilesKey(header.destination_folder, header.target_name);
}

// What stands at a path, as two runs are compared.
struct Held {
  bool there = false;
  bool folder = false;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::uint64_t last_write = 0;
  friend bool operator==(const Held&, const Held&) = default;
};

Held HeldAt(MemoryFiles& machine, const std::string& path) {
  const auto body = machine.At(path);
  if (!body) return {};
  return {true, body->folder, body->size, body->folder ? 0 : patch::Crc32(*machine.Content(*body)), body->last_write.ticks};
}

Held HeldIn(FileSource& source, const std::string& path) {
  const auto entry = source.Look(path);
  if (!entry) return {};
  return {true, entry->folder, entry->bytes.size(), entry->folder ? 0 : patch::Crc32(entry->bytes),
          entry->last_write.ticks};
}

// What a run left at every path it knows, by MemoryFiles::Key: the name and
// what stands there.
using LeftFiles = std::map<std::string, std::pair<std::string, Held>>;

LeftFiles FilesLeft(MemoryFiles& machine) {
  LeftFiles left;
  for (const auto& [key, named] : machine.Known()) left[key] = {named.name, HeldAt(machine, named.name)};
  return left;
}

// The first path where a run's files differ from `expected`; a path that the
// run behind `expected` never knew stands as the source gives it.
std::optional<std::string> FirstDifference(const LeftFiles& expected, MemoryFiles& machine, FileSource& source) {
  std::map<std::string, std::string> names;  // key -> name
  for (const auto& [key, left] : expected) names[key] = left.first;
  for (const auto& [key, named] : machine.Known()) names.try_emplace(key, named.name);
  for (const auto& [key, name] : names) {
    const auto known = expected.find(key);
    const Held wanted = known != expected.end() ? known->second.second : HeldIn(source, name);
    if (HeldAt(machine, name) != wanted) return name;
  }
  return std::nullopt;
}

// What an install holds in a group's place before the run: for each chain
// of the group a version of its target (nothing for a group that opens with
// a new-file or delete record). `link` names the starting point.
struct Start {
  std::vector<std::pair<std::string, const ListedRecord*>> held;  // path, the link whose old file it holds
  const ListedRecord* link = nullptr;
};

class GroupRun {
 public:
  GroupRun(const RecordList& list, const std::vector<std::size_t>& group, const EncodedRecords& records,
           std::size_t last_changing, SourceFiles& files)
      : list_(list), group_(group), payload_(group, records), last_changing_(last_changing), files_(files) {
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (auto path = payload_.TargetPath(i, place_)) paths_.push_back(*path);
    }
  }

  // Runs the group from `start` stopped after each record and run again;
  // a warning for each record after which the run again goes wrong.
  void Check(const Start& start, std::map<std::size_t, std::string>& warnings) {
    MemorySource source;
    if (!Install(start, source)) return;  // the chain check has told already
    const std::string holding =
        start.link ? InstallHolding(*start.link) : "an install without " + list_.records[group_.front()].target;
    MemoryFiles never_stopped(source);
    if (DryRun(payload_.bytes(), 0, never_stopped, place_).outcome != patch::RunOutcome::kFinished) return;
    const LeftFiles expected = FilesLeft(never_stopped);

    for (std::size_t done = 1; done <= group_.size(); ++done) {
      const std::size_t index = group_[done - 1];
      if (warnings.contains(index)) continue;
      // Stopped after the last record is never stopped: that run's files
      // are run again themselves.
      std::optional<MemoryFiles> stopped;
      MemoryFiles* machine = &never_stopped;
      if (done < group_.size()) {
        machine = &stopped.emplace(source);
        DryRun(payload_.Cut(done), 0, *machine, place_);
      }
      std::string wrong = RunAgain(index, *machine, expected, source);
      if (wrong.empty()) continue;
      warnings[index] = RecordLine(list_.records[index]) + ": an update stopped after this record cannot be finished: " +
                        holding + ", run again, " + wrong;
    }
  }

 private:
  // The install's folders and the file each chain's link finds; false when
  // a file cannot be read.
  bool Install(const Start& start, MemorySource& source) {
    AddFolders(source, place_, paths_);
    for (const auto& [path, link] : start.held) {
      if (link->kind == RecordKind::kNewFile) continue;  // it finds no file
      std::string error;
      const Bytes* old_file = files_.Get(link->old_file, error);
      if (old_file == nullptr) return false;
      source.AddFile(path, *old_file);
    }
    return true;
  }

  // What goes wrong when the payload runs again over `machine`, stopped
  // after record `index`; empty when the run again finishes the update.
  std::string RunAgain(std::size_t index, MemoryFiles& machine, const LeftFiles& expected, FileSource& source) {
    const DryRunResult again = DryRun(payload_.bytes(), 0, machine, place_);
    if (again.outcome == patch::RunOutcome::kStopped && !again.records.empty()) {
      const RecordRun& stop = again.records.back();
      const std::size_t at = group_[payload_.RecordAt(stop.position)];
      // Before the last record that changes a file, a stop leaves the
      // records after it undone; after it, none is left.
      if (at != last_changing_ && index != last_changing_) {
        return "stops at " + RecordLine(list_.records[at]) + " with " +
               (stop.boxes.empty() ? std::string("no box") : BoxText(stop.boxes.back())) +
               ", and no record after it is reached";
      }
    }
    if (auto path = FirstDifference(expected, machine, source)) {
      return "ends with " + Quoted(*path) + " other than a run never stopped leaves it";
    }
    return {};
  }

  const RecordList& list_;
  const std::vector<std::size_t>& group_;
  const RunPlace place_;
  RecordsPayload payload_;
  std::size_t last_changing_;
  SourceFiles& files_;
  std::vector<std::string> paths_;
};

// The order that lets a run again finish: which records to make optional,
// and which to move behind every other.
std::string Suggestion(const RecordList& list, const std::map<std::size_t, std::string>& warnings,
                       std::size_t last_changing) {
  std::string suggestion =
      "to let a run again finish a stopped update, make every record optional (a run again passes over the files "
      "already new) except the main executable's last record, and put that one after every other record that "
      "changes a file";
  auto required = [&](std::size_t index) { return patch::RequiresItsSource(FlagsByte(list.records[index])); };
  std::optional<std::size_t> last_required;
  for (std::size_t i = 0; i <= last_changing; ++i) {
    if (required(i)) last_required = i;
  }
  std::string optional;
  std::size_t count = 0;
  for (const auto& [index, warning] : warnings) {
    if (!required(index) || index == last_required) continue;
    optional += (optional.empty() ? "" : ", ") + RecordLine(list.records[index]);
    ++count;
  }
  if (count > kWarningsInFull) optional = "the " + std::to_string(count) + " required records named above";
  std::string here;
  if (!optional.empty()) here = "make " + optional + " optional";
  if (last_required && *last_required != last_changing && warnings.contains(*last_required)) {
    here += (here.empty() ? "" : "; ") + std::string("move ") + RecordLine(list.records[*last_required]) + " behind " +
            RecordLine(list.records[last_changing]);
  }
  return here.empty() ? suggestion : suggestion + " (here: " + here + ")";
}

// The records up to `reached`, grouped by the files they work on.
std::vector<std::vector<std::size_t>> Groups(const EncodedRecords& records, std::size_t reached,
                                             std::map<std::string, std::size_t>& group_of) {
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < reached; ++i) {
    const auto key = GroupKey(records.Get(i));
    auto [it, added] = group_of.try_emplace(key.value_or("#" + std::to_string(i)), groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  return groups;
}

// The chains of a group, with the links that name a starting point.
struct GroupChain {
  std::string path;
  std::vector<const ListedRecord*> starts;  // the first link first
};

// Each starting point of each group's chains, with the other chains'
// targets at their first versions.
std::map<std::size_t, std::vector<Start>> GroupStarts(const RecordList& list, const EncodedRecords& records,
                                                      SourceFiles& files, std::size_t reached,
                                                      const std::map<std::string, std::size_t>& group_of) {
  const RunPlace place;
  std::map<std::size_t, std::vector<GroupChain>> chains;
  for (const auto& chain : Chains(list)) {
    if (chain.front() >= reached) continue;
    const Bytes first = records.Get(chain.front());
    const auto key = GroupKey(first);
    const auto path = TargetPathOf(first, place);
    if (!key || !path) continue;
    GroupChain& group_chain = chains[group_of.at(*key)].emplace_back(GroupChain{*path, {}});
    for (std::size_t link = 0; link < chain.size() && chain[link] < reached; ++link) {
      std::string error;
      if (StartsAnInstall(list, chain, link, files, error).value_or(false)) {
        group_chain.starts.push_back(&list.records[chain[link]]);
      }
    }
    files.Release();
  }
  std::map<std::size_t, std::vector<Start>> starts;
  for (const auto& [group, group_chains] : chains) {
    for (const GroupChain& chain : group_chains) {
      for (const ListedRecord* link : chain.starts) {
        Start start{{{chain.path, link}}, link};
        std::set<std::string> taken{MemoryFiles::Key(chain.path)};
        for (const GroupChain& other : group_chains) {
          if (other.starts.empty() || !taken.insert(MemoryFiles::Key(other.path)).second) continue;
          start.held.emplace_back(other.path, other.starts.front());
        }
        starts[group].push_back(std::move(start));
      }
    }
  }
  return starts;
}

// A list of an older order may have a warning for nearly every record:
// the first few say why, the rest are named by their lines.
std::vector<std::string> WarningsInFull(const RecordList& list, std::map<std::size_t, std::string>& warnings) {
  std::vector<std::string> given;
  std::string more;
  for (auto& [index, warning] : warnings) {
    if (given.size() < kWarningsInFull) {
      given.push_back(std::move(warning));
    } else {
      more += (more.empty() ? "" : ", ") + std::to_string(list.records[index].line);
    }
  }
  if (!more.empty()) {
    given.push_back("an update stopped after any of these records cannot be finished either: lines " + more);
  }
  return given;
}

}  // namespace

ResumeCheck CheckResume(const RecordList& list, const EncodedRecords& records, SourceFiles& files) {
  ResumeCheck check;
  // Nothing after a record that ends the run is ever reached.
  std::size_t reached = 0;
  while (reached < list.records.size() && !patch::EndsTheRun(FlagsByte(list.records[reached]))) ++reached;
  if (reached == 0) return check;
  const std::size_t last_changing = reached - 1;

  std::map<std::string, std::size_t> group_of;  // by GroupKey
  const std::vector<std::vector<std::size_t>> groups = Groups(records, reached, group_of);
  std::map<std::size_t, std::vector<Start>> starts = GroupStarts(list, records, files, reached, group_of);
  std::map<std::size_t, std::string> warnings;  // by the record they name
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const RecordKind first = list.records[groups[g].front()].kind;
    if (first == RecordKind::kNewFile || first == RecordKind::kDelete) starts[g].insert(starts[g].begin(), Start{});
    GroupRun run(list, groups[g], records, last_changing, files);
    for (const Start& start : starts[g]) run.Check(start, warnings);
    files.Release();
  }
  check.warnings = WarningsInFull(list, warnings);
  if (!warnings.empty()) check.suggestion = Suggestion(list, warnings, last_changing);
  return check;
}

}  // namespace patch_maker
