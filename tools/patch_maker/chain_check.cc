/*
 * Tries a record list out by letting the patch program's own engine run over installs that exist
 * only in memory. CheckChains sorts the records into chains and lays each chain out as one
 * payload. It then runs that payload once for every link whose old file an install may hold at the
 * start. Records that create or delete a file are run alone afterwards. The first error ends the
 * whole check, while warnings from the runs before it stay in the result.
 */
#include "tools/patch_maker/chain_check.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "patch_program/target_path.h"

namespace patch_maker {
namespace {

std::string Where(const ListedRecord& listed) { return "line " + std::to_string(listed.line) + " (" + listed.target + "): "; }

// The folder part of a path; empty when it has none.
std::string FolderOf(std::string_view path) {
  // Gives `C:\app` for `C:\app\a.dat`, without the closing backslash.
  const std::size_t backslash = patch::FindLastBackslash(path);
  return std::string(path.substr(0, backslash == std::string_view::npos ? 0 : backslash));
}

// One chain, or one record that stands alone, run by the engine from each of
// its starting points.
class ChainRun {
 public:
  // Keeps references to the list, the links and the files, so all three must outlive the object.
  // The payload is laid out once here and shared by the runs from every entry.
  ChainRun(const RecordList& list, const std::vector<std::size_t>& links, const EncodedRecords& records,
           SourceFiles& files)
      : list_(list), links_(links), files_(files), payload_(links, records) {}

  // Empty when an install holding the old file of link `entry` gets through;
  // for a new-file record, an install without its target; for a delete
  // record, one that holds it.
  std::string RunFrom(std::size_t entry, std::vector<std::string>& warnings) {
    const ListedRecord& start = Link(entry);
    const RunPlace place;
    // Without a target path the engine stops before it looks for a file.
    const auto target = payload_.TargetPath(entry, place);
    // Made anew for each run, so nothing one starting point leaves behind reaches the next.
    MemorySource source;
    AddFolders(source, place, target ? std::vector{*target} : std::vector<std::string>{});
    std::string holding;
    if (start.kind == RecordKind::kNewFile) {
      holding = "an install without " + start.target;
    } else if (start.kind == RecordKind::kDelete) {
      holding = "an install holding " + start.target;
      if (target) source.AddFile(*target, {});
    } else {
      std::string error;
      const Bytes* old_file = files_.Get(start.old_file, error);
      if (old_file == nullptr) return Where(start) + error;
      if (target) source.AddFile(*target, *old_file);
      holding = "an install holding " + start.old_file + " (the old file of line " + std::to_string(start.line) + ")";
    }
    MemoryFiles machine(source);
    // The run begins at the first record even when `entry` is a later link, because a real install
    // also meets the earlier links first and they must leave its file alone.
    const DryRunResult run = DryRun(payload_.bytes(), 0, machine, place);

    // The link that last changed the file, needed to say which version the install holds by now;
    // while it is empty, that is still the starting file.
    std::optional<std::size_t> last_applied;
    for (const RecordRun& record : run.records) {
      const std::size_t link = payload_.RecordAt(record.position);
      if (record.fate == RecordFate::kStopped) {
        const std::string box = record.boxes.empty() ? std::string("no box") : BoxText(record.boxes.back());
        // A stop at the entry itself is that record's own fault; a stop at any other link means
        // the order of the links does not work, so the message names both.
        if (link == entry) return Where(start) + holding + ": the patch program stops here with " + box;
        return Where(Link(link)) + "the links of this chain cannot follow each other: " + holding +
               " gets here holding " + (last_applied ? LeftBy(Link(*last_applied)) : start.old_file) +
               ", and the patch program stops here with " + box;
      }
      // Other links may be passed over, since their old file is not what this install holds. With
      // links 1 to 2, 2 to 3 and 1 to 4, the third starts an install holding 1, but the first two
      // have made it 3 by then, so the third is passed over and the chain refused.
      if (link == entry && record.fate == RecordFate::kPassedOver) {
        return Where(start) + "the links of this chain cannot follow each other: an install holding its old file " +
               start.old_file + " never gets here with it: line " +
               std::to_string(last_applied ? Link(*last_applied).line : start.line) + " has made it " +
               (last_applied ? LeftBy(Link(*last_applied)) : start.old_file) + " before";
      }
      if (record.fate == RecordFate::kApplied) last_applied = link;
      for (const ShownBox& box : record.boxes) {
        // The closing box belongs to a good run; any other box is reported as a warning.
        if (box == finished_) continue;
        warnings.push_back(Where(Link(link)) + holding + ": the patch program shows " + BoxText(box));
      }
    }
    return {};
  }

 private:
  // `link` counts within the chain, and links_ turns it into an index in the whole list.
  const ListedRecord& Link(std::size_t link) const { return list_.records[links_[link]]; }

  const RecordList& list_;
  const std::vector<std::size_t>& links_;
  SourceFiles& files_;
  const ShownBox finished_ = CatalogueBox(patch::Box::kFinished);
  RecordsPayload payload_;
};

}  // namespace

// Chains come out in the order of their first links. Patch A, patch B, delete A, patch A gives
// {0}, {1} and {3}.
std::vector<std::vector<std::size_t>> Chains(const RecordList& list) {
  std::vector<std::vector<std::size_t>> chains;
  std::map<std::string, std::size_t> open;  // chain key -> index in chains
  for (std::size_t i = 0; i < list.records.size(); ++i) {
    const ListedRecord& listed = list.records[i];
    const std::string key = ChainKey(listed);
    if (listed.kind == RecordKind::kNewFile || listed.kind == RecordKind::kDelete) {
      // Only the key is forgotten: the finished chain stays in the result, and the next patch for
      // this target opens a new one.
      open.erase(key);
      continue;
    }
    if (listed.kind != RecordKind::kPatch && listed.kind != RecordKind::kTimeStampOnly) continue;
    // The size passed in is the index a new chain will get, so emplace_back has to follow before
    // anything else is added.
    auto [it, added] = open.try_emplace(key, chains.size());
    if (added) chains.emplace_back();
    chains[it->second].push_back(i);
  }
  return chains;
}

const std::string& LeftBy(const ListedRecord& listed) {
  return listed.kind == RecordKind::kPatch ? listed.new_file : listed.old_file;
}

// The first link is answered without reading a file. Later ones are compared by the CRC of the
// contents, so two differently named files with the same bytes do not make a new starting point.
std::optional<bool> StartsAnInstall(const RecordList& list, const std::vector<std::size_t>& chain, std::size_t link,
                                    SourceFiles& files, std::string& error) {
  if (link == 0) return true;
  const ListedRecord& listed = list.records[chain[link]];
  const Bytes* old_file = files.Get(listed.old_file, error);
  const Bytes* left = files.Get(LeftBy(list.records[chain[link - 1]]), error);
  if (old_file == nullptr || left == nullptr) return std::nullopt;
  return files.Crc(*old_file) != files.Crc(*left);
}

RecordsPayload::RecordsPayload(const std::vector<std::size_t>& indices, const EncodedRecords& records) {
  for (std::size_t index : indices) {
    // Taken before the bytes are added, so the starts rise from 0, as the binary search in
    // RecordAt needs. Records of 100, 40 and 60 bytes give 0, 100 and 140.
    starts_.push_back(payload_.size());
    const Bytes record = records.Get(index);
    payload_.insert(payload_.end(), record.begin(), record.end());
  }
}

ByteView RecordsPayload::Cut(std::size_t count) const {
  return ByteView(payload_).first(count < starts_.size() ? starts_[count] : payload_.size());
}

// Finds the first start beyond `position` and steps back one. With starts 0, 100 and 140, both 100
// and 120 give record 1.
std::size_t RecordsPayload::RecordAt(std::size_t position) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), position);
  return after == starts_.begin() ? 0 : static_cast<std::size_t>(after - starts_.begin() - 1);
}

std::optional<std::string> RecordsPayload::TargetPath(std::size_t record, const RunPlace& place) const {
  // The view runs on to the payload's end, since only the header at its front is read. `record`
  // must be below the number of records.
  return TargetPathOf(ByteView(payload_).subspan(starts_[record]), place);
}

std::optional<std::string> TargetPathOf(ByteView record, const RunPlace& place) {
  patch::RecordHeader header;
  patch::PathText target;
  if (patch::ReadRecordHeader(record, 0, header) != patch::HeaderStatus::kRead ||
      !patch::ComposeTargetPath(place.module_path, place.windows_folder, header, target)) {
    return std::nullopt;
  }
  return std::string(target.view());
}

void AddFolders(MemorySource& source, const RunPlace& place, const std::vector<std::string>& paths) {
  source.AddFolder(FolderOf(place.module_path));
  source.AddFolder(place.windows_folder);
  for (const std::string& path : paths) source.AddFolder(FolderOf(path));
}

ChainCheck CheckChains(const RecordList& list, const EncodedRecords& records, SourceFiles& files) {
  ChainCheck check;
  for (const auto& chain : Chains(list)) {
    // One run object serves the whole chain, so its records are encoded into a payload only once.
    ChainRun run(list, chain, records, files);
    for (std::size_t i = 0; i < chain.size(); ++i) {
      std::string error;
      const auto starts = StartsAnInstall(list, chain, i, files, error);
      if (!starts) {
        check.error = Where(list.records[chain[i]]) + error;
        return check;
      }
      // This link continues from what the link before leaves, so the run from an earlier start
      // already covers it.
      if (!*starts) continue;
      check.error = run.RunFrom(i, check.warnings);
      if (!check.error.empty()) return check;
    }
    // Released only between chains, because the links of one chain ask for the same files again.
    files.Release();
  }
  for (std::size_t i = 0; i < list.records.size(); ++i) {
    const RecordKind kind = list.records[i].kind;
    if (kind != RecordKind::kNewFile && kind != RecordKind::kDelete) continue;
    // ChainRun keeps a reference to this vector, so it needs a name that outlives the call below.
    const std::vector<std::size_t> alone{i};
    check.error = ChainRun(list, alone, records, files).RunFrom(0, check.warnings);
    if (!check.error.empty()) return check;
  }
  return check;
}

}  // namespace patch_maker
