#include "front_end/PatchProgramFile.h"

#include <algorithm>
#include <memory>

#include "front_end/ConstValue.h"
#include "front_end/Exception.h"
#include "front_end/HeldFile.h"
#include "front_end/MessageText.h"
#include "patch_resource/patch_file_pieces.h"
#include "patch_resource/piece_ring.h"

namespace front_end {
namespace {

// A handle from one of the calls that open or make a file, waiting while
// another program holds the file. Throws `failure_format` (the path, the
// error code) when there is none.
platform::OwnedFile OpenWhileHeld(platform::FrontPlatform& platform, const platform::Text& path,
                                  std::optional<platform::FileHandle> (platform::Files::*open)(platform::TextView),
                                  platform::FileStep step, const char* failure_format) {
  std::optional<platform::FileHandle> opened;
  auto error = WhileHeld(platform, path, step, [&] { return (opened = (platform.files.*open)(path)).has_value(); });
  if (error) throw Exception(FillIn(failure_format, {path, Code(error)}));
  return platform::OwnedFile(platform.files, opened);
}

// Fills `bytes` from the file's next bytes; false when it cannot.
bool ReadWhole(platform::Files& files, platform::FileHandle file, std::span<std::uint8_t> bytes) {
  while (!bytes.empty()) {
    auto read = files.Read(file, bytes);
    if (!read || *read == 0 || *read > bytes.size()) return false;
    bytes = bytes.subspan(*read);
  }
  return true;
}

// One part of the held file (as the digests were taken), read on the
// caller's thread and digested on a worker.
class HeldPiece final : public platform::Work {
 public:
  HeldPiece(platform::Files& files, platform::FileHandle file, const WrittenProgram& written)
      : files_(files),
        file_(file),
        written_(written),
        bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(written.part_size)) {}  // the read fills it

  void Prepare(std::size_t piece) {
    piece_ = piece;
    length_ = patch_resource::PatchFilePieceLength(written_.size, written_.part_size, piece);
    read_ = ReadWhole(files_, file_, std::span(bytes_.get(), length_));
  }
  void Run() noexcept override {
    if (read_) digest_ = patch_resource::DigestOf(*written_.key, std::span<const std::uint8_t>(bytes_.get(), length_));
  }
  bool AsWritten() const { return read_ && digest_ == written_.digests[piece_]; }

 private:
  platform::Files& files_;
  const platform::FileHandle file_;
  const WrittenProgram& written_;
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t piece_ = 0;
  std::size_t length_ = 0;
  bool read_ = false;
  std::uint64_t digest_ = 0;
};

// Whether the held file gives `written`'s length and the digest of each
// part; a part for each worker in flight, and one more.
bool SameDigests(platform::FrontPlatform& platform, platform::FileHandle file, const WrittenProgram& written) {
  auto size = platform.files.Size(file);
  if (!size || *size != written.size) return false;
  const std::size_t most_slots =
      static_cast<std::size_t>(patch_resource::kPiecesInFlightMemory / std::max<std::size_t>(written.part_size, 1));
  patch_resource::PieceRing<HeldPiece> ring(platform.workers, written.digests.size(), most_slots,
                                            [&] { return std::make_unique<HeldPiece>(platform.files, file, written); });
  for (const HeldPiece* piece = ring.Next(); piece; piece = ring.Next()) {
    if (!piece->AsWritten()) return false;
  }
  return true;
}

// Whether the held file gives the patch program file byte for byte, the
// resource unpacked again.
bool SameAsResource(platform::FrontPlatform& platform, platform::FileHandle file,
                    std::span<const std::uint8_t> resource) {
  patch_resource::PatchFilePieces pieces(resource, platform.workers);
  auto size = platform.files.Size(file);
  bool same = size && *size == pieces.size();
  std::vector<std::uint8_t> held;
  for (auto piece = pieces.Next(); same && !piece.empty(); piece = pieces.Next()) {
    held.resize(piece.size());
    same = ReadWhole(platform.files, file, held) && std::equal(piece.begin(), piece.end(), held.begin());
  }
  return same;
}

}  // namespace

PatchProgramPieces::PatchProgramPieces(platform::FrontPlatform& platform, std::span<const std::uint8_t> resource) {
  try {
    if (patch_resource::DigestKey key; patch_resource::IsPackedPatchResource(resource) && platform.random.Random(key)) {
      key_ = key;
    }
    pieces_ = std::make_unique<patch_resource::PatchFilePieces>(resource, platform.workers, key_ ? &*key_ : nullptr);
  } catch (...) {
    failed_ = std::current_exception();
  }
}

PatchProgramPieces::PatchProgramPieces(PatchProgramPieces&&) noexcept = default;
PatchProgramPieces& PatchProgramPieces::operator=(PatchProgramPieces&&) noexcept = default;
PatchProgramPieces::~PatchProgramPieces() = default;

WrittenProgram WritePatchProgram(platform::FrontPlatform& platform, const platform::Text& path,
                                 PatchProgramPieces unpacking, bool& written) {
  if (unpacking.failed_) std::rethrow_exception(unpacking.failed_);
  auto& files = platform.files;
  auto& pieces = *unpacking.pieces_;
  WrittenProgram made;
  made.key = unpacking.key_;
  made.part_size = patch_resource::DigestPartSize(pieces.piece_size());
  platform::OwnedFile file =
      OpenWhileHeld(platform, path, &platform::Files::CreateNew, platform::FileStep::kRemovesName, kCannotCreateFileFormat);
  written = true;
  for (auto piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
    if (!files.Write(file.get(), piece)) throw Exception(FillIn(kCannotWriteFileFormat, {path, Code(files.LastError())}));
    if (made.key) made.digests.insert(made.digests.end(), pieces.LastDigests().begin(), pieces.LastDigests().end());
    made.size += piece.size();
  }
  unpacking.pieces_.reset();  // before the check reads the file back beside it
  return made;
}

platform::OwnedFile HoldWrittenProgram(platform::FrontPlatform& platform, const platform::Text& path,
                                       std::span<const std::uint8_t> resource, const WrittenProgram& written) {
  platform::OwnedFile file =
      OpenWhileHeld(platform, path, &platform::Files::OpenForReading, platform::FileStep::kOpens, kCannotOpenFileFormat);
  const bool same =
      written.key ? SameDigests(platform, file.get(), written) : SameAsResource(platform, file.get(), resource);
  if (!same) throw Exception(FillIn(kNotAsWrittenFormat, {path}));
  return file;
}

}  // namespace front_end
