// The chain check of a made payload: every chain of the list, run through
// the patch program's engine from each version an install may hold, gets
// through.
#pragma once

#include <string>
#include <vector>

#include "tools/patch_maker/engine_runs.h"
#include "tools/patch_maker/record_list.h"

namespace patch_maker {

class SourceFiles;

struct ChainCheck {
  std::string error;                  // empty when every starting point gets through
  std::vector<std::string> warnings;  // boxes a run that gets through would show
};

// Runs every chain of the list through the patch program's engine (a dry
// run over files in memory), once for each version an install may hold when
// the run begins. A chain is the run of records for one target that follow
// each other (record_chains.h: a new-file record opens one, a delete record
// ends it); `records` holds the encoded record of each listed one. Its first
// link, and every link whose old file is not the version the link before
// leaves, names a starting point: an install holding only that version in
// the link's place, or none for a new-file record. The chain is refused when
// the engine stops on such an install, and when it passes over the link that
// named the starting point (a link before has made the version another). A
// delete record runs alone over an install that holds its target; the
// engine stopping there refuses the list too.
ChainCheck CheckChains(const RecordList& list, const EncodedRecords& records, SourceFiles& files);

}  // namespace patch_maker
