// One piece compressed as an .xz stream: it comes back byte for byte into a
// buffer of its exact length, and every damaged or mismatched piece is
// refused with its reason, with nothing written outside the buffer.
#include <gtest/gtest.h>
#include <lzma.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "patch_resource/xz_piece.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using patch_resource::XzPieceResult;

constexpr std::uint8_t kGuard = 0xA5;
constexpr std::size_t kGuardSize = 64;

Bytes SampleData(std::size_t size) {
  Bytes data(size);
  std::uint32_t state = 2463534242u;
  for (std::size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Noise between repeats of what came before, as in a payload.
    data[i] = (i / 512) % 2 == 0 || i < 4096 ? static_cast<std::uint8_t>(state) : data[i - 4000];
  }
  return data;
}

Bytes Encoded(const Bytes& data) {
  Bytes piece;
  EXPECT_TRUE(patch_resource::EncodeXzPiece(data, piece));
  return piece;
}

// Decodes into a buffer of `length` bytes between guards, and checks that
// the guards stand.
XzPieceResult DecodeGuarded(const Bytes& piece, std::size_t length, Bytes* out = nullptr,
                            const std::atomic<bool>* stop = nullptr) {
  Bytes buffer(kGuardSize + length + kGuardSize, kGuard);
  const XzPieceResult result =
      patch_resource::DecodeXzPiece(piece, std::span<std::uint8_t>(buffer).subspan(kGuardSize, length), stop);
  for (std::size_t i = 0; i < kGuardSize; ++i) {
    EXPECT_EQ(buffer[i], kGuard) << "written before the buffer at " << i;
    EXPECT_EQ(buffer[kGuardSize + length + i], kGuard) << "written after the buffer at " << i;
  }
  if (out) out->assign(buffer.begin() + kGuardSize, buffer.begin() + static_cast<std::ptrdiff_t>(kGuardSize + length));
  return result;
}

// The decoder is handed the output a megabyte at a time: pieces that end at
// and just past that step come back whole too.
constexpr std::size_t kOutputStep = std::size_t{1} << 20;

TEST(XzPiece, ComesBackByteForByte) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{200'000}, kOutputStep,
                           kOutputStep + 1}) {
    SCOPED_TRACE(size);
    const Bytes data = SampleData(size);
    const Bytes piece = Encoded(data);
    Bytes out;
    ASSERT_EQ(DecodeGuarded(piece, size, &out), XzPieceResult::kOk);
    EXPECT_EQ(out, data);
  }
}

// A piece one byte longer than four output steps is refused in a buffer of
// their length (both name the largest dictionary), and one of the step's
// length in a buffer a byte longer.
TEST(XzPiece, RefusesAnotherLengthAcrossTheOutputStep) {
  EXPECT_EQ(DecodeGuarded(Encoded(SampleData(4 * kOutputStep + 1)), 4 * kOutputStep), XzPieceResult::kWrongLength);
  EXPECT_EQ(DecodeGuarded(Encoded(SampleData(kOutputStep)), kOutputStep + 1), XzPieceResult::kWrongLength);
}

// A decoder told to stop ends with kStopped; one that may go on comes to the
// same bytes as one given nothing to look at.
TEST(XzPiece, StopsWhenTold) {
  const Bytes data = SampleData(2 * kOutputStep + 100);
  const Bytes piece = Encoded(data);
  std::atomic<bool> stop = true;
  EXPECT_EQ(DecodeGuarded(piece, data.size(), nullptr, &stop), XzPieceResult::kStopped);
  stop = false;
  Bytes out;
  ASSERT_EQ(DecodeGuarded(piece, data.size(), &out, &stop), XzPieceResult::kOk);
  EXPECT_EQ(out, data);
}

TEST(XzPiece, CompressesWhatRepeats) {
  const Bytes data = SampleData(200'000);
  EXPECT_LT(Encoded(data).size(), data.size() * 3 / 4);
}

TEST(XzPiece, DictionaryFollowsTheLengthUpToTheLargest) {
  using patch_resource::XzPieceDictionary;
  EXPECT_EQ(XzPieceDictionary(0), 4096u);
  EXPECT_EQ(XzPieceDictionary(4097), 6144u);
  EXPECT_EQ(XzPieceDictionary(6145), 8192u);
  EXPECT_EQ(XzPieceDictionary(std::size_t{3} << 20), std::uint32_t{3} << 20);
  EXPECT_EQ(XzPieceDictionary((std::size_t{3} << 20) + 1), std::uint32_t{4} << 20);
  EXPECT_EQ(patch_resource::kXzLargestDictionary, std::uint32_t{4} << 20);
  EXPECT_EQ(XzPieceDictionary(std::size_t{16} << 20), patch_resource::kXzLargestDictionary);
  EXPECT_EQ(XzPieceDictionary(std::size_t{1} << 30), patch_resource::kXzLargestDictionary);
  EXPECT_LT(patch_resource::XzPieceDecoderMemory(std::size_t{16} << 20), std::uint64_t{5} << 20);
}

TEST(XzPiece, RefusesWhatIsNotThePiece) {
  const std::size_t size = 100'000;
  const Bytes data = SampleData(size);
  const Bytes piece = Encoded(data);
  const Bytes empty_piece = Encoded({});
  // An .xz stream of the same data whose header names another check (the
  // header's own CRC32 is not mended: refused before it is read).
  const auto with = [&](std::function<void(Bytes&)> change, const Bytes& from) {
    Bytes changed = from;
    change(changed);
    return changed;
  };
  struct Row {
    const char* name;
    Bytes piece;
    std::size_t length;
    XzPieceResult expected;
  };
  const Row rows[] = {
      // the length the caller knows
      {"one byte shorter buffer", piece, size - 1, XzPieceResult::kWrongLength},
      {"one byte longer buffer", piece, size + 1, XzPieceResult::kWrongLength},
      {"empty piece, buffer of one byte", empty_piece, 1, XzPieceResult::kWrongLength},
      // (its dictionary is past what an empty piece may name)
      {"piece into an empty buffer", piece, 0, XzPieceResult::kTooLarge},
      // what surrounds the stream
      {"nothing at all", {}, 0, XzPieceResult::kNotXzCrc64},
      {"bytes after the stream", with([](Bytes& b) { b.push_back(0); }, piece), size, XzPieceResult::kTrailingBytes},
      {"a second stream after it", with([&](Bytes& b) { b.insert(b.end(), empty_piece.begin(), empty_piece.end()); }, piece),
       size, XzPieceResult::kTrailingBytes},
      {"stream cut before its footer", with([](Bytes& b) { b.resize(b.size() - 1); }, piece), size, XzPieceResult::kDamaged},
      {"stream cut in half", with([](Bytes& b) { b.resize(b.size() / 2); }, piece), size, XzPieceResult::kDamaged},
      {"header only", with([](Bytes& b) { b.resize(12); }, piece), size, XzPieceResult::kDamaged},
      // the header
      {"magic byte changed", with([](Bytes& b) { b[0] ^= 1; }, piece), size, XzPieceResult::kNotXzCrc64},
      {"check named CRC32", with([](Bytes& b) { b[7] = 0x01; }, piece), size, XzPieceResult::kNotXzCrc64},
      {"check named none", with([](Bytes& b) { b[7] = 0x00; }, piece), size, XzPieceResult::kNotXzCrc64},
      {"header's CRC32 changed", with([](Bytes& b) { b[8] ^= 1; }, piece), size, XzPieceResult::kDamaged},
      // the data and the check
      {"a bit of the block header", with([](Bytes& b) { b[13] ^= 0x10; }, piece), size, XzPieceResult::kDamaged},
      {"a bit in the middle of the data", with([](Bytes& b) { b[b.size() / 2] ^= 0x04; }, piece), size,
       XzPieceResult::kDamaged},
      {"a byte of the CRC64 (the last 8 before index and footer)",
       with([](Bytes& b) { b[b.size() - 12 - 12 - 1] ^= 0xFF; }, piece), size, XzPieceResult::kDamaged},
      {"a bit of the footer", with([](Bytes& b) { b[b.size() - 3] ^= 1; }, piece), size, XzPieceResult::kDamaged},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DecodeGuarded(row.piece, row.length), row.expected)
        << patch_resource::XzPieceResultText(DecodeGuarded(row.piece, row.length));
  }
}

// A piece made with a dictionary past what its length needs asks the decoder
// for more memory than any piece of that length may hold.
TEST(XzPiece, RefusesADictionaryLargerThanTheLengthNeeds) {
  const Bytes data = SampleData(10'000);
  const Bytes piece = Encoded(data);
  // A sound piece of 10,000 bytes names a 16 KiB dictionary; unpacked into a
  // 5,000-byte buffer, the limit is that of 6 KiB.
  EXPECT_EQ(DecodeGuarded(piece, 5'000), XzPieceResult::kTooLarge);
}

// However long the piece, its decoder holds no dictionary past the largest:
// a sound stream of 8 MiB that names a dictionary of its length is refused.
TEST(XzPiece, RefusesADictionaryPastTheLargest) {
  const Bytes data = SampleData(std::size_t{8} << 20);
  lzma_options_lzma options{};
  ASSERT_FALSE(lzma_lzma_preset(&options, 0));
  options.dict_size = std::uint32_t{8} << 20;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  Bytes piece(lzma_stream_buffer_bound(data.size()));
  std::size_t written = 0;
  ASSERT_EQ(lzma_stream_buffer_encode(const_cast<lzma_filter*>(filters), LZMA_CHECK_CRC64, nullptr, data.data(),
                                      data.size(), piece.data(), &written, piece.size()),
            LZMA_OK);
  piece.resize(written);
  EXPECT_EQ(DecodeGuarded(piece, data.size()), XzPieceResult::kTooLarge);
}

}  // namespace
