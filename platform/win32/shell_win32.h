// The folder browser over SHGetMalloc, SHBrowseForFolderA and
// SHGetPathFromIDListA of the system folder's shell32.dll, loaded at run
// time, owned by the program's application window.
#pragma once

#include <windows.h>

#include "platform/shell.h"

namespace platform {

class Win32Shell : public Shell {
 public:
  // `owner` is the application window that owns the browser.
  explicit Win32Shell(HWND owner) : owner_(owner) {}
  std::optional<Text> BrowseForFolder(TextView instruction, TextView initial) override;

 private:
  HWND owner_;
};

}  // namespace platform
