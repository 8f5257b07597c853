// The patch program file unpacked from the resource, written into the
// install folder, and held and checked before it is started.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "patch_resource/keyed_digest.h"
#include "platform/front_platform.h"
#include "platform/owned.h"

namespace patch_resource {
class PatchFilePieces;
}  // namespace patch_resource

namespace front_end {

// What the check of the held file compares it with. A stored resource is
// compared with itself: reading it again costs no more than reading the
// file. For a packed one, where the system's random source gives a key, the
// written bytes' length and the keyed digest of each of their parts (of a
// megabyte, or of a whole piece: patch_resource::DigestPartSize), taken
// on the workers as they are unpacked (the key is never written anywhere,
// so a file put in the written one's place cannot be made to match; a pass
// of the digest costs a small part of unpacking again, on both builds);
// without a key, the resource unpacked a second time.
struct WrittenProgram {
  std::optional<patch_resource::DigestKey> key;
  std::uint64_t size = 0;
  std::size_t part_size = 0;
  std::vector<std::uint64_t> digests;  // with a key, one for each part
};

// The patch program file's pieces, unpacked from the resource by the
// workers from the moment this is made (a few ahead of the writing, as many
// at once as their memory bound holds), so that a packed resource is being
// unpacked into memory while the run's last checks are made; nothing is
// written until WritePatchProgram takes them. Letting it go without writing
// stops the unpacking: no piece is started after that, the pieces in flight
// stop within a megabyte of their output, and their memory is freed. What making the pieces threw (a damaged
// header, no memory) is raised only when they are written, where the run
// met it before the unpacking began this early.
class PatchProgramPieces {
 public:
  PatchProgramPieces(platform::FrontPlatform& platform, std::span<const std::uint8_t> resource);
  PatchProgramPieces(PatchProgramPieces&&) noexcept;
  PatchProgramPieces& operator=(PatchProgramPieces&&) noexcept;
  ~PatchProgramPieces();

 private:
  friend WrittenProgram WritePatchProgram(platform::FrontPlatform& platform, const platform::Text& path,
                                          PatchProgramPieces unpacking, bool& written);
  std::optional<patch_resource::DigestKey> key_;
  std::unique_ptr<patch_resource::PatchFilePieces> pieces_;
  std::exception_ptr failed_;
};

// Made new, so that nothing is written through a name that was there (an
// earlier file of that name that another program holds is waited for), and
// written piece by piece as `unpacking` hands them out (stored or packed);
// their memory is freed once they are written. Nobody can open the file
// while it is being written. `written` tells from its making on that the file is this
// run's, to be removed when the run fails.
WrittenProgram WritePatchProgram(platform::FrontPlatform& platform, const platform::Text& path,
                                 PatchProgramPieces unpacking, bool& written);

// Opens the written file again with no write or delete sharing, so that
// nobody can change or replace it while the handle is held (waiting for a
// scanner that looks at the new file first), and checks part by part that
// it holds what was written; throws when it does not.
platform::OwnedFile HoldWrittenProgram(platform::FrontPlatform& platform, const platform::Text& path,
                                       std::span<const std::uint8_t> resource, const WrittenProgram& written);

}  // namespace front_end
