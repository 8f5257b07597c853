#include "patch_resource/patch_file_pieces.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "patch_resource/piece_ring.h"
#include "patch_resource/xz_piece.h"

namespace patch_resource {
namespace {

std::uint64_t LittleEndian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

bool BeginsWith(std::span<const std::uint8_t> resource, std::span<const std::uint8_t> marker) {
  return resource.size() >= marker.size() && std::equal(marker.begin(), marker.end(), resource.begin());
}

// Why a piece that liblzma did not unpack is not to be had.
const char* PieceFault(XzPieceResult result) {
  switch (result) {
    case XzPieceResult::kNotXzCrc64: return "a piece is not an .xz stream with a CRC64 check";
    case XzPieceResult::kWrongLength: return "a piece does not give its length";
    case XzPieceResult::kTrailingBytes: return "data after the end of a piece";
    case XzPieceResult::kTooLarge: return "a piece asks for a larger dictionary than its length needs";
    default: return "a piece is damaged";
  }
}

// The .xz streams of a packed resource's pieces, as they follow one another;
// walked on the caller's thread, in the order of the pieces, as their work
// is prepared, so that nothing of the size of their count is held.
class PieceWalk {
 public:
  // Throws when the resource cannot hold `count` pieces (each takes the
  // bytes of its length at least, so the count then fits a size_t).
  PieceWalk(std::span<const std::uint8_t> pieces, std::uint64_t count) : rest_(pieces), count_(count) {
    if (count > pieces.size() / kPackedPieceHeaderSize) throw DamagedPatchResource("it is shorter than its pieces");
    if (count == 0 && !pieces.empty()) throw DamagedPatchResource("data after its last piece");
  }
  std::size_t count() const { return static_cast<std::size_t>(count_); }

  // The next piece's stream; or why the resource does not hold it, the
  // last one followed by nothing else.
  const char* Next(std::span<const std::uint8_t>& stream) {
    if (rest_.size() < kPackedPieceHeaderSize) return "it ends before its last piece";
    const std::uint64_t length = LittleEndian(rest_.first(kPackedPieceHeaderSize));
    rest_ = rest_.subspan(kPackedPieceHeaderSize);
    if (length > rest_.size()) return "a piece runs past its end";
    stream = rest_.first(static_cast<std::size_t>(length));
    rest_ = rest_.subspan(static_cast<std::size_t>(length));
    if (++walked_ == count_ && !rest_.empty()) return "data after its last piece";
    return nullptr;
  }

 private:
  std::span<const std::uint8_t> rest_;
  const std::uint64_t count_;
  std::uint64_t walked_ = 0;
};

}  // namespace

// One piece unpacked, and with a key digested, on a worker.
class PatchFilePieces::Unpacking final : public platform::Work {
 public:
  Unpacking(PieceWalk& walk, std::uint64_t file_size, std::size_t piece_size, const DigestKey* key,
            const std::atomic<bool>& stop)
      : walk_(walk),
        file_size_(file_size),
        piece_size_(piece_size),
        key_(key),
        stop_(stop),
        // Not zeroed: the decoder fills it on a worker (zeroing the slots
        // took 0.2 s of the 32-bit front end's window thread under qemu).
        piece_(std::make_unique_for_overwrite<std::uint8_t[]>(
            static_cast<std::size_t>(std::min<std::uint64_t>(piece_size, file_size)))),
        digests_(key ? piece_size / DigestPartSize(piece_size) : 0) {}

  void Prepare(std::size_t piece) {
    index_ = piece;
    result_ = XzPieceResult::kDamaged;
    reason_ = walk_.Next(stream_);  // none: the stream was found
  }

  void Run() noexcept override {
    if (reason_) return;
    result_ = DecodeXzPiece(stream_, bytes(), &stop_);
    if (result_ != XzPieceResult::kOk && result_ != XzPieceResult::kOutOfMemory) reason_ = PieceFault(result_);
    if (result_ != XzPieceResult::kOk || !key_) return;
    const std::span<const std::uint8_t> piece = bytes();
    const std::size_t part_size = DigestPartSize(piece_size_);
    for (std::size_t at = 0, part = 0; at < piece.size(); at += part_size, ++part) {
      digests_[part] = DigestOf(*key_, piece.subspan(at, std::min(part_size, piece.size() - at)));
    }
  }

  // The piece, once its work is joined; throws when it was not unpacked.
  std::span<const std::uint8_t> Take() {
    if (result_ == XzPieceResult::kOutOfMemory) throw std::bad_alloc();
    if (result_ != XzPieceResult::kOk) throw DamagedPatchResource(reason_ ? reason_ : "it was not unpacked");
    return bytes();
  }
  // The digests of the piece's parts, once its work is joined.
  std::span<const std::uint64_t> digests() const {
    const std::size_t part_size = DigestPartSize(piece_size_);
    const std::size_t length = PatchFilePieceLength(file_size_, piece_size_, index_);
    return std::span<const std::uint64_t>(digests_).first(key_ ? (length + part_size - 1) / part_size : 0);
  }

 private:
  std::span<std::uint8_t> bytes() {
    return std::span<std::uint8_t>(piece_.get(), PatchFilePieceLength(file_size_, piece_size_, index_));
  }

  PieceWalk& walk_;
  const std::uint64_t file_size_;
  const std::size_t piece_size_;
  const DigestKey* const key_;
  const std::atomic<bool>& stop_;
  std::unique_ptr<std::uint8_t[]> piece_;
  std::size_t index_ = 0;
  std::span<const std::uint8_t> stream_;
  XzPieceResult result_ = XzPieceResult::kDamaged;
  const char* reason_ = nullptr;  // why the piece is not to be had
  std::vector<std::uint64_t> digests_;  // with a key: one for each part
};

struct PatchFilePieces::Ring {
  explicit Ring(PieceWalk pieces) : walk(pieces) {}
  PieceWalk walk;
  std::optional<DigestKey> key;
  std::atomic<bool> stopping = false;  // set when the pieces in flight will not be taken
  std::optional<PieceRing<Unpacking>> ring;
};

bool IsPackedPatchResource(std::span<const std::uint8_t> resource) { return BeginsWith(resource, kPackedFamily); }

void CheckPatchResourceForm(std::span<const std::uint8_t> resource) {
  if (!IsPackedPatchResource(resource)) return;
  if (BeginsWith(resource, kDeflatedMarker)) {
    throw DamagedPatchResource("it holds the deflated pieces of an earlier build, which this program does not read");
  }
  if (!BeginsWith(resource, kPackedMarker)) throw DamagedPatchResource("it is of a form this program does not know");
  if (resource.size() < kPackedHeaderSize) throw DamagedPatchResource("its header is cut short");
  const std::uint64_t piece_size = LittleEndian(resource.subspan(kPackedPieceSizeOffset, 4));
  if (piece_size == 0 || piece_size > kLargestPackedPiece) throw DamagedPatchResource("its piece length is out of range");
}

PatchFilePieces::PatchFilePieces(std::span<const std::uint8_t> resource, platform::Workers& workers,
                                 const DigestKey* key) {
  CheckPatchResourceForm(resource);
  if (!IsPackedPatchResource(resource)) {
    resource_ = resource;
    size_ = resource.size();
    return;
  }
  size_ = LittleEndian(resource.subspan(kPackedFileSizeOffset, 8));
  piece_size_ = static_cast<std::size_t>(LittleEndian(resource.subspan(kPackedPieceSizeOffset, 4)));
  auto ring = std::make_unique<Ring>(
      PieceWalk(resource.subspan(kPackedHeaderSize), size_ / piece_size_ + (size_ % piece_size_ != 0)));
  if (key) ring->key = *key;
  const DigestKey* ring_key = ring->key ? &*ring->key : nullptr;
  const std::uint64_t slot_memory = piece_size_ + XzPieceDecoderMemory(piece_size_);
  ring->ring.emplace(workers, ring->walk.count(), static_cast<std::size_t>(kPiecesInFlightMemory / slot_memory),
                     [&] {
                       return std::make_unique<Unpacking>(ring->walk, size_, piece_size_, ring_key, ring->stopping);
                     });
  ring_ = std::move(ring);
}

PatchFilePieces::~PatchFilePieces() {
  // The ring joins the pieces in flight as it goes; none of them is taken
  // any more, so each ends within its next megabyte.
  if (ring_) ring_->stopping = true;
}

std::span<const std::uint8_t> PatchFilePieces::Next() {
  if (!ring_) {
    // A stored resource is in memory, so its length fits a size_t.
    const auto at = static_cast<std::size_t>(handed_out_);
    auto piece = resource_.subspan(at, std::min(resource_.size() - at, piece_size_));
    handed_out_ += piece.size();
    return piece;
  }
  Unpacking* unpacked = ring_->ring->Next();
  if (!unpacked) return {};
  auto piece = unpacked->Take();
  last_digests_ = unpacked->digests();
  return piece;
}

}  // namespace patch_resource
