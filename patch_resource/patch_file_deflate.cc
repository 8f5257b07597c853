// The deflated form of the patch program file, which the build puts into
// the resources (patch_resource/deflate_patch_file.cc).
#include <zlib.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <thread>

#include "patch_resource/patch_file_pieces.h"

namespace patch_resource {
namespace {

// Lowest byte first, whatever the machine's own order: 0x0102 in 4 bytes gives 02 01 00 00.
void PutLittleEndian(std::uint8_t* at, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// One piece's length and zlib stream; false when zlib gets no memory.
bool DeflatePiece(const std::vector<std::uint8_t>& piece, std::vector<std::uint8_t>& out) {
  // The worst-case size for this input, so compress2 cannot run out of room; it then sets `length`
  // to the bytes really used.
  uLongf length = compressBound(static_cast<uLong>(piece.size()));
  out.assign(kDeflatedPieceHeaderSize + length, 0);
  if (compress2(out.data() + kDeflatedPieceHeaderSize, &length, piece.data(), static_cast<uLong>(piece.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return false;
  }
  out.resize(kDeflatedPieceHeaderSize + length);
  PutLittleEndian(out.data(), length, kDeflatedPieceHeaderSize);
  return true;
}

}  // namespace

// The header goes to the sink from here, before any piece, so the sink must be ready to take bytes
// at construction.
PatchFileDeflater::PatchFileDeflater(std::uint64_t size, Sink write, unsigned threads)
    : size_(size), write_(std::move(write)), threads_(std::max(threads, 1u)) {
  std::vector<std::uint8_t> header(kDeflatedHeaderSize);
  std::copy(kDeflatedMarker.begin(), kDeflatedMarker.end(), header.begin());
  PutLittleEndian(header.data() + kDeflatedMarker.size(), size, 8);
  write_(header);
}

PatchFileDeflater::~PatchFileDeflater() = default;

void PatchFileDeflater::Add(std::span<const std::uint8_t> part) {
  // `taken_` never exceeds `size_`, so this subtraction cannot wrap, as a sum of the two lengths
  // could.
  if (part.size() > size_ - taken_) throw std::logic_error("more bytes than the file's length");
  taken_ += part.size();
  while (!part.empty()) {
    if (batch_.empty() || batch_.back().size() == kPatchFilePieceSize) {
      // A full batch waits until a further byte arrives, so the last one is always left to Finish.
      if (batch_.size() == threads_) DeflateBatch();
      batch_.emplace_back().reserve(kPatchFilePieceSize);
    }
    // Taken only after emplace_back, which may move the pieces.
    auto& piece = batch_.back();
    auto taken = part.first(std::min(part.size(), kPatchFilePieceSize - piece.size()));
    piece.insert(piece.end(), taken.begin(), taken.end());
    part = part.subspan(taken.size());
  }
}

void PatchFileDeflater::Finish() {
  if (taken_ != size_) throw std::logic_error("fewer bytes than the file's length");
  // For an empty file the batch is empty, and the header stays the whole output.
  DeflateBatch();
}

// Deflates the pieces gathered, each on a thread of its own when there are
// several, and writes them out in order.
void PatchFileDeflater::DeflateBatch() {
  std::vector<std::vector<std::uint8_t>> deflated(batch_.size());
  // Not vector<bool>, whose packed bits the threads could not set without racing on a shared byte.
  std::vector<char> made(batch_.size(), false);
  if (batch_.size() == 1) {
    made[0] = DeflatePiece(batch_[0], deflated[0]);
  } else {
    // Each jthread joins when this scope ends, so `made` and `deflated` are complete before they
    // are read below.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < batch_.size(); ++i) {
      threads.emplace_back([&, i] { made[i] = DeflatePiece(batch_[i], deflated[i]); });
    }
  }
  // Checked before the first write, so nothing of a failed batch reaches the sink.
  if (std::find(made.begin(), made.end(), false) != made.end()) throw std::bad_alloc();
  for (const auto& piece : deflated) write_(piece);
  batch_.clear();
}

std::vector<std::uint8_t> DeflatePatchFile(std::span<const std::uint8_t> file) {
  std::vector<std::uint8_t> out;
  PatchFileDeflater deflater(file.size(), [&out](std::span<const std::uint8_t> piece) {
    out.insert(out.end(), piece.begin(), piece.end());
  });
  deflater.Add(file);
  deflater.Finish();
  return out;
}

}  // namespace patch_resource
