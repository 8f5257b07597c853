// Finds the command stream that rebuilds a new file from its old one at the least cost.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/patch_maker/old_file_index.h"
#include "tools/payload_writer/payload_writer.h"

namespace patch_maker {

struct DeltaOptions {
  // Positions of the new file parsed at once; memory is about 20 bytes each.
  std::uint32_t window = 1u << 20;
  // How far a window's parse looks past its end before it is cut.
  std::uint32_t overlap = 1u << 16;
  // A match at least this long, followed on from the previous position or
  // found where a recent match's alignment continues, is taken without
  // searching the index; shorter ones are searched anew.
  std::uint32_t follow_length = 8;
};

// The command stream that rebuilds `new_file` from the indexed old file:
// copies and literals chosen to make the stream as small as the format's
// costs allow (6 bytes a copy, 2 bytes plus the data a literal).
payload_writer::CommandStream MakeCommandStream(const OldFileIndex& old_index, ByteView new_file,
                                                const DeltaOptions& options = {});

// The same for a record with no old file: literal commands only.
payload_writer::CommandStream MakeLiteralStream(ByteView new_file);

}  // namespace patch_maker
