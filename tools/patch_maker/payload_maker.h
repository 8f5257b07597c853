// Makes a whole payload from a record list: each record made, proved and put into its sink, then the chains checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/patch_maker/delta_search.h"
#include "tools/patch_maker/make_progress.h"
#include "tools/patch_maker/payload_sink.h"
#include "tools/patch_maker/record_list.h"
#include "tools/patch_maker/source_files.h"

namespace patch_maker {

struct MakeOptions {
  DeltaOptions search;
  // Records made at once, each on a thread of its own; the payload is the
  // same for any number.
  unsigned jobs = 1;
};

struct MadePayload {
  Bytes payload;                      // made into memory: the payload, empty when refused
  std::uint64_t size = 0;             // the payload's bytes
  std::vector<std::string> report;    // one line per record
  std::vector<std::string> warnings;  // what looks wrong but is made all the same
  std::string error;                  // why it was refused
};

// Makes every record of the list, `options.jobs` at a time, and puts it into
// `sink` in the list's order as soon as it and every one before it are made
// and proved, keeping a record's files only while it makes and checks that
// record; warnings and the refusal come in the list's order too. Each record is walked as the patch program walks it and
// rebuilt in memory from its old file, and must give the new file (as
// CheckPayload does); once the last link of a chain is made, the chain runs
// through the patch program's engine from each version an install may hold
// (chain_check.h), and a list on which the engine would stop is refused; at
// the end, what the sink holds is read back. On refusal the sink holds part
// of the payload: it is for the caller to throw away.
MadePayload MakePayload(const RecordList& list, SourceFiles& files, PayloadSink& sink, const MakeOptions& options = {},
                        MakeProgress* progress = nullptr);
// The same, into memory: the payload is in the result.
MadePayload MakePayload(const RecordList& list, SourceFiles& files, const MakeOptions& options = {},
                        MakeProgress* progress = nullptr);


}  // namespace patch_maker
