/*
 * Shows the shell's folder browser and returns the chosen path, or nullopt on cancel or failure.
 * The shell's allocator provides the path buffer and takes back the item list. The thread's
 * windows stay disabled only while the browser is up.
 */
#include "platform/win32/shell_win32.h"

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "platform/win32/thread_windows_win32.h"

namespace platform {
namespace {

// Opens the browser with the initial folder selected.
int CALLBACK SelectInitialFolder(HWND browser, UINT message, LPARAM, LPARAM folder) {
  // The selection can be set only once the browser reports itself initialized; TRUE says that
  // `folder` is a path, not an item list.
  if (message == BFFM_INITIALIZED) SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, folder);
  return 0;
}

}  // namespace

std::optional<Text> Win32Shell::BrowseForFolder(TextView instruction, TextView initial) {
  IMalloc* allocator = nullptr;
  if (SHGetMalloc(&allocator) != S_OK || allocator == nullptr) return std::nullopt;
  std::optional<Text> chosen;
  auto* buffer = static_cast<char*>(allocator->Alloc(kBrowseBufferSize));
  if (buffer != nullptr) {
    buffer[0] = '\0';
    std::string text(instruction);
    std::string folder(initial);
    BROWSEINFOA info{};
    info.hwndOwner = owner_;
    info.pidlRoot = nullptr;
    info.pszDisplayName = buffer;
    info.lpszTitle = text.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    if (!folder.empty()) {
      info.lpfn = SelectInitialFolder;
      info.lParam = reinterpret_cast<LPARAM>(folder.c_str());
    }

    HWND active = GetActiveWindow();
    // Listed before the browser exists, so the browser itself stays enabled; nullptr exempts no
    // window, not even the owner.
    std::vector<HWND> disabled = DisableThreadWindows(nullptr);
    UINT error_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
    LPITEMIDLIST item = SHBrowseForFolderA(&info);
    SetErrorMode(error_mode);
    // Comes before the activation below, so that the window made active again can take input.
    EnableWindows(disabled);
    if (active) SetActiveWindow(active);

    if (item != nullptr) {
      // A folder without a file-system path is not taken for one.
      if (SHGetPathFromIDListA(item, buffer)) chosen = Text(buffer);
      allocator->Free(item);
    }
    allocator->Free(buffer);
  }
  allocator->Release();
  return chosen;
}

}  // namespace platform
