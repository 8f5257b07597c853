// The install a dry run leaves, against the folder of the version the update
// should make of it: each difference, with the record that should have made
// the file and why it did not.
#pragma once

#include <filesystem>
#include <string>

#include "tools/patch_maker/dry_run.h"
#include "tools/patch_maker/memory_files.h"
#include "tools/patch_maker/payload_scan.h"
#include "tools/patch_maker/run_place.h"

namespace patch_maker {

struct VersionComparison {
  std::string text;      // one line a difference, then the verdict
  bool matches = false;  // the run ends with the expected version's files
  std::string error;     // a folder could not be read; nothing was compared
};

// `run` is the dry run, at `place`, of the payload `scan` lists, over the
// install folder `old_folder`; `files` hold what it left. The install then
// matches `expected_folder` when it holds every file of it with its bytes
// (and the last-write time a record set, where one did) and nothing else
// but the backups the records made. Names are compared as Windows compares
// them, in their Shift-JIS form.
VersionComparison CompareWithExpected(const DryRunResult& run, const PayloadScan& scan, MemoryFiles& files,
                                      const RunPlace& place, const std::filesystem::path& old_folder,
                                      const std::filesystem::path& expected_folder);

}  // namespace patch_maker
