// One piece of a resource, compressed by itself as an .xz stream (liblzma):
// made at LZMA2's strongest preset, and unpacked into a buffer of exactly
// the length the caller knows, with the stream's CRC64 checked.
//
// A piece is one complete .xz stream (the container of xz-utils): stream
// header, one block of LZMA2 data (none for an empty piece) with the CRC64 of
// the piece, the index of its sizes, stream footer. Each piece needs no other
// to be unpacked, so several are unpacked at once on worker threads; the
// dictionary is no larger than the piece nor than kXzLargestDictionary,
// which bounds what unpacking one piece holds (XzPieceDecoderMemory).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace patch_resource {

// The largest dictionary a piece names. The decoder holds it beside the
// piece it unpacks: with 4 MiB, a piece of 16 MiB takes 20 MiB in flight
// instead of 32, and the patch payloads' copies reach back no further (on
// the big product's payload the pieces are 0.7 % larger than with a
// dictionary of their whole length).
inline constexpr std::uint32_t kXzLargestDictionary = std::uint32_t{4} << 20;

enum class XzPieceResult {
  kOk,
  kNotXzCrc64,    // not an .xz stream, or one without a CRC64 of its piece
  kDamaged,       // its data, a header or the check does not hold
  kWrongLength,   // a whole, sound stream of another length than the buffer's
  kTrailingBytes, // bytes after the stream's end
  kTooLarge,      // it asks for a larger dictionary than its length needs
  kOutOfMemory,
  kStopped,       // told to stop before it was done
};

// What the result says, for a message (ASCII).
const char* XzPieceResultText(XzPieceResult result);

// The dictionary for a piece of `length` bytes: the smallest one an .xz
// header can name that holds the whole piece, at most kXzLargestDictionary.
std::uint32_t XzPieceDictionary(std::size_t length);

// The memory unpacking a piece of `length` bytes takes besides the caller's
// buffers (liblzma's decoder state and dictionary).
std::uint64_t XzPieceDecoderMemory(std::size_t length);

// Unpacks `piece` into `out`, which must be its exact length. Writes nothing
// outside `out`; on any result but kOk, `out`'s contents are unspecified.
// Once `stop` (when given) is set, it ends within a megabyte of output with
// kStopped, so that work nobody will take ends soon.
XzPieceResult DecodeXzPiece(std::span<const std::uint8_t> piece, std::span<std::uint8_t> out,
                            const std::atomic<bool>* stop = nullptr);

// The memory compressing a piece of `length` bytes takes besides the
// caller's buffers (host builds only).
std::uint64_t XzPieceEncoderMemory(std::size_t length);

// Compresses `data` at preset 9, tuned for patch payloads (host builds
// only).
// Returns false only when liblzma gets no memory.
bool EncodeXzPiece(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& piece);

}  // namespace patch_resource
