// The patch program file written into the install folder from the resource,
// and held and checked before it is started.
#pragma once

#include <span>

#include "platform/front_platform.h"
#include "platform/owned.h"

namespace front_end {

// Made new, so that nothing is written through a name that was there (an
// earlier file of that name that another program holds is waited for), and
// written piece by piece from the resource (stored or packed; the workers
// unpack a few pieces ahead). Nobody can open the file while it is being
// written. `written` tells from its making on that the file is this run's,
// to be removed when the run fails.
void WritePatchProgram(platform::FrontPlatform& platform, const platform::Text& path,
                       std::span<const std::uint8_t> resource, bool& written);

// Opens the written file again with no write or delete sharing, so that
// nobody can change or replace it while the handle is held (waiting for a
// scanner that looks at the new file first), and checks piece by piece that
// it holds the file the resource gives: a stored resource compared with
// itself, a packed one unpacked a second time on the workers (it needs
// nothing kept from the writing). Throws when it does not.
platform::OwnedFile HoldWrittenProgram(platform::FrontPlatform& platform, const platform::Text& path,
                                       std::span<const std::uint8_t> resource);

}  // namespace front_end
