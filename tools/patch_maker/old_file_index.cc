#include "tools/patch_maker/old_file_index.h"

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
  bucket_bits_ = std::clamp(static_cast<int>(std::bit_width(n)) - 1, 8, 28);
  bucket_start_.assign((std::size_t{1} << bucket_bits_) + 1, 0);
  if (n < kKeyLength) return;
  const std::size_t keys = n - kKeyLength + 1;
  // Counting sort of the positions by bucket; a stable pass keeps file order.
  for (std::size_t at = 0; at < keys; ++at) ++bucket_start_[Bucket(old_.data() + at) + 1];
  for (std::size_t b = 1; b < bucket_start_.size(); ++b) bucket_start_[b] += bucket_start_[b - 1];
  positions_.resize(keys);
  std::vector<std::uint32_t> next(bucket_start_.begin(), bucket_start_.end() - 1);
  for (std::size_t at = 0; at < keys; ++at) positions_[next[Bucket(old_.data() + at)]++] = static_cast<std::uint32_t>(at);
}

std::uint32_t HashIndex::Bucket(const std::uint8_t* key) const {
  std::uint64_t value = 0;
  std::memcpy(&value, key, kKeyLength);
  return static_cast<std::uint32_t>((value * 0x9E3779B97F4A7C15ull) >> (64 - bucket_bits_));
}

Match HashIndex::Longest(ByteView text, std::uint32_t longest, std::uint32_t near) const {
  longest = static_cast<std::uint32_t>(std::min<std::size_t>(longest, text.size()));
  if (longest < kKeyLength || positions_.empty()) return {};
  const std::uint32_t bucket = Bucket(text.data());
  const auto first = positions_.begin() + bucket_start_[bucket];
  const auto last = positions_.begin() + bucket_start_[bucket + 1];
  // Walk outwards from the hint, nearest candidates first on either side.
  auto right = std::lower_bound(first, last, near);
  auto left = right;
  Match best;
  auto consider = [&](std::uint32_t offset) {
    if (std::memcmp(old_.data() + offset, text.data(), kKeyLength) != 0) return;
    const std::uint32_t length = CommonPrefix(offset, text, kKeyLength, longest);
    if (length > best.length) best = {offset, length};
  };
  for (std::uint32_t step = 0; step < kCandidatesPerSide && best.length < longest; ++step) {
    if (left == first && right == last) break;
    if (right != last) consider(*right++);
    if (left != first) consider(*--left);
  }
  // A match cut short by the end of the old file, as in a long run of one
  // byte near it, may go on from an earlier place: look at the first ones.
  if (best.length < longest && best.length > 0 && best.offset + best.length == old_.size()) {
    for (auto it = first; it != left && it - first < kCandidatesPerSide; ++it) consider(*it);
  }
  return best;
}

std::unique_ptr<OldFileIndex> IndexOldFile(ByteView old_file) { return std::make_unique<HashIndex>(old_file); }

}  // namespace patch_maker
