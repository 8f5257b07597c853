// The CRC takes one of two ways, by the processor it runs on; a fault in
// either shows only at some lengths, alignments or starting values, so both
// are checked over all of them against the plainest form.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string_view>
#include <vector>

#include "patch_program/crc32.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using CrcFunction = std::function<std::uint32_t(std::span<const std::uint8_t>, std::uint32_t)>;

// One byte through the register, a bit at a time.
std::uint32_t StepByte(std::uint32_t crc, std::uint8_t byte) {
  crc ^= byte;
  for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  return crc;
}

struct Way {
  const char* name;
  CrcFunction crc;
};

std::vector<Way> Ways() {
  std::vector<Way> ways = {{"chosen", patch::Crc32}, {"tables", patch::Crc32ByTables}};
  if (patch::Crc32FoldingUsable()) ways.push_back({"folding", patch::Crc32ByFolding});
  return ways;
}

// Values taken from zlib (the same register, seeded with its complement).
TEST(Crc32Ways, KnownValues) {
  Bytes pattern((1 << 20) + 13);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 31 + 7);
  auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
  struct Row {
    const char* name;
    Bytes bytes;
    std::uint32_t crc;
  } rows[] = {
      {"empty", {}, 0},
      {"abc", text("abc"), 0xCA6598D0u},
      {"digits", text("123456789"), 0x2DFD2D88u},
      {"sentence", text("The quick brown fox jumps over the lazy dog"), 0xB9C60808u},
      {"zeros stay zero", Bytes(100000, 0), 0},
      {"1 MiB and 13 bytes", pattern, 0xA687B822u},
  };
  for (const auto& way : Ways()) {
    for (const auto& row : rows) {
      SCOPED_TRACE(testing::Message() << way.name << ", " << row.name);
      EXPECT_EQ(way.crc(row.bytes, 0), row.crc);
    }
  }
}

// Every length to 4096 from every start within 16 bytes, from zero and from a
// value carried over, against the register stepped a byte at a time.
TEST(Crc32Ways, EveryLengthAndStartAgreesWithTheByteLoop) {
  constexpr std::size_t kLongest = 4096;
  constexpr std::size_t kStarts = 16;
  Bytes buffer(kLongest + kStarts);
  std::mt19937 random(13);
  for (auto& b : buffer) b = static_cast<std::uint8_t>(random());
  for (const auto& way : Ways()) {
    for (std::uint32_t carried : {0u, 0xFFFFFFFFu, 0x2DFD2D88u}) {
      for (std::size_t start = 0; start < kStarts; ++start) {
        std::uint32_t expected = carried;
        int wrong = 0;
        for (std::size_t length = 0; length <= kLongest; ++length) {
          std::uint32_t got = way.crc({buffer.data() + start, length}, carried);
          if (got != expected && ++wrong <= 3) {
            ADD_FAILURE() << way.name << ": length " << length << " from " << start << " carrying " << std::hex
                          << carried << " gives " << got << ", not " << expected;
          }
          if (length < kLongest) expected = StepByte(expected, buffer[start + length]);
        }
      }
    }
  }
}

// A file taken in pieces, as a stream is read, gives the value of the whole.
TEST(Crc32Ways, PiecesContinueOneAnother) {
  Bytes buffer(300000);
  std::mt19937 random(5);
  for (auto& b : buffer) b = static_cast<std::uint8_t>(random());
  const std::uint32_t whole = patch::Crc32ByTables(buffer);
  for (const auto& way : Ways()) {
    for (std::size_t piece : {1u, 63u, 64u, 127u, 128u, 129u, 4096u, 65537u}) {
      SCOPED_TRACE(testing::Message() << way.name << ", pieces of " << piece);
      std::uint32_t crc = 0;
      for (std::size_t at = 0; at < buffer.size(); at += piece)
        crc = way.crc({buffer.data() + at, std::min(piece, buffer.size() - at)}, crc);
      EXPECT_EQ(crc, whole);
    }
  }
}

}  // namespace
