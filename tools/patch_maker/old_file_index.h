// The old file of a patch record with an index over it, to find the longest runs it shares with the new file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/patch_maker/bytes.h"

namespace patch_maker {

// A run of the old file that matches the new file at some position.
struct Match {
  std::uint32_t offset = 0;  // in the old file
  std::uint32_t length = 0;
};

// The old file with an index over it, to find for a text a long run of the
// old file that it begins with. Keeps a view of the old file, which must
// outlive it.
class OldFileIndex {
 public:
  virtual ~OldFileIndex() = default;

  // A long prefix of `text`, at most `longest` bytes, found in the old file;
  // the candidates nearest to `near` are looked at. Length 0 when none is
  // found.
  virtual Match Longest(ByteView text, std::uint32_t longest, std::uint32_t near) const = 0;

  // How many bytes of `text`, at most `longest`, match the old file at `offset`.
  std::uint32_t MatchAt(std::uint32_t offset, ByteView text, std::uint32_t longest) const;

  std::size_t old_size() const { return old_.size(); }

 protected:
  explicit OldFileIndex(ByteView old_file) : old_(old_file) {}
  // The common prefix of the old file at `offset` and `text`, known to be at
  // least `from`, at most `longest`.
  std::uint32_t CommonPrefix(std::uint32_t offset, ByteView text, std::uint32_t from, std::uint32_t longest) const;

  ByteView old_;
};

// Every kStride-th position of the old file, bucketed by a hash of the
// kKeyLength bytes there and in file order within a bucket: finds the longest
// match among the candidates nearest to the hint; a match of kKeyLength +
// kStride - 1 bytes or more is never missed for want of an indexed position.
// About 1.25 bytes per old byte; built by a counting sort in two passes. (A suffix
// array finds the longest match of all, but on real binaries its payloads
// were only 0.1-0.2% smaller, for ten times the time to index.)
class HashIndex : public OldFileIndex {
 public:
  static constexpr std::uint32_t kKeyLength = 8;
  // Every kStride-th position of the old file is indexed.
  static constexpr std::uint32_t kStride = 4;
  // Candidates looked at on each side of the hint.
  static constexpr std::uint32_t kCandidatesPerSide = 16;

  explicit HashIndex(ByteView old_file);
  Match Longest(ByteView text, std::uint32_t longest, std::uint32_t near) const override;

 private:
  std::uint32_t Bucket(const std::uint8_t* key) const;

  int bucket_bits_ = 0;
  std::vector<std::uint32_t> bucket_start_;
  std::vector<std::uint32_t> positions_;
};

// The index the delta search uses for an old file.
std::unique_ptr<OldFileIndex> IndexOldFile(ByteView old_file);

}  // namespace patch_maker
