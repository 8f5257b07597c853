// The patch program file written into the install folder from the resource,
// and held and checked before it is started.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "patch_resource/keyed_digest.h"
#include "platform/front_platform.h"
#include "platform/owned.h"

namespace front_end {

// What the check of the held file compares it with. A stored resource is
// compared with itself: reading it again costs no more than reading the
// file. For a packed one, where the system's random source gives a key, the
// written bytes' length and the keyed digest of each of their pieces, taken
// on the workers as they are unpacked (the key is never written anywhere,
// so a file put in the written one's place cannot be made to match; a pass
// of the digest costs a small part of unpacking again, on both builds);
// without a key, the resource unpacked a second time.
struct WrittenProgram {
  std::optional<patch_resource::DigestKey> key;
  std::uint64_t size = 0;
  std::size_t piece_size = 0;
  std::vector<std::uint64_t> digests;  // with a key, one for each piece
};

// Made new, so that nothing is written through a name that was there (an
// earlier file of that name that another program holds is waited for), and
// written piece by piece from the resource (stored or packed; the workers
// unpack a few pieces ahead). Nobody can open the file while it is being
// written. `written` tells from its making on that the file is this run's,
// to be removed when the run fails.
WrittenProgram WritePatchProgram(platform::FrontPlatform& platform, const platform::Text& path,
                                 std::span<const std::uint8_t> resource, bool& written);

// Opens the written file again with no write or delete sharing, so that
// nobody can change or replace it while the handle is held (waiting for a
// scanner that looks at the new file first), and checks piece by piece that
// it holds what was written; throws when it does not.
platform::OwnedFile HoldWrittenProgram(platform::FrontPlatform& platform, const platform::Text& path,
                                       std::span<const std::uint8_t> resource, const WrittenProgram& written);

}  // namespace front_end
