// The deflated form of the patch program file, which the build puts into
// the resources (front_end/packaging/deflate_patch_file.cc).
#include <zlib.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "front_end/PatchFilePieces.h"

namespace front_end {
namespace {

// zlib counts its input and output in unsigned ints.
constexpr std::size_t kLargestFeed = std::size_t{1} << 30;

}  // namespace

struct PatchFileDeflater::Deflater {
  // Zeroed because deflateInit reads the allocator fields, where null selects zlib's own.
  z_stream stream{};
  std::vector<std::uint8_t> piece;

  Deflater() : piece(kPatchFilePieceSize) {
    // A throw here skips the destructor, so deflateEnd only sees an initialized stream.
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) throw std::bad_alloc();
  }
  ~Deflater() { deflateEnd(&stream); }
};

PatchFileDeflater::PatchFileDeflater(std::uint64_t size, Sink write)
    : size_(size), write_(std::move(write)), deflater_(std::make_unique<Deflater>()) {
  std::vector<std::uint8_t> header(kDeflatedMarker.begin(), kDeflatedMarker.end());
  // Lowest byte first: a size of 0x1234 gives 34 12 and six zero bytes.
  for (int i = 0; i < 8; ++i) header.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  write_(header);
}

// Defined here, where Deflater is a complete type that unique_ptr can delete.
PatchFileDeflater::~PatchFileDeflater() = default;

void PatchFileDeflater::Add(std::span<const std::uint8_t> piece) {
  // taken_ never exceeds size_, so the subtraction cannot wrap, whereas a sum could.
  if (piece.size() > size_ - taken_) throw std::logic_error("more bytes than the file's length");
  taken_ += piece.size();
  while (!piece.empty()) {
    // A piece of 3 GiB goes in as three feeds of 1 GiB.
    auto feed = piece.first(std::min(piece.size(), kLargestFeed));
    piece = piece.subspan(feed.size());
    Run(feed, false);
  }
}

void PatchFileDeflater::Finish() {
  if (taken_ != size_) throw std::logic_error("fewer bytes than the file's length");
  Run({}, true);
}

// Feeds `input` through the deflater and writes out what it makes; with
// `finish`, until the stream's end.
void PatchFileDeflater::Run(std::span<const std::uint8_t> input, bool finish) {
  auto& zs = deflater_->stream;
  auto& piece = deflater_->piece;
  zs.next_in = const_cast<Bytef*>(input.data());
  zs.avail_in = static_cast<uInt>(input.size());
  for (;;) {
    zs.next_out = piece.data();
    zs.avail_out = static_cast<uInt>(piece.size());
    int result = deflate(&zs, finish ? Z_FINISH : Z_NO_FLUSH);
    // Z_BUF_ERROR passes: it only means that this call had nothing left to do, as when the
    // previous one filled the buffer exactly.
    if (result == Z_STREAM_ERROR) throw std::bad_alloc();
    const std::size_t made = piece.size() - zs.avail_out;
    if (made > 0) write_(std::span<const std::uint8_t>(piece).first(made));
    // A full buffer may leave output pending inside zlib, so without finish the loop ends only
    // when room is left over.
    if (finish ? result == Z_STREAM_END : zs.avail_in == 0 && zs.avail_out > 0) return;
  }
}

std::vector<std::uint8_t> DeflatePatchFile(std::span<const std::uint8_t> file) {
  std::vector<std::uint8_t> out;
  // The header reaches this sink during construction, so out must exist before the deflater.
  PatchFileDeflater deflater(file.size(), [&out](std::span<const std::uint8_t> piece) {
    out.insert(out.end(), piece.begin(), piece.end());
  });
  deflater.Add(file);
  deflater.Finish();
  return out;
}

}  // namespace front_end
