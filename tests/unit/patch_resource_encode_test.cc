// The encoder that the build runs over the patch program file: however the
// file is handed in and on however many threads it is packed, the same
// packed form comes out, and it gives the file back through
// PatchFilePieces. Small pieces keep LZMA2's strongest setting quick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "patch_resource/patch_file_pieces.h"
#include "patch_resource/piece_ring.h"
#include "tests/fake/fake_workers.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes SampleFile(std::size_t size) {
  Bytes file(size);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245 + 12345;
    // Runs of repeated bytes between noise, so that some of it compresses.
    file[i] = (i / 4096) % 3 == 0 ? static_cast<std::uint8_t>(i / 4096) : static_cast<std::uint8_t>(state >> 24);
  }
  return file;
}

// Pieces small enough to pack quickly, several of them in a sample file.
constexpr std::size_t kPiece = std::size_t{64} << 10;

Bytes Unpacked(const Bytes& resource) {
  fake::FakeWorkers workers;
  patch_resource::PatchFilePieces pieces(resource, workers);
  Bytes file;
  for (auto piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) file.insert(file.end(), piece.begin(), piece.end());
  return file;
}

TEST(PatchFileEncoder, TheSameFormHoweverTheFileIsHandedIn) {
  const Bytes file = SampleFile(3 * kPiece + 777);
  const Bytes whole = patch_resource::PackPatchFile(file, kPiece);
  ASSERT_TRUE(patch_resource::IsPackedPatchResource(whole));
  EXPECT_EQ(Unpacked(whole), file);

  struct Row {
    const char* name;
    std::vector<std::size_t> pieces;  // the sizes handed in, the rest last
    unsigned threads;
  };
  const Row rows[] = {
      {"one byte, then the rest", {1}, 1},
      {"odd pieces", {7, 65536, 1, kPiece + 3}, 1},
      {"empty pieces between", {0, 100, 0, 0, 2 * kPiece}, 1},
      {"odd pieces, on two threads", {7, 65536, 1, kPiece + 3}, 2},
      {"all at once, on more threads than pieces", {}, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes out;
    patch_resource::PatchFileEncoder encoder(
        file.size(), [&](std::span<const std::uint8_t> piece) { out.insert(out.end(), piece.begin(), piece.end()); },
        row.threads, kPiece);
    std::span<const std::uint8_t> left(file);
    for (std::size_t size : row.pieces) {
      encoder.Add(left.first(size));
      left = left.subspan(size);
    }
    encoder.Add(left);
    encoder.Finish();
    EXPECT_EQ(out, whole);
  }
}

// Around the piece size, where the encoder's output and the reader's pieces
// turn over.
TEST(PatchFileEncoder, GivesTheFileBackAtEdgeSizes) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kPiece - 1, kPiece, kPiece + 1}) {
    SCOPED_TRACE(size);
    const Bytes file = SampleFile(size);
    Bytes out;
    patch_resource::PatchFileEncoder encoder(
        size, [&](std::span<const std::uint8_t> piece) { out.insert(out.end(), piece.begin(), piece.end()); }, 1,
        kPiece);
    for (std::span<const std::uint8_t> left(file); !left.empty(); left = left.subspan(std::min(left.size(), kPiece / 2))) {
      encoder.Add(left.first(std::min(left.size(), kPiece / 2)));
    }
    encoder.Finish();
    EXPECT_EQ(out, patch_resource::PackPatchFile(file, kPiece));
    EXPECT_EQ(Unpacked(out), file);
  }
}

// With a key, each piece comes with the keyed digests of its parts: its
// megabytes when its length is a multiple of one (the last piece's last
// part the rest), else the whole piece; the parts of all pieces in order
// tile the file.
TEST(PatchFilePieces, DigestsTheParts) {
  const patch_resource::DigestKey key = {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  constexpr std::size_t kMiB = patch_resource::kDigestPartSize;
  const struct {
    std::size_t piece;
    std::size_t file;
    std::size_t part;
  } rows[] = {
      {2 * kMiB, 2 * kMiB + kMiB + 5, kMiB},  // pieces of two parts; the last one a part and 5 bytes
      {kPiece, 3 * kPiece + 100, kPiece},     // no multiple of a megabyte: a part a piece
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.piece);
    const Bytes file = SampleFile(row.file);
    fake::FakeWorkers workers;
    const Bytes resource = patch_resource::PackPatchFile(file, row.piece);
    patch_resource::PatchFilePieces pieces(resource, workers, &key);
    std::vector<std::uint64_t> digests;
    for (auto piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
      digests.insert(digests.end(), pieces.LastDigests().begin(), pieces.LastDigests().end());
    }
    std::vector<std::uint64_t> expected;
    for (std::size_t at = 0; at < file.size(); at += row.part) {
      expected.push_back(patch_resource::DigestOf(key, std::span(file).subspan(at, std::min(row.part, file.size() - at))));
    }
    EXPECT_EQ(patch_resource::DigestPartSize(row.piece), row.part);
    EXPECT_EQ(digests, expected);
  }
}

TEST(PatchFileEncoder, PiecesThatDoNotAddUpToTheLengthAreRefused) {
  const Bytes file = SampleFile(1000);
  auto ignore = [](std::span<const std::uint8_t>) {};
  {
    patch_resource::PatchFileEncoder encoder(file.size(), ignore);
    encoder.Add(std::span(file).first(999));
    EXPECT_THROW(encoder.Finish(), std::logic_error);
  }
  {
    patch_resource::PatchFileEncoder encoder(file.size() - 1, ignore);
    EXPECT_THROW(encoder.Add(file), std::logic_error);
  }
  // An empty file is a header and no piece.
  Bytes empty_form = patch_resource::PackPatchFile({});
  EXPECT_EQ(empty_form.size(), patch_resource::kPackedHeaderSize);
  EXPECT_TRUE(Unpacked(empty_form).empty());
  // Pieces of no length, or longer than a reader unpacks, are not made.
  for (std::size_t piece_size : {std::size_t{0}, patch_resource::kLargestPackedPiece + 1}) {
    EXPECT_THROW(patch_resource::PatchFileEncoder(file.size(), ignore, 1, piece_size), std::logic_error);
  }
}

// The pieces in flight are as many as the workers and one more, fewer when
// their memory allows fewer, never more than there are pieces; each piece is
// handed out in its order, its work done, whatever the bound.
TEST(PieceRing, PiecesInFlightAreBoundedByWorkersMemoryAndPieces) {
  struct Slot final : platform::Work {
    std::size_t piece = 0;
    bool done = false;
    void Prepare(std::size_t next) { piece = next, done = false; }
    void Run() noexcept override { done = true; }
  };
  struct Row {
    const char* name;
    std::uint32_t workers;
    std::size_t pieces;
    std::size_t most_slots;  // what the memory allows
    std::size_t in_flight;
  };
  const Row rows[] = {
      {"bounded by the workers", 3, 20, 100, 4},
      {"bounded by the memory", 16, 20, 5, 5},
      {"memory for none still runs one", 16, 20, 0, 1},
      {"bounded by the pieces", 16, 2, 100, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fake::FakeWorkers workers;
    workers.count = row.workers;
    patch_resource::PieceRing<Slot> ring(workers, row.pieces, row.most_slots, [] { return std::make_unique<Slot>(); });
    std::size_t handed_out = 0;
    for (Slot* slot = ring.Next(); slot; slot = ring.Next(), ++handed_out) {
      EXPECT_EQ(slot->piece, handed_out);
      EXPECT_TRUE(slot->done);
    }
    EXPECT_EQ(handed_out, row.pieces);
    EXPECT_EQ(workers.most_at_once(), row.in_flight);
    EXPECT_EQ(workers.bad_joins(), 0u);
  }
}

}  // namespace
