// Folder access preparation: before the patch program is written and run,
// Authenticated Users get full control of the install folder tree, granted
// object by object through the handles of a walk that never enters a link.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/front_platform.h"

namespace front_end {

// The whole preparation for an install folder that ends in a backslash.
// Nothing happens on the Windows 95 family, for a folder that does not exist
// or for a drive root. The tree is walked first, every folder and file opened
// on itself and held until the end; only when the walk has met no link is
// each object given its entry, through its own handle. The first link the
// walk met (one that would carry the grant outside the install folder) is
// handed back, and then nothing is granted. An object that cannot be opened,
// or whose grant fails, is passed over, as the system's tool passed it over.
std::optional<platform::Text> PrepareFolderAccess(platform::FrontPlatform& platform, platform::TextView install_folder);

// dwPlatformId of GetVersionExA; 1 is the Windows 95 family.
std::uint32_t GetPlatformId(platform::FrontPlatform& platform);

}  // namespace front_end
