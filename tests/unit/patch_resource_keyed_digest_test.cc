#include "patch_resource/keyed_digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace patch_resource {
namespace {

DigestKey CountingKey() {
  DigestKey key;
  std::iota(key.begin(), key.end(), std::uint8_t{0});
  return key;
}

std::vector<std::uint8_t> Counting(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

// The published test vectors: key 00 01 .. 0f, message 00 01 .. of each length.
TEST(KeyedDigestTest, PublishedVectors) {
  const struct {
    std::size_t length;
    std::uint64_t digest;
  } cases[] = {
      {0, 0x726fdb47dd0e0e31ull},  {1, 0x74f839c593dc67fdull},  {2, 0x0d6c8009d9a94f5aull},
      {3, 0x85676696d7fb7e2dull},  {15, 0xa129ca6149be45e5ull}, {63, 0x958a324ceb064572ull},
  };
  for (const auto& c : cases) {
    KeyedDigest digest(CountingKey());
    digest.Add(Counting(c.length));
    EXPECT_EQ(digest.Finish(), c.digest) << "length " << c.length;
  }
}

// Pieces of any length give the digest of the bytes they make up together.
TEST(KeyedDigestTest, PiecesGiveTheWholeDigest) {
  const auto bytes = Counting(63);
  for (std::size_t first : {1, 3, 7, 8, 9, 20}) {
    for (std::size_t second : {0, 1, 5, 8, 16}) {
      KeyedDigest digest(CountingKey());
      std::span<const std::uint8_t> rest(bytes);
      digest.Add(rest.first(first));
      digest.Add(rest.subspan(first, second));
      digest.Add(rest.subspan(first + second));
      EXPECT_EQ(digest.Finish(), 0x958a324ceb064572ull) << first << "+" << second;
    }
  }
}

// Another key gives another digest of the same bytes.
TEST(KeyedDigestTest, KeyChangesTheDigest) {
  DigestKey other = CountingKey();
  other[15] ^= 1;
  KeyedDigest digest(other);
  digest.Add(Counting(63));
  EXPECT_NE(digest.Finish(), 0x958a324ceb064572ull);
}

}  // namespace
}  // namespace patch_resource
