// The patch program file as a resource holds it, handed out piece by piece,
// so that neither writing nor checking it ever needs a buffer of its size.
//
// A resource holds the file in one of two forms:
// - stored: the file itself, byte for byte (the file begins with "MZ");
// - packed: the 8 bytes of kPackedMarker, the file's length (8 bytes
//   little-endian), the length of its pieces (4 bytes little-endian, at most
//   kLargestPackedPiece), then each piece of that length (the last one: the
//   rest) as the length of its .xz stream (4 bytes little-endian) and that
//   stream (xz_piece.h: LZMA2 at its strongest preset, the piece's CRC64
//   checked).
//   As no piece needs another to be unpacked, the workers unpack several at
//   once.
// A resource that begins with kPackedFamily but not with the marker is a form
// this build does not read: the deflated pieces of kDeflatedMarker, which
// earlier builds of this branch made and none shipped, or one unknown; it
// is refused, before the update run changes anything
// (CheckPatchResourceForm).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "patch_resource/keyed_digest.h"
#include "platform/workers.h"

namespace patch_resource {

inline constexpr std::array<std::uint8_t, 5> kPackedFamily = {'P', 'A', 'T', 'C', 'H'};
inline constexpr std::array<std::uint8_t, 8> kPackedMarker = {'P', 'A', 'T', 'C', 'H', 'X', '0', '3'};
inline constexpr std::array<std::uint8_t, 8> kDeflatedMarker = {'P', 'A', 'T', 'C', 'H', 'Z', '0', '2'};
inline constexpr std::size_t kPackedFileSizeOffset = 8;
inline constexpr std::size_t kPackedPieceSizeOffset = 16;
inline constexpr std::size_t kPackedHeaderSize = 20;     // the marker, the file's and the pieces' lengths
inline constexpr std::size_t kPackedPieceHeaderSize = 4;  // a piece's stream length
// The pieces the build makes: large enough that LZMA2 keeps nearly all of
// its ratio over the whole file, small enough that a few in flight fit the
// 32-bit front end's address space beside the mapped resource.
inline constexpr std::size_t kPackedPieceSize = std::size_t{16} << 20;
inline constexpr std::size_t kLargestPackedPiece = std::size_t{64} << 20;
// The pieces a stored resource is handed out in.
inline constexpr std::size_t kStoredPieceSize = std::size_t{1} << 20;
// What the pieces in flight may take at once (each its output and its
// decoder), and the parts read back for the check. The 32-bit front end
// has the packed resource mapped too: on the big product (a resource of
// 237 MB) it holds 315 MB besides the pieces, so that 264 MiB (13 pieces of
// 16 MiB in flight) keeps its peak below 600 MB.
inline constexpr std::uint64_t kPiecesInFlightMemory = sizeof(void*) == 4 ? std::uint64_t{264} << 20
                                                                          : std::uint64_t{1} << 30;

// With a key, each packed piece is digested in parts of this length (the
// whole piece when its length is no multiple of it), so that the written
// file's check reads it back in parts of a megabyte rather than whole
// pieces: a sixteenth of the memory, and read into buffers the processor's
// cache still holds when the workers digest them.
inline constexpr std::size_t kDigestPartSize = std::size_t{1} << 20;
inline std::size_t DigestPartSize(std::size_t piece_size) {
  return piece_size % kDigestPartSize == 0 ? kDigestPartSize : piece_size;
}

// The length of piece `piece` of a file of `file_size` bytes in pieces of
// `piece_size`.
inline std::size_t PatchFilePieceLength(std::uint64_t file_size, std::size_t piece_size, std::size_t piece) {
  const std::uint64_t at = std::uint64_t{piece} * piece_size;
  return static_cast<std::size_t>(std::min<std::uint64_t>(file_size - at, piece_size));
}

// A resource that does not give the file it announces, or one of a form this
// build does not read.
class DamagedPatchResource : public std::runtime_error {
 public:
  explicit DamagedPatchResource(const std::string& reason)
      : std::runtime_error("The patch program resource is damaged: " + reason) {}
};

// Whether the resource is anything but the stored form.
bool IsPackedPatchResource(std::span<const std::uint8_t> resource);

// Throws DamagedPatchResource unless the resource is stored or has the
// packed form's header (its pieces are checked as they are unpacked).
void CheckPatchResourceForm(std::span<const std::uint8_t> resource);

class PatchFilePieces {
 public:
  // A packed resource's pieces are unpacked by `workers`, a few ahead of the
  // caller, as many at once as kPiecesInFlightMemory holds; with a `key`,
  // each piece's keyed digest is taken there too. Throws
  // DamagedPatchResource as CheckPatchResourceForm does and for a packed
  // resource whose pieces do not add up to the length it announces, and
  // std::bad_alloc.
  PatchFilePieces(std::span<const std::uint8_t> resource, platform::Workers& workers,
                  const DigestKey* key = nullptr);
  // Pieces still in flight are stopped (each within a megabyte of its
  // output) and joined.
  ~PatchFilePieces();
  PatchFilePieces(const PatchFilePieces&) = delete;
  PatchFilePieces& operator=(const PatchFilePieces&) = delete;

  bool packed() const { return ring_ != nullptr; }
  // The file's length.
  std::uint64_t size() const { return size_; }
  // The longest piece Next hands out.
  std::size_t piece_size() const { return piece_size_; }
  // The next piece of the file (at most piece_size() bytes; valid until the
  // next call), empty after its end. Throws DamagedPatchResource when a
  // packed piece is damaged or does not give its length, and std::bad_alloc
  // when liblzma gets no memory.
  std::span<const std::uint8_t> Next();
  // The keyed digests of the parts of the piece Next handed out last, in
  // their order (of a packed resource, made with a key; valid until the next
  // call): parts of DigestPartSize(piece_size()), the last one the rest.
  std::span<const std::uint64_t> LastDigests() const { return last_digests_; }

 private:
  class Unpacking;
  struct Ring;
  std::span<const std::uint8_t> resource_;
  std::uint64_t size_ = 0;
  std::size_t piece_size_ = kStoredPieceSize;
  std::uint64_t handed_out_ = 0;  // of a stored resource
  std::span<const std::uint64_t> last_digests_;
  std::unique_ptr<Ring> ring_;
};

// Makes the packed form of a file of `size` bytes from its bytes handed in
// in parts of any length (patch_file_encode.cc, host builds only, so that a
// program that only reads the resource links no encoder). Up to `threads`
// pieces are packed at a time, each on a thread of its own, the next one
// started as soon as the oldest is written; the form is the same however
// many. It comes out through `write`,
// its header first, then each piece's length and stream. Throws
// std::bad_alloc when liblzma gets no memory, and std::logic_error when the
// parts handed in do not add up to `size` or the piece size is out of range.
class PatchFileEncoder {
 public:
  using Sink = std::function<void(std::span<const std::uint8_t>)>;
  PatchFileEncoder(std::uint64_t size, Sink write, unsigned threads = 1, std::size_t piece_size = kPackedPieceSize);
  ~PatchFileEncoder();
  PatchFileEncoder(const PatchFileEncoder&) = delete;
  PatchFileEncoder& operator=(const PatchFileEncoder&) = delete;

  void Add(std::span<const std::uint8_t> part);
  // Writes the rest once all `size` bytes are in.
  void Finish();

 private:
  void Launch();
  void WriteOldest();
  std::uint64_t size_;
  std::uint64_t taken_ = 0;
  Sink write_;
  unsigned threads_;
  std::size_t piece_size_;
  std::vector<std::uint8_t> filling_;  // the piece being handed in
  std::deque<std::future<std::vector<std::uint8_t>>> packing_;  // each piece's length and stream, in order
};

// The memory packing one piece of `piece_size` takes on a thread: the
// encoder's, the piece and its stream.
std::uint64_t PatchFileEncoderMemory(std::size_t piece_size);

// The packed form of a whole file in memory.
std::vector<std::uint8_t> PackPatchFile(std::span<const std::uint8_t> file, std::size_t piece_size = kPackedPieceSize);

}  // namespace patch_resource
