#pragma once

#include <string>
#include <vector>

#include "tools/patch_maker/payload_maker.h"
#include "tools/patch_maker/record_list.h"

namespace patch_maker {

struct ChainCheck {
  std::string error;                  // empty when every starting point gets through
  std::vector<std::string> warnings;  // boxes a run that gets through would show
};

// Runs every chain of the list through the patch program's engine (a dry
// run over files in memory), once for each version an install may hold when
// the run begins. A chain is the run of patch and time-stamp records for one
// target and folder (a new-file or delete record for the target ends it);
// `records` holds the encoded record of each listed one. Its first link, and
// every link whose old file is not the version the link before leaves, names
// a starting point: an install holding only that version in the link's place.
// The chain is refused when the engine stops on such an install, and when it
// passes over the link that named the starting point (a link before has made
// the version another).
ChainCheck CheckChains(const RecordList& list, const std::vector<Bytes>& records, SourceFiles& files);

// The chains of the list, each as the indices of its links in list order.
std::vector<std::vector<std::size_t>> Chains(const RecordList& list);

}  // namespace patch_maker
