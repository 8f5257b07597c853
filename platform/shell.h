// The shell's folder browser (SHGetMalloc, SHBrowseForFolderA,
// SHGetPathFromIDListA).
#pragma once

#include <optional>

#include "platform/types.h"

namespace platform {

inline constexpr std::uint32_t kBrowseBufferSize = 260;  // MAX_PATH

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens the folder browser owned by the application's window, rooted at
  // the desktop, with `instruction` as its text and only file-system folders
  // confirmable (BIF_RETURNONLYFSDIRS); when `initial` is not empty the
  // browser opens with that folder selected. While it is open every window
  // of the application is disabled and the error mode is
  // SEM_FAILCRITICALERRORS; both are restored afterwards. The path is fetched
  // into a 260-byte buffer from the shell's allocator. The confirmed folder's
  // full path, or nullopt when the user cancelled or the browser (or its
  // allocator) is not available.
  virtual std::optional<Text> BrowseForFolder(TextView instruction, TextView initial) = 0;
};

}  // namespace platform
