// inspect: the listing of a payload or of the file that carries it, and
// with an install place the patch program engine's dry run there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/patch_maker/dry_run.h"
#include "tools/patch_maker/read_only_file.h"
#include "tools/patch_maker/payload_scan.h"

namespace patch_maker {

// The install folder (and the Windows folder) the patch program would run
// in, for a dry run of its engine there.
struct InstallPlace {
  FileSource& source;
  RunPlace place;
  // Whether the source has been asked about a place it cannot tell.
  std::function<bool()> reached_unknown;
};

// A record's part in the dry run.
enum class Verdict {
  kApply,       // applied (a delete with nothing to delete too)
  kPassOver,    // read through in skip mode
  kStop,        // the run stops at this record with a message
  kEnd,         // a show-document record ends the run
  kNotReached,  // behind the record that stopped or ended the run
  kNotJudged,   // from the first record that reaches a folder not given
};
const char* VerdictName(Verdict verdict);

struct RecordVerdict {
  Verdict verdict;
  const RecordRun* run;  // null when not reached
  std::size_t number;    // from 1, in the scan's order
};

// The dry run's records against the scanned ones: one row per scanned
// record, and one more for a record the scan stopped at that the run read.
std::vector<RecordVerdict> VerdictsOf(const DryRunResult& run, const PayloadScan& scan);

// The resource in which a front end or a patch module carries the patch
// program file.
inline constexpr std::string_view kPatchResourceType = "PATCHDAT";
inline constexpr std::string_view kPatchResourceName = "PATCH";

// How inspect holds what it reads.
struct InspectHolding {
  // Lets go of the pages of a part of the inspected file that has been read
  // (they are read again when next used); empty: the file stays in memory.
  std::function<void(ByteView)> release;
  // Where the patch program file of a packed resource is unpacked;
  // empty: the system's temporary folder.
  std::filesystem::path temporary_folder;
};

struct Inspection {
  std::string text;
  std::size_t run_text_start = 0;  // with a dry run: where its part of the text begins
  // The inspection could not be made (a packed resource cannot be
  // unpacked into its temporary file); the text stops there.
  std::string error;
  bool sound = false;      // the payload follows the format
  bool run_stops = false;  // with an install place: a record would stop the run there
  PayloadScan scan;                 // the records as listed
  std::optional<DryRunResult> run;  // with an install place: the engine's dry run
  std::unique_ptr<FileSource> source;  // the place's source as the run reads it, when it lets go of pages
  std::unique_ptr<MemoryFiles> files;  // and the files as it leaves them (over the place's source)
  // The patch program file of a packed resource, unpacked into a
  // temporary file, which the listing and the run refer to.
  std::unique_ptr<ReadOnlyFile> inflated;
};

// The listing of a bare payload, a patch program file, or the patch program
// file that a front end or patch module carries as its resource, and, with
// an install place, what the patch program's engine does there record by
// record (a dry run: the source is never written). A resource may carry the
// file stored or packed. A certificate table
// appended to the patch program file ends it, as it ends the patch program's
// walk. The pages of the file, or of the unpacked file, are let go as the
// listing's scan passes them and whenever the run reaches a path: what stays
// in memory is about the largest record's files, whatever the payload's size.
Inspection InspectPayload(ByteView file, const InstallPlace* install, const InspectHolding& holding = {});

}  // namespace patch_maker
