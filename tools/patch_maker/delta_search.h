#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/payload_writer/payload_writer.h"

namespace patch_maker {

using ByteView = std::span<const std::uint8_t>;

// A run of the old file that matches the new file at some position.
struct Match {
  std::uint32_t offset = 0;  // in the old file
  std::uint32_t length = 0;
};

// The old file with its suffix array, to find for any text the longest run of
// the old file it begins with. Keeps a view of `old_file`, which must outlive it.
class OldFileIndex {
 public:
  explicit OldFileIndex(ByteView old_file);

  // The longest prefix of `text` found anywhere in the old file, at most
  // `longest` bytes; length 0 when not even two bytes match.
  Match Longest(ByteView text, std::uint32_t longest) const;

  // How many bytes of `text`, at most `longest`, match the old file at `offset`.
  std::uint32_t MatchAt(std::uint32_t offset, ByteView text, std::uint32_t longest) const;

  std::size_t old_size() const { return old_.size(); }

 private:
  std::uint32_t CommonPrefix(std::int32_t suffix, ByteView text, std::uint32_t from, std::uint32_t longest) const;

  ByteView old_;
  std::vector<std::int32_t> suffixes_;
  // For each first two bytes, the range of suffixes that begin with them.
  std::vector<std::uint32_t> pair_start_;
};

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
