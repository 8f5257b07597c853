/*
 * Hands out the patch program file piece by piece, as views of a stored resource or inflated into
 * one reused buffer. The constructor picks the form by the marker and, for a deflated resource,
 * reads the announced length and creates the Inflater. The resource's bytes must outlive the
 * object. Next has to be called until it returns an empty piece, because a stream that ends short
 * of the announced length, or data after it, is reported only by that last call.
 */
#include "front_end/PatchFilePieces.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <vector>

namespace front_end {
namespace {

// zlib counts its input and output in unsigned ints.
constexpr std::size_t kLargestFeed = std::size_t{1} << 30;

std::uint64_t LittleEndian64(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 8; i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

// Pairs the zlib stream with its output buffer. A throwing constructor skips the destructor, so
// inflateEnd runs only after a successful inflateInit.
struct PatchFilePieces::Inflater {
  z_stream stream{};
  std::vector<std::uint8_t> piece;
  bool ended = false;  // the stream's end was met

  Inflater() : piece(kPatchFilePieceSize) {
    int result = inflateInit(&stream);
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result != Z_OK) throw DamagedPatchResource("zlib cannot start");
  }
  ~Inflater() { inflateEnd(&stream); }
};

bool IsDeflatedPatchResource(std::span<const std::uint8_t> resource) {
  return resource.size() >= kDeflatedMarker.size() &&
         std::equal(kDeflatedMarker.begin(), kDeflatedMarker.end(), resource.begin());
}

PatchFilePieces::PatchFilePieces(std::span<const std::uint8_t> resource) {
  if (!IsDeflatedPatchResource(resource)) {
    resource_ = resource;
    size_ = resource.size();
    return;
  }
  if (resource.size() < kDeflatedHeaderSize) throw DamagedPatchResource("its header is cut short");
  size_ = LittleEndian64(resource.subspan(kDeflatedMarker.size(), 8));
  resource_ = resource.subspan(kDeflatedHeaderSize);
  inflater_ = std::make_unique<Inflater>();
}

PatchFilePieces::~PatchFilePieces() = default;

std::span<const std::uint8_t> PatchFilePieces::Next() {
  if (!inflater_) {
    // A view into the resource, without a copy. At the end the remaining length is zero, which
    // gives the empty piece.
    auto piece = resource_.subspan(handed_out_, std::min<std::uint64_t>(size_ - handed_out_, kPatchFilePieceSize));
    handed_out_ += piece.size();
    return piece;
  }
  auto& zs = inflater_->stream;
  auto& piece = inflater_->piece;
  zs.next_out = piece.data();
  zs.avail_out = static_cast<uInt>(piece.size());
  // Runs until the buffer is full or the stream has ended, so only the last non-empty piece can be
  // shorter than kPatchFilePieceSize.
  while (zs.avail_out > 0 && !inflater_->ended) {
    if (zs.avail_in == 0 && !resource_.empty()) {
      auto feed = resource_.first(std::min(resource_.size(), kLargestFeed));
      resource_ = resource_.subspan(feed.size());
      zs.next_in = const_cast<Bytef*>(feed.data());
      zs.avail_in = static_cast<uInt>(feed.size());
    }
    // Kept to recognise a call without progress: Z_BUF_ERROR with both counts unchanged, while the
    // buffer has room, means that the input has run out.
    const uInt room = zs.avail_out;
    const uInt fed = zs.avail_in;
    int result = inflate(&zs, Z_NO_FLUSH);
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result == Z_STREAM_END) {
      inflater_->ended = true;
    } else if (result == Z_BUF_ERROR && zs.avail_out == room && zs.avail_in == fed) {
      throw DamagedPatchResource("the data ends before the file does");
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      throw DamagedPatchResource(zs.msg ? zs.msg : "zlib error " + std::to_string(result));
    }
  }
  const std::size_t made = piece.size() - zs.avail_out;
  handed_out_ += made;
  // Tested before the piece is returned, so a piece that passes the announced length does not
  // reach the caller.
  if (handed_out_ > size_) throw DamagedPatchResource("it gives more than the file's length");
  // Nothing made means that the stream has ended, so the total is final: 90 bytes made of 100
  // announced throws here.
  if (made == 0 && handed_out_ != size_) throw DamagedPatchResource("it gives less than the file's length");
  if (made == 0 && (zs.avail_in != 0 || !resource_.empty())) throw DamagedPatchResource("data after its end");
  return {piece.data(), made};
}

}  // namespace front_end
