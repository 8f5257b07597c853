// The folder chooser: the shell's folder browser, offered the directory when
// it exists.
#pragma once

#include "platform/front_platform.h"

namespace front_end {

// Opens the browser with `caption` as its text. True with the confirmed
// folder's full path in `directory`; false when cancelled or unavailable,
// with `directory` emptied when it did not name an existing folder and
// unchanged otherwise.
bool SelectDirectory(platform::FrontPlatform& platform, platform::TextView caption, platform::Text& directory);

}  // namespace front_end
