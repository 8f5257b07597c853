// The patch program file of a packed resource, unpacked piece by piece
// into a temporary file made new in the folder given and removed at once
// (it has no name another program could open or replace), then mapped for
// reading: the file is never held whole in memory, and the system lets go of
// it when its mapping goes, however the tool ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "tools/patch_maker/read_only_file.h"

namespace patch_maker {

struct Inflation {
  enum class Fault {
    kNone,
    kDamaged,        // the packed data is damaged, ends early, gives another length than it announces or is of a form not read
    kTemporaryFile,  // the temporary file cannot be made, written or mapped
  };
  Fault fault = Fault::kNone;
  std::string error;  // why, when there is a fault
  std::uint64_t size = 0;  // the unpacked file's length
};

// Unpacks `resource` (the packed form of patch_resource/patch_file_pieces.h)
// into a new temporary file in `folder`, a folder that is no link, and maps
// it into `into`. `release`, when given, is handed the resource after each
// piece, to let go of the pages read so far.
Inflation InflateIntoTemporaryFile(std::span<const std::uint8_t> resource, const std::filesystem::path& folder,
                                   ReadOnlyFile& into,
                                   const std::function<void(std::span<const std::uint8_t>)>& release = {});

}  // namespace patch_maker
