#include "tools/patch_maker/chain_check.h"

#include <optional>

#include "tools/patch_maker/dry_run.h"
#include "tools/patch_maker/source_files.h"

namespace patch_maker {
namespace {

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
    // Without a target path the engine stops before it looks for a file.
    const auto target = payload_.TargetPath(entry, place_);
    MemorySource source;
    AddFolders(source, place_, target ? std::vector{*target} : std::vector<std::string>{});
    if (start.kind == RecordKind::kDelete) {
      if (target) source.AddFile(*target, {});
    } else if (start.kind != RecordKind::kNewFile) {
      std::string error;
      const Bytes* old_file = files_.Get(start.old_file, error);
      if (old_file == nullptr) return RecordLine(start) + ": " + error;
      if (target) source.AddFile(*target, *old_file);
    }
    MemoryFiles machine(source);
    return Judge(entry, DryRun(payload_.bytes(), 0, machine, place_), warnings);
  }

 private:
  // The run's first stop, or its passing over the link that named its
  // starting point, refuses the chain; every other box is a warning.
  std::string Judge(std::size_t entry, const DryRunResult& run, std::vector<std::string>& warnings) const {
    const ListedRecord& start = Link(entry);
    const std::string holding = InstallHolding(start);
    std::optional<std::size_t> last_applied;
    auto held = [&]() -> const std::string& { return last_applied ? LeftBy(Link(*last_applied)) : start.old_file; };
    for (const RecordRun& record : run.records) {
      const std::size_t link = payload_.RecordAt(record.position);
      if (record.fate == RecordFate::kStopped) {
        const std::string box = record.boxes.empty() ? std::string("no box") : BoxText(record.boxes.back());
        if (link == entry) return RecordLine(start) + ": " + holding + ": the patch program stops here with " + box;
        return RecordLine(Link(link)) + ": the links of this chain cannot follow each other: " + holding +
               " gets here holding " + held() + ", and the patch program stops here with " + box;
      }
      if (link == entry && record.fate == RecordFate::kPassedOver) {
        return RecordLine(start) + ": the links of this chain cannot follow each other: an install holding its old file " +
               start.old_file + " never gets here with it: line " +
               std::to_string(last_applied ? Link(*last_applied).line : start.line) + " has made it " + held() +
               " before";
      }
      if (record.fate == RecordFate::kApplied || record.fate == RecordFate::kCreated) last_applied = link;
      for (const ShownBox& box : record.boxes) {
        if (box == finished_) continue;
        warnings.push_back(RecordLine(Link(link)) + ": " + holding + ": the patch program shows " + BoxText(box));
      }
    }
    return {};
  }

  // `link` counts within the chain, and links_ turns it into an index in the whole list.
  const ListedRecord& Link(std::size_t link) const { return list_.records[links_[link]]; }

  const RecordList& list_;
  const std::vector<std::size_t>& links_;
  SourceFiles& files_;
  const RunPlace place_;
  const ShownBox finished_ = CatalogueBox(patch::Box::kFinished);
  RecordsPayload payload_;
};

}  // namespace

ChainCheck CheckChains(const RecordList& list, const EncodedRecords& records, SourceFiles& files) {
  ChainCheck check;
  for (const auto& chain : Chains(list)) {
    ChainRun run(list, chain, records, files);
    for (std::size_t i = 0; i < chain.size(); ++i) {
      std::string error;
      const auto starts = StartsAnInstall(list, chain, i, files, error);
      if (!starts) {
        check.error = RecordLine(list.records[chain[i]]) + ": " + error;
        return check;
      }
      if (!*starts) continue;
      check.error = run.RunFrom(i, check.warnings);
      if (!check.error.empty()) return check;
    }
    files.Release();
  }
  for (std::size_t i = 0; i < list.records.size(); ++i) {
    if (list.records[i].kind != RecordKind::kDelete) continue;
    const std::vector<std::size_t> alone{i};
    check.error = ChainRun(list, alone, records, files).RunFrom(0, check.warnings);
    if (!check.error.empty()) return check;
  }
  return check;
}

}  // namespace patch_maker
