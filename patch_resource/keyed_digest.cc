#include "patch_resource/keyed_digest.h"

namespace patch_resource {
namespace {

std::uint64_t Rotate(std::uint64_t x, int bits) { return x << bits | x >> (64 - bits); }

std::uint64_t Word(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  for (int i = 8; i-- > 0;) word = word << 8 | bytes[i];
  return word;
}

void Round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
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
  // Whole words straight from the bytes once no earlier part word waits.
  for (; i < bytes.size(); ++i) {
    if (length_ % 8 == 0 && bytes.size() - i >= 8) {
      Compress(Word(bytes.data() + i));
      i += 7;
      length_ += 8;
      continue;
    }
    tail_ |= std::uint64_t{bytes[i]} << (8 * (length_ % 8));
    if (++length_ % 8 == 0) {
      Compress(tail_);
      tail_ = 0;
    }
  }
}

std::uint64_t KeyedDigest::Finish() {
  Compress(tail_ | length_ << 56);
  v2_ ^= 0xff;
  for (int i = 0; i < 4; ++i) Round(v0_, v1_, v2_, v3_);
  return v0_ ^ v1_ ^ v2_ ^ v3_;
}

}  // namespace patch_resource
