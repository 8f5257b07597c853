// SipHash-2-4: a 64-bit digest under a 128-bit key, taken over bytes handed
// in pieces of any length. Without the key nobody can make other bytes
// with the same digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace patch_resource {

using DigestKey = std::array<std::uint8_t, 16>;

class KeyedDigest {
 public:
  explicit KeyedDigest(const DigestKey& key);
  void Add(std::span<const std::uint8_t> bytes);
  // The digest of every byte added; the digest is spent by it.
  std::uint64_t Finish();

 private:
  void Compress(std::uint64_t word);
  void AddByte(std::uint8_t byte);
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;  // the bytes past the last whole word, little-endian
  std::uint64_t length_ = 0;
};

// The digest of `bytes` alone.
inline std::uint64_t DigestOf(const DigestKey& key, std::span<const std::uint8_t> bytes) {
  KeyedDigest digest(key);
  digest.Add(bytes);
  return digest.Finish();
}

}  // namespace patch_resource
