// Makes one record of a payload from its entry in the record list and its old and new file.
#pragma once

#include <optional>
#include <string>

#include "tools/patch_maker/delta_search.h"
#include "tools/patch_maker/record_list.h"
#include "tools/patch_maker/source_files.h"
#include "tools/payload_writer/payload_writer.h"

namespace patch_maker {

// One record's header and stream, from the list entry and its files, and
// the line that reports it; false with `error` saying why it cannot be made.
bool MakeRecord(const ListedRecord& listed, SourceFiles& files, const DeltaOptions& options,
                payload_writer::Record& record, std::string& report, std::string& error);

}  // namespace patch_maker
