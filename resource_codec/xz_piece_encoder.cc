// Making one piece at LZMA2's strongest setting (host builds: the tools).
#include <lzma.h>

#include <array>

#include "resource_codec/xz_piece.h"

namespace resource_codec {

bool EncodeXzPiece(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& piece) {
  lzma_options_lzma options{};
  if (lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME)) return false;
  // A dictionary past the piece's length finds nothing more and only makes
  // the decoder hold more.
  options.dict_size = XzPieceDictionary(data.size());
  std::array<lzma_filter, 2> filters = {{{LZMA_FILTER_LZMA2, &options},
                                                {LZMA_VLI_UNKNOWN, nullptr}}};
  piece.resize(lzma_stream_buffer_bound(data.size()));
  std::size_t written = 0;
  const lzma_ret ret = lzma_stream_buffer_encode(filters.data(), LZMA_CHECK_CRC64, nullptr, data.data(),
                                                 data.size(), piece.data(), &written, piece.size());
  piece.resize(ret == LZMA_OK ? written : 0);
  return ret == LZMA_OK;
}

}  // namespace resource_codec
