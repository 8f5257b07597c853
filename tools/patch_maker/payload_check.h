// The proof of a made payload: it follows the format, holds the listed
// records in their order, and each record rebuilds its new file.
#pragma once

#include <cstdint>
#include <string>

#include "tools/patch_maker/payload_scan.h"
#include "tools/patch_maker/record_list.h"

namespace patch_maker {

class SourceFiles;

// Checks a made payload against the list it was made from; empty when sound.
// `payload` is a bare payload (first record at 0) or a patch program file,
// which must end where its last record ends. Each record's files are read
// through `files` while that record is checked.
std::string CheckPayload(ByteView payload, std::uint32_t first_record, const RecordList& list, SourceFiles& files);

}  // namespace patch_maker
