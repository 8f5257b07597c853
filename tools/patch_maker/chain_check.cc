#include "tools/patch_maker/chain_check.h"

#include <cstdint>
#include <map>
#include <vector>

namespace patch_maker {
namespace {

struct Link {
  const ListedRecord* listed = nullptr;
  std::uint32_t source = 0;
  std::uint32_t result = 0;
  const std::string* result_file = nullptr;  // the file the link leaves behind
};

std::string Where(const ListedRecord& listed) {
  return "line " + std::to_string(listed.line) + " (" + listed.target + "): the links of this chain cannot follow each other: ";
}

// Patch and time-stamp records grouped by target, in list order.
std::vector<std::vector<const ListedRecord*>> Chains(const RecordList& list) {
  std::vector<std::vector<const ListedRecord*>> chains;
  std::map<std::string, std::size_t> open;  // chain key -> index in chains
  for (const ListedRecord& listed : list.records) {
    const std::string key = ChainKey(listed);
    if (listed.kind == ListedKind::kNewFile || listed.kind == ListedKind::kDelete) {
      open.erase(key);
      continue;
    }
    if (listed.kind != ListedKind::kPatch && listed.kind != ListedKind::kTimeStamp) continue;
    auto [it, added] = open.try_emplace(key, chains.size());
    if (added) chains.emplace_back();
    chains[it->second].push_back(&listed);
  }
  return chains;
}

bool ReadLink(const ListedRecord& listed, SourceFiles& files, Link& link, std::string& error) {
  const Bytes* old_file = files.Get(listed.old_file, error);
  if (old_file == nullptr) return false;
  link.listed = &listed;
  link.source = files.Crc(*old_file);
  link.result = link.source;
  link.result_file = &listed.old_file;
  if (listed.kind == ListedKind::kPatch) {
    const Bytes* new_file = files.Get(listed.new_file, error);
    if (new_file == nullptr) return false;
    link.result = files.Crc(*new_file);
    link.result_file = &listed.new_file;
  }
  return true;
}

// Walks the chain as the patch program would for an install that holds the
// old file of link `entry`.
std::string WalkFrom(const std::vector<Link>& links, std::size_t entry) {
  const ListedRecord& start = *links[entry].listed;
  std::uint32_t held = links[entry].source;
  const std::string* held_file = &start.old_file;
  const ListedRecord* changed_by = nullptr;
  for (std::size_t i = 0; i < links.size(); ++i) {
    const Link& link = links[i];
    if (i == entry && held != link.source) {
      return Where(start) + "an install holding its old file " + start.old_file + " never gets here with it: line " +
             std::to_string(changed_by->line) + " has made it " + *held_file + " before";
    }
    if (held == link.source) {
      held = link.result;
      held_file = link.result_file;
      changed_by = link.listed;
    } else if (!(link.listed->flags & payload_writer::kOptional)) {
      return Where(*link.listed) + "an install holding " + start.old_file + " (the old file of line " +
             std::to_string(start.line) + ") gets here holding " + *held_file + ", not the old file " +
             link.listed->old_file + ", and the record is not optional: the run would stop here";
    }
  }
  return {};
}

}  // namespace

std::string CheckChains(const RecordList& list, SourceFiles& files) {
  for (const auto& chain : Chains(list)) {
    std::vector<Link> links(chain.size());
    for (std::size_t i = 0; i < chain.size(); ++i) {
      std::string error;
      if (!ReadLink(*chain[i], files, links[i], error)) {
        return "line " + std::to_string(chain[i]->line) + " (" + chain[i]->target + "): " + error;
      }
    }
    for (std::size_t i = 0; i < links.size(); ++i) {
      const bool starting_point = i == 0 || links[i].source != links[i - 1].result;
      if (!starting_point) continue;
      if (std::string problem = WalkFrom(links, i); !problem.empty()) return problem;
    }
  }
  return {};
}

}  // namespace patch_maker
