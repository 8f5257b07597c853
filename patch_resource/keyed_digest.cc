#include "patch_resource/keyed_digest.h"

#include <bit>
#include <cstring>

namespace patch_resource {
namespace {

std::uint64_t Rotate(std::uint64_t x, int bits) { return x << bits | x >> (64 - bits); }

// The little-endian word at `bytes`: on a little-endian machine one load
// (the byte by byte form took two thirds of the digest's time in the 32-bit
// build under qemu, where the compiler did not merge it).
std::uint64_t Word(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, bytes, sizeof word);
  } else {
    for (int i = 8; i-- > 0;) word = word << 8 | bytes[i];
  }
  return word;
}

// Inlined for sure: as a call, the state goes through memory at every round
// (two and a half times the digest's time in the 32-bit build under qemu).
[[gnu::always_inline]] inline void Round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2,
                                         std::uint64_t& v3) {
  v0 += v1;
  v1 = Rotate(v1, 13) ^ v0;
  v0 = Rotate(v0, 32);
  v2 += v3;
  v3 = Rotate(v3, 16) ^ v2;
  v0 += v3;
  v3 = Rotate(v3, 21) ^ v0;
  v2 += v1;
  v1 = Rotate(v1, 17) ^ v2;
  v2 = Rotate(v2, 32);
}

}  // namespace

KeyedDigest::KeyedDigest(const DigestKey& key) {
  const std::uint64_t k0 = Word(key.data());
  const std::uint64_t k1 = Word(key.data() + 8);
  v0_ = k0 ^ 0x736f6d6570736575ull;
  v1_ = k1 ^ 0x646f72616e646f6dull;
  v2_ = k0 ^ 0x6c7967656e657261ull;
  v3_ = k1 ^ 0x7465646279746573ull;
}

void KeyedDigest::Compress(std::uint64_t word) {
  v3_ ^= word;
  Round(v0_, v1_, v2_, v3_);
  Round(v0_, v1_, v2_, v3_);
  v0_ ^= word;
}

void KeyedDigest::Add(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  // The part word an earlier call left, completed byte by byte.
  for (; i < bytes.size() && length_ % 8 != 0; ++i) AddByte(bytes[i]);
  // Whole words with the state in locals: as the bytes could alias the
  // members, a member state would go through memory after every word.
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  const std::size_t words_length = (bytes.size() - i) / 8 * 8;
  for (const std::size_t words_end = i + words_length; i < words_end; i += 8) {
    const std::uint64_t word = Word(bytes.data() + i);
    v3 ^= word;
    Round(v0, v1, v2, v3);
    Round(v0, v1, v2, v3);
    v0 ^= word;
  }
  v0_ = v0, v1_ = v1, v2_ = v2, v3_ = v3;
  length_ += words_length;
  for (; i < bytes.size(); ++i) AddByte(bytes[i]);
}

void KeyedDigest::AddByte(std::uint8_t byte) {
  tail_ |= std::uint64_t{byte} << (8 * (length_ % 8));
  if (++length_ % 8 == 0) {
    Compress(tail_);
    tail_ = 0;
  }
}

std::uint64_t KeyedDigest::Finish() {
  Compress(tail_ | length_ << 56);
  v2_ ^= 0xff;
  for (int i = 0; i < 4; ++i) Round(v0_, v1_, v2_, v3_);
  return v0_ ^ v1_ ^ v2_ ^ v3_;
}

}  // namespace patch_resource
