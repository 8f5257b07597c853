#include "tools/patch_maker/old_file_index.h"

#include "tools/patch_maker/large_buffer.h"

#include <algorithm>
#include <bit>
#include <cstring>


namespace patch_maker {
namespace {

std::uint64_t Load64(const std::uint8_t* at) {
  std::uint64_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

std::uint32_t OldFileIndex::MatchAt(std::uint32_t offset, ByteView text, std::uint32_t longest) const {
  if (offset >= old_.size()) return 0;
  longest = static_cast<std::uint32_t>(std::min<std::size_t>(longest, text.size()));
  return CommonPrefix(offset, text, 0, longest);
}

std::uint32_t OldFileIndex::CommonPrefix(std::uint32_t offset, ByteView text, std::uint32_t from,
                                         std::uint32_t longest) const {
  const std::size_t limit = std::min<std::size_t>(longest, old_.size() - offset);
  std::size_t i = from;
  if constexpr (std::endian::native == std::endian::little) {
    while (i + 8 <= limit) {
      const std::uint64_t difference = Load64(old_.data() + offset + i) ^ Load64(text.data() + i);
      if (difference != 0) return static_cast<std::uint32_t>(i + std::countr_zero(difference) / 8);
      i += 8;
    }
  }
  while (i < limit && old_[offset + i] == text[i]) ++i;
  return static_cast<std::uint32_t>(i);
}

HashIndex::HashIndex(ByteView old_file) : OldFileIndex(old_file) {
  const std::size_t n = old_.size();
  const std::size_t keys = n < kKeyLength ? 0 : (n - kKeyLength) / kStride + 1;
  // About four positions a bucket.
  bucket_bits_ = std::clamp(static_cast<int>(std::bit_width(keys)) - 2, 8, 28);
  bucket_start_.assign((std::size_t{1} << bucket_bits_) + 1, 0);
  // Counting sort of the positions by bucket, in file order within each. The
  // fill pass moves each bucket's start to the next bucket's, so the starts
  // are counted one bucket up and come out right.
  for (std::size_t key = 0; key < keys; ++key) ++bucket_start_[Bucket(old_.data() + key * kStride) + 1];
  for (std::size_t b = 1; b < bucket_start_.size(); ++b) bucket_start_[b] += bucket_start_[b - 1];
  std::copy_backward(bucket_start_.begin(), bucket_start_.end() - 1, bucket_start_.end());
  ReserveLarge(positions_, keys);
  positions_.resize(keys);
  for (std::size_t key = 0; key < keys; ++key) {
    const std::size_t at = key * kStride;
    positions_[bucket_start_[Bucket(old_.data() + at) + 1]++] = static_cast<std::uint32_t>(at);
  }
}

std::uint32_t HashIndex::Bucket(const std::uint8_t* key) const {
  std::uint64_t value = 0;
  std::memcpy(&value, key, kKeyLength);
  return static_cast<std::uint32_t>((value * 0x9E3779B97F4A7C15ull) >> (64 - bucket_bits_));
}

Match HashIndex::Longest(ByteView text, std::uint32_t longest, std::uint32_t near) const {
  longest = static_cast<std::uint32_t>(std::min<std::size_t>(longest, text.size()));
  Match best;
  if (positions_.empty()) return best;
  // Only every kStride-th old position is indexed, so the text is looked up
  // at each of its first kStride positions: an indexed position found for
  // the text's byte `phase` is a match of the whole text from kStride fewer.
  for (std::uint32_t phase = 0; phase < kStride && phase + kKeyLength <= longest && best.length < longest; ++phase) {
    const std::uint32_t bucket = Bucket(text.data() + phase);
    const auto first = positions_.begin() + bucket_start_[bucket];
    const auto last = positions_.begin() + bucket_start_[bucket + 1];
    auto consider = [&](std::uint32_t indexed) {
      if (indexed < phase || std::memcmp(old_.data() + indexed, text.data() + phase, kKeyLength) != 0) return;
      const std::uint32_t length = CommonPrefix(indexed - phase, text, 0, longest);
      if (length > best.length) best = {indexed - phase, length};
    };
    // Walk outwards from the hint, nearest candidates first on either side.
    auto right = std::lower_bound(first, last, near + phase);
    auto left = right;
    for (std::uint32_t step = 0; step < kCandidatesPerSide && best.length < longest; ++step) {
      if (left == first && right == last) break;
      if (right != last) consider(*right++);
      if (left != first) consider(*--left);
    }
    // A match cut short by the end of the old file, as in a long run of one
    // byte near it, may go on from an earlier place: look at the first ones.
    if (best.length < longest && best.length > 0 && best.offset + best.length == old_.size()) {
      for (auto it = first; it != left && static_cast<std::size_t>(it - first) < kCandidatesPerSide; ++it) consider(*it);
    }
  }
  return best.length >= kKeyLength ? best : Match{};
}

std::unique_ptr<OldFileIndex> IndexOldFile(ByteView old_file) { return std::make_unique<HashIndex>(old_file); }

}  // namespace patch_maker
