// The patch program file as a resource holds it, handed out piece by piece,
// so that neither writing nor checking it ever needs a buffer of its size.
//
// A resource holds the file in one of two forms:
// - stored: the file itself, byte for byte (what every older patch.dll
//   holds; the file begins with "MZ");
// - deflated: the 8 bytes of kDeflatedMarker, the file's length as 8 bytes
//   little-endian, then the file as one zlib stream (RFC 1950: deflate with
//   the zlib header and the Adler-32 of the file), made at zlib's best level.
// A resource that does not begin with the marker is the stored form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace front_end {

inline constexpr std::array<std::uint8_t, 8> kDeflatedMarker = {'P', 'A', 'T', 'C', 'H', 'Z', '0', '1'};
inline constexpr std::size_t kDeflatedHeaderSize = 16;  // the marker and the length
// The largest piece handed out.
inline constexpr std::size_t kPatchFilePieceSize = std::size_t{1} << 20;

// A deflated resource that does not give the file it announces.
class DamagedPatchResource : public std::runtime_error {
 public:
  explicit DamagedPatchResource(const std::string& reason)
      : std::runtime_error("The patch program resource is damaged: " + reason) {}
};

bool IsDeflatedPatchResource(std::span<const std::uint8_t> resource);

class PatchFilePieces {
 public:
  // Throws DamagedPatchResource for a deflated resource shorter than its
  // header, std::bad_alloc when zlib gets no memory.
  explicit PatchFilePieces(std::span<const std::uint8_t> resource);
  ~PatchFilePieces();
  PatchFilePieces(const PatchFilePieces&) = delete;
  PatchFilePieces& operator=(const PatchFilePieces&) = delete;

  bool deflated() const { return inflater_ != nullptr; }
  // The file's length.
  std::uint64_t size() const { return size_; }
  // The next piece of the file (at most kPatchFilePieceSize bytes; valid
  // until the next call), empty after its end. Throws DamagedPatchResource
  // when the deflated data is damaged, ends early or gives more than the
  // announced length, and std::bad_alloc when zlib gets no memory.
  std::span<const std::uint8_t> Next();

 private:
  struct Inflater;
  std::span<const std::uint8_t> resource_;
  std::uint64_t size_ = 0;
  std::uint64_t handed_out_ = 0;
  std::unique_ptr<Inflater> inflater_;
};

// Makes the deflated form of a file of `size` bytes at zlib's best level
// from its bytes handed in piece by piece (PatchFileDeflate.cc, so that a
// program that only reads the resource links no deflater). The form comes
// out through `write` in pieces of at most kPatchFilePieceSize bytes, its
// header first. Throws std::bad_alloc when zlib gets no memory, and
// std::logic_error when the pieces handed in do not add up to `size`.
class PatchFileDeflater {
 public:
  using Sink = std::function<void(std::span<const std::uint8_t>)>;
  PatchFileDeflater(std::uint64_t size, Sink write);
  ~PatchFileDeflater();
  PatchFileDeflater(const PatchFileDeflater&) = delete;
  PatchFileDeflater& operator=(const PatchFileDeflater&) = delete;

  void Add(std::span<const std::uint8_t> piece);
  // Ends the stream once all `size` bytes are in.
  void Finish();

 private:
  struct Deflater;
  void Run(std::span<const std::uint8_t> input, bool finish);
  std::uint64_t size_;
  std::uint64_t taken_ = 0;
  Sink write_;
  std::unique_ptr<Deflater> deflater_;
};

// The deflated form of a whole file in memory.
std::vector<std::uint8_t> DeflatePatchFile(std::span<const std::uint8_t> file);

}  // namespace front_end
