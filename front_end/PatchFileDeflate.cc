// The deflated form of the patch program file, which the build puts into
// the resources (front_end/packaging/deflate_patch_file.cc).
#include <zlib.h>

#include <algorithm>
#include <new>

#include "front_end/PatchFilePieces.h"

namespace front_end {

// Writes the marker and the length, then calls deflate until it reports the stream's end,
// gathering the output through a buffer of one piece.
std::vector<std::uint8_t> DeflatePatchFile(std::span<const std::uint8_t> file) {
  constexpr std::size_t kLargestFeed = std::size_t{1} << 30;
  std::vector<std::uint8_t> out(kDeflatedMarker.begin(), kDeflatedMarker.end());
  // Lowest byte first: a length of 258 is written as 2, 1 and six zeros.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(std::uint64_t{file.size()} >> (8 * i)));

  z_stream zs{};
  if (deflateInit(&zs, Z_BEST_COMPRESSION) != Z_OK) throw std::bad_alloc();
  std::vector<std::uint8_t> piece(kPatchFilePieceSize);
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    if (zs.avail_in == 0 && !file.empty()) {
      // zlib counts input in a uInt, so a larger file is fed in slices that the cast below cannot
      // truncate.
      auto feed = file.first(std::min(file.size(), kLargestFeed));
      file = file.subspan(feed.size());
      zs.next_in = const_cast<Bytef*>(feed.data());
      zs.avail_in = static_cast<uInt>(feed.size());
    }
    zs.next_out = piece.data();
    zs.avail_out = static_cast<uInt>(piece.size());
    // file is empty once its last slice is handed over, so Z_FINISH is passed from then on, until
    // the stream ends. An empty file gets it at once.
    result = deflate(&zs, file.empty() ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_STREAM_ERROR) {
      deflateEnd(&zs);
      throw std::bad_alloc();
    }
    out.insert(out.end(), piece.begin(), piece.begin() + (piece.size() - zs.avail_out));
  }
  deflateEnd(&zs);
  return out;
}

}  // namespace front_end
