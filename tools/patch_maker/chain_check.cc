#include "tools/patch_maker/chain_check.h"

#include <cstdint>
#include <map>

#include "patch_program/target_path.h"
#include "tools/patch_maker/dry_run.h"

namespace patch_maker {
namespace {

std::string Where(const ListedRecord& listed) { return "line " + std::to_string(listed.line) + " (" + listed.target + "): "; }

}  // namespace

// Patch and time-stamp records grouped by target, in list order, by index.
std::vector<std::vector<std::size_t>> Chains(const RecordList& list) {
  std::vector<std::vector<std::size_t>> chains;
  std::map<std::string, std::size_t> open;  // chain key -> index in chains
  for (std::size_t i = 0; i < list.records.size(); ++i) {
    const ListedRecord& listed = list.records[i];
    const std::string key = ChainKey(listed);
    if (listed.kind == RecordKind::kNewFile || listed.kind == RecordKind::kDelete) {
      open.erase(key);
      continue;
    }
    if (listed.kind != RecordKind::kPatch && listed.kind != RecordKind::kTimeStampOnly) continue;
    auto [it, added] = open.try_emplace(key, chains.size());
    if (added) chains.emplace_back();
    chains[it->second].push_back(i);
  }
  return chains;
}

namespace {

// The file a link leaves in its target's place: its new file, or for a
// time-stamp record its old one.
const std::string& LeftBy(const ListedRecord& listed) {
  return listed.kind == RecordKind::kPatch ? listed.new_file : listed.old_file;
}

// One chain, run by the engine from each of its starting points.
class ChainRun {
 public:
  ChainRun(const RecordList& list, const std::vector<std::size_t>& links, const std::vector<Bytes>& records,
           SourceFiles& files)
      : list_(list), links_(links), files_(files) {
    for (std::size_t index : links) {
      starts_.push_back(payload_.size());
      payload_.insert(payload_.end(), records[index].begin(), records[index].end());
    }
  }

  // Empty when an install holding the old file of link `entry` gets through.
  std::string RunFrom(std::size_t entry, std::vector<std::string>& warnings) {
    const ListedRecord& start = Link(entry);
    std::string error;
    const Bytes* old_file = files_.Get(start.old_file, error);
    if (old_file == nullptr) return Where(start) + error;
    const RunPlace place;
    patch::RecordHeader header;
    patch::PathText target;
    if (patch::ReadRecordHeader(payload_, starts_[entry], header) != patch::HeaderStatus::kRead ||
        !patch::ComposeTargetPath(place.module_path, place.windows_folder, header, target)) {
      return Where(start) + "the record's target path cannot be composed";
    }
    MemorySource source;
    source.AddFolder(place.module_path.substr(0, patch::FindLastBackslash(place.module_path)));
    source.AddFolder(place.windows_folder);
    source.AddFile(target.view(), *old_file);
    MemoryFiles machine(source);
    const DryRunResult run = DryRun(payload_, 0, machine, place);

    const std::string holding = "an install holding " + start.old_file + " (the old file of line " +
                                std::to_string(start.line) + ")";
    std::optional<std::size_t> last_applied;
    for (const RecordRun& record : run.records) {
      const std::size_t link = LinkAt(record.position);
      if (record.fate == RecordFate::kStopped) {
        const std::string box = record.boxes.empty() ? std::string("no box") : BoxText(record.boxes.back());
        if (link == entry) return Where(start) + holding + ": the patch program stops here with " + box;
        return Where(Link(link)) + "the links of this chain cannot follow each other: " + holding +
               " gets here holding " + (last_applied ? LeftBy(Link(*last_applied)) : start.old_file) +
               ", and the patch program stops here with " + box;
      }
      if (link == entry && record.fate == RecordFate::kPassedOver) {
        return Where(start) + "the links of this chain cannot follow each other: an install holding its old file " +
               start.old_file + " never gets here with it: line " +
               std::to_string(last_applied ? Link(*last_applied).line : start.line) + " has made it " +
               (last_applied ? LeftBy(Link(*last_applied)) : start.old_file) + " before";
      }
      if (record.fate == RecordFate::kApplied) last_applied = link;
      for (const ShownBox& box : record.boxes) {
        if (box == finished_) continue;
        warnings.push_back(Where(Link(link)) + holding + ": the patch program shows " + BoxText(box));
      }
    }
    return {};
  }

 private:
  const ListedRecord& Link(std::size_t link) const { return list_.records[links_[link]]; }
  std::size_t LinkAt(std::size_t position) const {
    std::size_t link = 0;
    while (link + 1 < starts_.size() && starts_[link + 1] <= position) ++link;
    return link;
  }

  const RecordList& list_;
  const std::vector<std::size_t>& links_;
  SourceFiles& files_;
  const ShownBox finished_ = CatalogueBox(patch::Box::kFinished);
  Bytes payload_;
  std::vector<std::size_t> starts_;  // where each link's record begins in payload_
};

}  // namespace

ChainCheck CheckChains(const RecordList& list, const std::vector<Bytes>& records, SourceFiles& files) {
  ChainCheck check;
  for (const auto& chain : Chains(list)) {
    ChainRun run(list, chain, records, files);
    for (std::size_t i = 0; i < chain.size(); ++i) {
      std::string error;
      const ListedRecord& link = list.records[chain[i]];
      if (i > 0) {
        const ListedRecord& before = list.records[chain[i - 1]];
        const Bytes* old_file = files.Get(link.old_file, error);
        const Bytes* left = files.Get(LeftBy(before), error);
        if (old_file == nullptr || left == nullptr) {
          check.error = Where(link) + error;
          return check;
        }
        // Not a starting point: the version the link before leaves.
        if (files.Crc(*old_file) == files.Crc(*left)) continue;
      }
      check.error = run.RunFrom(i, check.warnings);
      if (!check.error.empty()) return check;
    }
  }
  return check;
}

}  // namespace patch_maker
