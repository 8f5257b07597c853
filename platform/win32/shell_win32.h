// The folder browser over SHGetMalloc, SHBrowseForFolderA and
// SHGetPathFromIDListA, owned by the front end's application window.
#pragma once

#include "platform/shell.h"
#include "platform/win32/front_ui_win32.h"

namespace platform {

class Win32Shell : public Shell {
 public:
  explicit Win32Shell(Win32FrontUi& ui) : ui_(ui) {}
  std::optional<Text> BrowseForFolder(TextView instruction, TextView initial) override;

 private:
  Win32FrontUi& ui_;
};

}  // namespace platform
