// The packed form of the patch program file, which the build puts into the
// resources (patch_resource/encode_patch_file.cc).
#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "patch_resource/patch_file_pieces.h"
#include "patch_resource/xz_piece.h"

namespace patch_resource {
namespace {

void PutLittleEndian(std::uint8_t* at, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// One piece's length and .xz stream; false when liblzma gets no memory (or
// the stream would not fit its length's bytes, which no piece of at most
// kLargestPackedPiece comes near).
bool PackPiece(const std::vector<std::uint8_t>& piece, std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> stream;
  if (!EncodeXzPiece(piece, stream) || stream.size() > UINT32_MAX) return false;
  out.resize(kPackedPieceHeaderSize);
  PutLittleEndian(out.data(), stream.size(), kPackedPieceHeaderSize);
  out.insert(out.end(), stream.begin(), stream.end());
  return true;
}

}  // namespace

PatchFileEncoder::PatchFileEncoder(std::uint64_t size, Sink write, unsigned threads, std::size_t piece_size)
    : size_(size), write_(std::move(write)), threads_(std::max(threads, 1u)), piece_size_(piece_size) {
  if (piece_size == 0 || piece_size > kLargestPackedPiece) throw std::logic_error("a piece length out of range");
  std::vector<std::uint8_t> header(kPackedHeaderSize);
  std::copy(kPackedMarker.begin(), kPackedMarker.end(), header.begin());
  PutLittleEndian(header.data() + kPackedFileSizeOffset, size, 8);
  PutLittleEndian(header.data() + kPackedPieceSizeOffset, piece_size, 4);
  write_(header);
}

PatchFileEncoder::~PatchFileEncoder() = default;

void PatchFileEncoder::Add(std::span<const std::uint8_t> part) {
  if (part.size() > size_ - taken_) throw std::logic_error("more bytes than the file's length");
  taken_ += part.size();
  while (!part.empty()) {
    if (filling_.capacity() < piece_size_) filling_.reserve(piece_size_);
    auto taken = part.first(std::min(part.size(), piece_size_ - filling_.size()));
    filling_.insert(filling_.end(), taken.begin(), taken.end());
    part = part.subspan(taken.size());
    if (filling_.size() == piece_size_) Launch();
  }
}

void PatchFileEncoder::Finish() {
  if (taken_ != size_) throw std::logic_error("fewer bytes than the file's length");
  if (!filling_.empty()) Launch();
  while (!packing_.empty()) WriteOldest();
}

// Packs the piece handed in on a thread of its own, once fewer than
// `threads_` are being packed.
void PatchFileEncoder::Launch() {
  if (packing_.size() == threads_) WriteOldest();
  packing_.push_back(std::async(std::launch::async, [piece = std::move(filling_)] {
    std::vector<std::uint8_t> packed;
    if (!PackPiece(piece, packed)) throw std::bad_alloc();
    return packed;
  }));
  filling_ = {};
}

// Waits for the oldest piece being packed and writes it out.
void PatchFileEncoder::WriteOldest() {
  const std::vector<std::uint8_t> packed = packing_.front().get();
  packing_.pop_front();
  write_(packed);
}

std::uint64_t PatchFileEncoderMemory(std::size_t piece_size) {
  // The piece, its stream (no larger than the piece and a little more) and
  // the encoder's match finder, which is several times the dictionary.
  return XzPieceEncoderMemory(piece_size) + 2 * std::uint64_t{piece_size};
}

std::vector<std::uint8_t> PackPatchFile(std::span<const std::uint8_t> file, std::size_t piece_size) {
  std::vector<std::uint8_t> out;
  PatchFileEncoder encoder(
      file.size(), [&out](std::span<const std::uint8_t> piece) { out.insert(out.end(), piece.begin(), piece.end()); },
      1, piece_size);
  encoder.Add(file);
  encoder.Finish();
  return out;
}

}  // namespace patch_resource
