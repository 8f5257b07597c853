#pragma once

#include <string>

#include "tools/patch_maker/payload_maker.h"
#include "tools/patch_maker/record_list.h"

namespace patch_maker {

// Checks that the links of every chain in the list can follow each other as
// the patch program walks them. A chain is the run of patch and time-stamp
// records for one target and folder (a new-file or delete record for the
// target ends it). Its first link, and every link whose old file is not the
// version the link before leaves, names a starting point: an install holding
// that version must come to its own link still holding it, and then get
// through the rest of the chain without a stop. Empty when every starting
// point does, else what goes wrong and where.
std::string CheckChains(const RecordList& list, SourceFiles& files);

}  // namespace patch_maker
