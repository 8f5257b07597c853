#include "tools/patch_maker/old_file_index.h"

#include "tools/patch_maker/large_buffer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace patch_maker {
namespace {

std::uint64_t Load64(const std::uint8_t* at) {
  std::uint64_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The first of a bucket's positions, in file order, at or after `target`.
// Most buckets hold a handful, which are counted without a branch to
// mispredict; a long one (a run of one byte) is searched by halves.
const std::uint32_t* FirstAtOrAfter(const std::uint32_t* first, const std::uint32_t* last, std::uint32_t target) {
  constexpr std::ptrdiff_t kCountedThrough = 16;
  if (last - first > kCountedThrough) return std::lower_bound(first, last, target);
  std::size_t before = 0;
  for (const std::uint32_t* it = first; it != last; ++it) before += *it < target;
  return first + before;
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
  if (positions_.empty() || longest < kKeyLength) return best;
  // Only every kStride-th old position is indexed, so the text is looked up
  // at each of its first kStride positions: an indexed position found for
  // the text's byte `phase` is a match of the whole text from kStride fewer.
  const std::uint32_t phases = std::min(kStride, longest - kKeyLength + 1);
  // Each lookup waits on memory twice, for its bucket and then for the
  // bucket's positions: both are asked for every phase at once, so that the
  // waits overlap instead of following each other.
  std::array<std::uint32_t, kStride> bucket{};
  for (std::uint32_t phase = 0; phase < phases; ++phase) {
    bucket[phase] = Bucket(text.data() + phase);
    __builtin_prefetch(bucket_start_.data() + bucket[phase]);
  }
  // The search usually looks up the next positions of the new file next,
  // whose last phases are the ones they do not share with this one: the
  // bucket of the one after next is asked for, and the positions of the
  // next one's, whose bucket was asked for the call before.
  if (text.size() >= kStride + 1 + kKeyLength) {
    __builtin_prefetch(bucket_start_.data() + Bucket(text.data() + kStride + 1));
    __builtin_prefetch(positions_.data() + bucket_start_[Bucket(text.data() + kStride)]);
  }
  std::array<const std::uint32_t*, kStride> first{}, last{};
  for (std::uint32_t phase = 0; phase < phases; ++phase) {
    first[phase] = positions_.data() + bucket_start_[bucket[phase]];
    last[phase] = positions_.data() + bucket_start_[bucket[phase] + 1];
    __builtin_prefetch(first[phase]);
  }
  for (std::uint32_t phase = 0; phase < phases && best.length < longest; ++phase) {
    auto consider = [&](std::uint32_t indexed) {
      if (indexed < phase || std::memcmp(old_.data() + indexed, text.data() + phase, kKeyLength) != 0) return;
      const std::uint32_t length = CommonPrefix(indexed - phase, text, 0, longest);
      if (length > best.length) best = {indexed - phase, length};
    };
    // Walk outwards from the hint, nearest candidates first on either side.
    const std::uint32_t *right = FirstAtOrAfter(first[phase], last[phase], near + phase), *left = right;
    for (std::uint32_t step = 0; step < kCandidatesPerSide && best.length < longest; ++step) {
      if (left == first[phase] && right == last[phase]) break;
      if (right != last[phase]) consider(*right++);
      if (left != first[phase]) consider(*--left);
    }
    // A match cut short by the end of the old file, as in a long run of one
    // byte near it, may go on from an earlier place: look at the first ones.
    if (best.length < longest && best.length > 0 && best.offset + best.length == old_.size()) {
      for (auto it = first[phase]; it != left && it - first[phase] < std::ptrdiff_t{kCandidatesPerSide}; ++it) {
        consider(*it);
      }
    }
  }
  return best.length >= kKeyLength ? best : Match{};
}

std::unique_ptr<OldFileIndex> IndexOldFile(ByteView old_file) { return std::make_unique<HashIndex>(old_file); }

}  // namespace patch_maker
