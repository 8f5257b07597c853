// The resume check of a made payload: an update stopped after any record
// is finished by running the same payload again.
#pragma once

#include <string>
#include <vector>

#include "tools/patch_maker/engine_runs.h"
#include "tools/patch_maker/record_list.h"

namespace patch_maker {

class SourceFiles;

// Whether an update stopped after any record (killed, a power cut, a file
// held past the wait) leaves an install from which the same payload, run
// again, finishes it: the run again must end with the files that a run never
// stopped leaves. The patch program's engine decides it, over files in
// memory, for every version an install may hold.
//
// The order that passes: every record optional, so that a run again passes
// over the files already new, except the main executable's last record,
// which comes after every other record that changes a file. An install
// already up to date then still stops at that record with "CRCが一致しません".
//
// Records that work on the same files (one target and folder, and every
// target that shares its backup name) form a group; records of different
// groups change nothing of each other's, so each group is run alone: from
// each of its starting points (engine_runs.h; an install without its files
// where it opens with a new-file or delete record), stopped after each of its
// records, and run again. A run again that stops before the payload's last
// record that changes a file leaves every record after it undone, whatever
// its group; that is the one rule that concerns the whole payload. A show-
// document record ends every run, so records after it are never reached.
struct ResumeCheck {
  // One per record after which a stopped run cannot be finished, naming it
  // and saying why; past ten, one more that names the rest by their lines.
  std::vector<std::string> warnings;
  // The order to give the list instead; empty when there are no warnings.
  std::string suggestion;
};

// `records` holds the encoded record of each listed one. A starting point
// from which a run never stopped does not finish is left to the chain check.
ResumeCheck CheckResume(const RecordList& list, const EncodedRecords& records, SourceFiles& files);

}  // namespace patch_maker
