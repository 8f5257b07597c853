// Unpacking one piece (every build) and the sizes both sides agree on.
#include "patch_resource/xz_piece.h"

#include <lzma.h>

#include <algorithm>
#include <array>

namespace patch_resource {
namespace {

// The .xz stream header: magic bytes, then the stream flags, of which the
// second byte names the check (LZMA_CHECK_CRC64 = 4).
constexpr std::array<std::uint8_t, 6> kXzMagic = {0xFD, '7', 'z', 'X', 'Z', 0x00};
constexpr std::size_t kXzHeaderSize = 12;
constexpr std::size_t kXzCheckFlagOffset = 7;

bool HasXzCrc64Header(std::span<const std::uint8_t> piece) {
  if (piece.size() < kXzHeaderSize) return false;
  for (std::size_t i = 0; i < kXzMagic.size(); ++i) {
    if (piece[i] != kXzMagic[i]) return false;
  }
  return piece[kXzMagic.size()] == 0 && piece[kXzCheckFlagOffset] == LZMA_CHECK_CRC64;
}

XzPieceResult FromLzma(lzma_ret ret) {
  switch (ret) {
    case LZMA_MEM_ERROR: return XzPieceResult::kOutOfMemory;
    case LZMA_MEMLIMIT_ERROR: return XzPieceResult::kTooLarge;
    case LZMA_FORMAT_ERROR: return XzPieceResult::kNotXzCrc64;
    default: return XzPieceResult::kDamaged;
  }
}

}  // namespace

const char* XzPieceResultText(XzPieceResult result) {
  switch (result) {
    case XzPieceResult::kOk: return "unpacked";
    case XzPieceResult::kNotXzCrc64: return "not an .xz stream with a CRC64 check";
    case XzPieceResult::kDamaged: return "damaged";
    case XzPieceResult::kWrongLength: return "of another length than announced";
    case XzPieceResult::kTrailingBytes: return "followed by bytes after its end";
    case XzPieceResult::kTooLarge: return "asking for a larger dictionary than its length needs";
    case XzPieceResult::kOutOfMemory: return "out of memory";
    case XzPieceResult::kStopped: return "stopped";
  }
  return "unknown";
}

std::uint32_t XzPieceDictionary(std::size_t length) {
  // An .xz header names 2^n or 2^n + 2^(n-1) bytes, from 4 KiB on.
  std::uint32_t size = LZMA_DICT_SIZE_MIN;
  while (size < length && size < kXzLargestDictionary) {
    const std::uint32_t half_step = size + size / 2;
    size = (size & (size - 1)) == 0 ? half_step : (size / 3) * 4;
  }
  return size;
}

std::uint64_t XzPieceDecoderMemory(std::size_t length) {
  lzma_options_lzma options{};
  options.dict_size = XzPieceDictionary(length);
  const std::array<lzma_filter, 2> filters = {{{LZMA_FILTER_LZMA2, &options},
                                                {LZMA_VLI_UNKNOWN, nullptr}}};
  return lzma_raw_decoder_memusage(filters.data());
}

XzPieceResult DecodeXzPiece(std::span<const std::uint8_t> piece, std::span<std::uint8_t> out,
                            const std::atomic<bool>* stop) {
  // liblzma verifies the check only when it knows its kind, so a piece
  // without the CRC64 would go unchecked: refused before anything else.
  if (!HasXzCrc64Header(piece)) return XzPieceResult::kNotXzCrc64;
  // Through the stream calls rather than the one-buffer call: they tell a
  // cut piece (input used up) from a longer one (buffer full).
  lzma_stream stream = LZMA_STREAM_INIT;
  lzma_ret ret = lzma_stream_decoder(&stream, XzPieceDecoderMemory(out.size()), 0);
  if (ret != LZMA_OK) return FromLzma(ret);
  stream.next_in = piece.data();
  stream.avail_in = piece.size();
  stream.next_out = out.data();
  // The output is handed over a megabyte at a time, so that `stop` is looked
  // at between. Each call goes as far as the buffers allow; one that cannot
  // go further gives LZMA_BUF_ERROR.
  constexpr std::size_t kOutputStep = std::size_t{1} << 20;
  std::size_t held_back = out.size();
  do {
    if (stop && stop->load(std::memory_order_relaxed)) {
      lzma_end(&stream);
      return XzPieceResult::kStopped;
    }
    if (stream.avail_out == 0) {
      const std::size_t step = std::min(held_back, kOutputStep);
      stream.avail_out = step;
      held_back -= step;
    }
    ret = lzma_code(&stream, LZMA_FINISH);
  } while (ret == LZMA_OK);
  const std::size_t input_left = stream.avail_in;
  const std::size_t output_left = stream.avail_out + held_back;
  lzma_end(&stream);
  if (ret == LZMA_BUF_ERROR) return input_left == 0 ? XzPieceResult::kDamaged : XzPieceResult::kWrongLength;
  if (ret != LZMA_STREAM_END) return FromLzma(ret);
  if (output_left != 0) return XzPieceResult::kWrongLength;
  if (input_left != 0) return XzPieceResult::kTrailingBytes;
  return XzPieceResult::kOk;
}

}  // namespace patch_resource
