// Making one piece at LZMA2's strongest preset (host builds: the tools).
#include <lzma.h>

#include <array>
#include <cstdint>

#include "patch_resource/xz_piece.h"

namespace patch_resource {

namespace {

// The strongest preset, with a dictionary no larger than the piece (one past
// its length finds nothing more) nor than kXzLargestDictionary, as the
// decoder holds it beside its piece. A
// patch payload's commands and literals fall on no boundary of 2^n bytes and
// its literals follow their neighbours loosely: no position bits and one
// bit of literal context make pieces of the payload about 0.5 % smaller
// than the preset's own, where the extreme search made them larger and no
// faster.
bool PieceOptions(std::size_t length, lzma_options_lzma& options) {
  if (lzma_lzma_preset(&options, 9)) return false;
  options.dict_size = XzPieceDictionary(length);
  options.lc = 1;
  options.pb = 0;
  return true;
}

}  // namespace

std::uint64_t XzPieceEncoderMemory(std::size_t length) {
  lzma_options_lzma options{};
  if (!PieceOptions(length, options)) return UINT64_MAX;
  const std::array<lzma_filter, 2> filters = {{{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}}};
  return lzma_raw_encoder_memusage(filters.data());
}

bool EncodeXzPiece(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& piece) {
  lzma_options_lzma options{};
  if (!PieceOptions(data.size(), options)) return false;
  std::array<lzma_filter, 2> filters = {{{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}}};
  piece.resize(lzma_stream_buffer_bound(data.size()));
  std::size_t written = 0;
  const lzma_ret ret = lzma_stream_buffer_encode(filters.data(), LZMA_CHECK_CRC64, nullptr, data.data(),
                                                 data.size(), piece.data(), &written, piece.size());
  piece.resize(ret == LZMA_OK ? written : 0);
  return ret == LZMA_OK;
}

}  // namespace patch_resource
