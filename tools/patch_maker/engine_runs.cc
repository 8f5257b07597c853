/*
 * Turns a record list into runs that can be tried in memory. Chains groups record indices by
 * target, and StartsAnInstall compares neighbouring links of such a chain to find where a run may
 * begin. RecordsPayload copies chosen records end to end and keeps their offsets, which its other
 * methods use to cut the payload or find a record again. TargetPathOf and AddFolders supply the
 * paths and folders a run at a given place works with.
 */
#include "tools/patch_maker/engine_runs.h"

#include <algorithm>
#include <map>

#include "patch_program/target_path.h"
#include "tools/patch_maker/source_files.h"
#include "tools/patch_maker/record_chains.h"

namespace patch_maker {
namespace {

// The folder part of a path; empty when it has none.
std::string FolderOf(std::string_view path) {
  const std::size_t backslash = patch::FindLastBackslash(path);
  return std::string(path.substr(0, backslash == std::string_view::npos ? 0 : backslash));
}

}  // namespace

std::string RecordLine(const ListedRecord& listed) { return "line " + std::to_string(listed.line) + " (" + listed.target + ")"; }

std::string InstallHolding(const ListedRecord& start) {
  switch (start.kind) {
    case RecordKind::kNewFile: return "an install without " + start.target;
    case RecordKind::kDelete: return "an install holding " + start.target;
    default: return "an install holding " + start.old_file + " (the old file of line " + std::to_string(start.line) + ")";
  }
}

std::vector<std::vector<std::size_t>> Chains(const RecordList& list) {
  std::vector<std::vector<std::size_t>> chains;
  // Holds the chains that can still grow. Erasing a key closes its chain to later records, but the
  // chain itself stays in the result.
  std::map<std::string, std::size_t> open;  // chain key -> index in chains
  for (std::size_t i = 0; i < list.records.size(); ++i) {
    const ListedRecord& listed = list.records[i];
    const std::string key = ChainKey(listed);
    switch (ChainStepOf(listed.kind)) {
      case ChainStep::kEnds: open.erase(key); continue;
      case ChainStep::kNone: continue;
      case ChainStep::kOpens: open.erase(key); break;
      case ChainStep::kContinues: break;
    }
    // The size is read before the new chain is added, so it is that chain's index. If records 0 to
    // 3 share a key and open, continue, end and continue, the result is {0, 1} and {3}: the ending
    // record is in no chain, and record 3 starts a new one.
    auto [it, added] = open.try_emplace(key, chains.size());
    if (added) chains.emplace_back();
    chains[it->second].push_back(i);
  }
  return chains;
}

const std::string& LeftBy(const ListedRecord& listed) {
  return listed.kind == RecordKind::kTimeStampOnly ? listed.old_file : listed.new_file;
}

std::optional<bool> StartsAnInstall(const RecordList& list, const std::vector<std::size_t>& chain, std::size_t link,
                                    SourceFiles& files, std::string& error) {
  // Must come first: link - 1 below would wrap around for link 0.
  if (link == 0) return true;
  const ListedRecord& listed = list.records[chain[link]];
  const Bytes* old_file = files.Get(listed.old_file, error);
  const Bytes* left = files.Get(LeftBy(list.records[chain[link - 1]]), error);
  if (old_file == nullptr || left == nullptr) return std::nullopt;
  return files.Crc(*old_file) != files.Crc(*left);
}

RecordsPayload::RecordsPayload(const std::vector<std::size_t>& indices, const EncodedRecords& records) {
  for (std::size_t index : indices) {
    // Taken before the bytes are appended, so it is the record's own offset. Records of 10, 20 and
    // 5 bytes give starts 0, 10 and 30, and Cut(2) is the first 30 bytes.
    starts_.push_back(payload_.size());
    const Bytes record = records.Get(index);
    payload_.insert(payload_.end(), record.begin(), record.end());
  }
}

ByteView RecordsPayload::Cut(std::size_t count) const {
  return ByteView(payload_).first(count < starts_.size() ? starts_[count] : payload_.size());
}

std::size_t RecordsPayload::RecordAt(std::size_t position) const {
  // Finds the first start beyond the position; the record before it is the one wanted. With starts
  // 0, 10 and 30, position 9 gives record 0 and position 10 gives record 1. A position past the
  // end gives the last record.
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), position);
  return after == starts_.begin() ? 0 : static_cast<std::size_t>(after - starts_.begin() - 1);
}

std::optional<std::string> RecordsPayload::TargetPath(std::size_t record, const RunPlace& place) const {
  // The view runs on to the end of the payload, not just of this record, since only the header at
  // its front is read. The record number must be below the number of records laid out.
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

}  // namespace patch_maker
