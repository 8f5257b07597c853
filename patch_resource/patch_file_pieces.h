// The patch program file as a resource holds it, handed out piece by piece,
// so that neither writing nor checking it ever needs a buffer of its size.
//
// A resource holds the file in one of two forms:
// - stored: the file itself, byte for byte (what every older patch.dll
//   holds; the file begins with "MZ");
// - deflated: the 8 bytes of kDeflatedMarker, the file's length as 8 bytes
//   little-endian, then the file's pieces of kPatchFilePieceSize bytes (the
//   last one: the rest), each as its deflated length (4 bytes little-endian)
//   and a zlib stream of its own (RFC 1950: deflate with the zlib header and
//   the Adler-32 of the piece), made at zlib's best level. As no piece
//   needs another to be inflated, the workers inflate several at once.
// A resource that does not begin with kDeflatedFamily is the stored form; one
// that begins with it but not with the marker is a form this build does not
// know, and is refused as damaged.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/workers.h"

namespace patch_resource {

inline constexpr std::array<std::uint8_t, 6> kDeflatedFamily = {'P', 'A', 'T', 'C', 'H', 'Z'};
inline constexpr std::array<std::uint8_t, 8> kDeflatedMarker = {'P', 'A', 'T', 'C', 'H', 'Z', '0', '2'};
inline constexpr std::size_t kDeflatedHeaderSize = 16;     // the marker and the length
inline constexpr std::size_t kDeflatedPieceHeaderSize = 4;  // a piece's deflated length
// The length of every piece but the last, and the largest piece handed out.
inline constexpr std::size_t kPatchFilePieceSize = std::size_t{1} << 20;

// The length of piece `piece` of a file of `file_size` bytes.
inline std::size_t PatchFilePieceLength(std::uint64_t file_size, std::size_t piece) {
  const std::uint64_t at = std::uint64_t{piece} * kPatchFilePieceSize;
  return static_cast<std::size_t>(std::min<std::uint64_t>(file_size - at, kPatchFilePieceSize));
}

// A deflated resource that does not give the file it announces.
class DamagedPatchResource : public std::runtime_error {
 public:
  explicit DamagedPatchResource(const std::string& reason)
      : std::runtime_error("The patch program resource is damaged: " + reason) {}
};

// Whether the resource is anything but the stored form.
bool IsDeflatedPatchResource(std::span<const std::uint8_t> resource);

class PatchFilePieces {
 public:
  // A deflated resource's pieces are inflated by `workers`, a few ahead of
  // the caller. Throws DamagedPatchResource for a deflated resource whose pieces do not
  // add up to the length it announces, and std::bad_alloc.
  PatchFilePieces(std::span<const std::uint8_t> resource, platform::Workers& workers);
  ~PatchFilePieces();
  PatchFilePieces(const PatchFilePieces&) = delete;
  PatchFilePieces& operator=(const PatchFilePieces&) = delete;

  bool deflated() const { return ring_ != nullptr; }
  // The file's length.
  std::uint64_t size() const { return size_; }
  // The next piece of the file (at most kPatchFilePieceSize bytes; valid
  // until the next call), empty after its end. Throws DamagedPatchResource
  // when a deflated piece is damaged or does not give its length, and
  // std::bad_alloc when zlib gets no memory.
  std::span<const std::uint8_t> Next();

 private:
  class Inflating;
  struct Ring;
  std::span<const std::uint8_t> resource_;
  std::uint64_t size_ = 0;
  std::uint64_t handed_out_ = 0;  // of a stored resource
  std::unique_ptr<Ring> ring_;
};

// Makes the deflated form of a file of `size` bytes from its bytes handed
// in in parts of any length (patch_file_deflate.cc, so that a program that
// only reads the resource links no deflater). `threads` pieces are deflated
// at a time, each on a thread of its own when there are several; the form
// is the same however many. It comes out through `write`, its header first,
// then each piece's length and stream. Throws std::bad_alloc when zlib gets
// no memory, and std::logic_error when the parts handed in do not add up to
// `size`.
class PatchFileDeflater {
 public:
  using Sink = std::function<void(std::span<const std::uint8_t>)>;
  PatchFileDeflater(std::uint64_t size, Sink write, unsigned threads = 1);
  ~PatchFileDeflater();
  PatchFileDeflater(const PatchFileDeflater&) = delete;
  PatchFileDeflater& operator=(const PatchFileDeflater&) = delete;

  void Add(std::span<const std::uint8_t> part);
  // Writes the rest once all `size` bytes are in.
  void Finish();

 private:
  void DeflateBatch();
  std::uint64_t size_;
  std::uint64_t taken_ = 0;
  Sink write_;
  unsigned threads_;
  std::vector<std::vector<std::uint8_t>> batch_;  // whole pieces, the last one maybe filling
};

// The deflated form of a whole file in memory.
std::vector<std::uint8_t> DeflatePatchFile(std::span<const std::uint8_t> file);

}  // namespace patch_resource

