#include "patch_resource/patch_file_pieces.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "patch_resource/piece_ring.h"

namespace patch_resource {
namespace {

std::uint64_t LittleEndian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

// The zlib streams of a deflated resource's pieces, as they follow one
// another; walked on the caller's thread, in the order of the pieces, as
// their work is prepared, so that nothing of the size of their count is
// held.
class PieceWalk {
 public:
  // Throws when the resource cannot hold `count` pieces (each takes the
  // bytes of its length at least, so the count then fits a size_t).
  PieceWalk(std::span<const std::uint8_t> pieces, std::uint64_t count) : rest_(pieces), count_(count) {
    if (count > pieces.size() / kDeflatedPieceHeaderSize) throw DamagedPatchResource("it is shorter than its pieces");
    if (count == 0 && !pieces.empty()) throw DamagedPatchResource("data after its last piece");
  }
  std::size_t count() const { return static_cast<std::size_t>(count_); }

  // The next piece's stream; or why the resource does not hold it, the
  // last one followed by nothing else.
  const char* Next(std::span<const std::uint8_t>& stream) {
    if (rest_.size() < kDeflatedPieceHeaderSize) return "it ends before its last piece";
    const std::uint64_t length = LittleEndian(rest_.first(kDeflatedPieceHeaderSize));
    rest_ = rest_.subspan(kDeflatedPieceHeaderSize);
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

// One piece inflated on a worker.
class PatchFilePieces::Inflating final : public platform::Work {
 public:
  enum class Outcome { kInflated, kNoMemory, kDamaged };

  Inflating(PieceWalk& walk, std::uint64_t file_size)
      : walk_(walk), file_size_(file_size), piece_(kPatchFilePieceSize) {}

  void Prepare(std::size_t piece) {
    index_ = piece;
    outcome_ = Outcome::kDamaged;
    reason_ = walk_.Next(stream_);  // none: the stream was found
  }

  void Run() noexcept override {
    if (reason_) return;
    const std::size_t length = PatchFilePieceLength(file_size_, index_);
    z_stream zs{};
    if (int started = inflateInit(&zs); started != Z_OK) {
      outcome_ = started == Z_MEM_ERROR ? Outcome::kNoMemory : Outcome::kDamaged;
      reason_ = "zlib cannot start";
      return;
    }
    zs.next_in = const_cast<Bytef*>(stream_.data());
    zs.avail_in = static_cast<uInt>(stream_.size());
    zs.next_out = piece_.data();
    zs.avail_out = static_cast<uInt>(length);
    const int result = inflate(&zs, Z_FINISH);
    const bool whole = zs.avail_out == 0;
    const bool all_read = zs.avail_in == 0;
    const char* message = zs.msg;
    inflateEnd(&zs);
    if (result == Z_STREAM_END && whole && all_read) {
      outcome_ = Outcome::kInflated;
    } else if (result == Z_MEM_ERROR) {
      outcome_ = Outcome::kNoMemory;
    } else if (result == Z_STREAM_END) {
      reason_ = whole ? "data after the end of a piece" : "a piece gives less than its length";
    } else if (result == Z_DATA_ERROR || result == Z_NEED_DICT) {
      reason_ = message ? message : "a piece is not a zlib stream";
    } else {
      reason_ = whole ? "a piece gives more than its length" : "a piece ends before its length";
    }
  }

  // The piece, once its work is joined; throws when it was not inflated.
  std::span<const std::uint8_t> Take() const {
    if (outcome_ == Outcome::kNoMemory) throw std::bad_alloc();
    if (outcome_ != Outcome::kInflated) throw DamagedPatchResource(reason_ ? reason_ : "it was not inflated");
    return bytes();
  }

 private:
  std::span<const std::uint8_t> bytes() const {
    return std::span<const std::uint8_t>(piece_).first(PatchFilePieceLength(file_size_, index_));
  }

  PieceWalk& walk_;
  const std::uint64_t file_size_;
  std::vector<std::uint8_t> piece_;
  std::size_t index_ = 0;
  std::span<const std::uint8_t> stream_;
  Outcome outcome_ = Outcome::kDamaged;
  const char* reason_ = nullptr;  // why the piece is not to be had
};

struct PatchFilePieces::Ring {
  explicit Ring(PieceWalk pieces) : walk(pieces) {}
  PieceWalk walk;
  std::optional<PieceRing<Inflating>> ring;
};

bool IsDeflatedPatchResource(std::span<const std::uint8_t> resource) {
  return resource.size() >= kDeflatedFamily.size() &&
         std::equal(kDeflatedFamily.begin(), kDeflatedFamily.end(), resource.begin());
}

PatchFilePieces::PatchFilePieces(std::span<const std::uint8_t> resource, platform::Workers& workers) {
  if (!IsDeflatedPatchResource(resource)) {
    resource_ = resource;
    size_ = resource.size();
    return;
  }
  if (resource.size() < kDeflatedHeaderSize) throw DamagedPatchResource("its header is cut short");
  if (!std::equal(kDeflatedMarker.begin(), kDeflatedMarker.end(), resource.begin())) {
    throw DamagedPatchResource("it is of a form this program does not know");
  }
  size_ = LittleEndian(resource.subspan(kDeflatedMarker.size(), 8));
  auto ring = std::make_unique<Ring>(
      PieceWalk(resource.subspan(kDeflatedHeaderSize), size_ / kPatchFilePieceSize + (size_ % kPatchFilePieceSize != 0)));
  ring->ring.emplace(workers, ring->walk.count(), [&] { return std::make_unique<Inflating>(ring->walk, size_); });
  ring_ = std::move(ring);
}

PatchFilePieces::~PatchFilePieces() = default;

std::span<const std::uint8_t> PatchFilePieces::Next() {
  if (!ring_) {
    // A stored resource is in memory, so its length fits a size_t.
    const auto at = static_cast<std::size_t>(handed_out_);
    auto piece = resource_.subspan(at, std::min(resource_.size() - at, kPatchFilePieceSize));
    handed_out_ += piece.size();
    return piece;
  }
  const Inflating* inflated = ring_->ring->Next();
  if (!inflated) return {};
  return inflated->Take();
}

}  // namespace patch_resource
