#include "platform/win32/shell_win32.h"

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "platform/win32/system_libraries_win32.h"
#include "platform/win32/thread_windows_win32.h"

namespace platform {
namespace {

// The shell's functions, taken from shell32.dll of the system folder when
// the browser is first asked for (system_libraries_win32.h says why).
struct ShellFunctions {
  HRESULT(WINAPI* get_malloc)(IMalloc**);
  PIDLIST_ABSOLUTE(WINAPI* browse_for_folder)(LPBROWSEINFOA);
  BOOL(WINAPI* path_of)(PCIDLIST_ABSOLUTE, LPSTR);

  bool Found() const { return get_malloc != nullptr && browse_for_folder != nullptr && path_of != nullptr; }
};

ShellFunctions LoadShellFunctions() {
  constexpr char kShell[] = "shell32.dll";
  return {SystemFunction<decltype(ShellFunctions::get_malloc)>(kShell, "SHGetMalloc"),
          SystemFunction<decltype(ShellFunctions::browse_for_folder)>(kShell, "SHBrowseForFolderA"),
          SystemFunction<decltype(ShellFunctions::path_of)>(kShell, "SHGetPathFromIDListA")};
}

// Opens the browser with the initial folder selected.
int CALLBACK SelectInitialFolder(HWND browser, UINT message, LPARAM, LPARAM folder) {
  // The selection can be set only once the browser reports itself initialized; TRUE says that
  // `folder` is a path, not an item list.
  if (message == BFFM_INITIALIZED) SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, folder);
  return 0;
}

// The browser, modal to every window of the thread; the chosen item or null.
LPITEMIDLIST BrowseModally(const ShellFunctions& shell, BROWSEINFOA& info) {
  HWND active = GetActiveWindow();
  std::vector<HWND> disabled = DisableThreadWindows(nullptr);
  UINT error_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  LPITEMIDLIST item = shell.browse_for_folder(&info);
  SetErrorMode(error_mode);
  EnableWindows(disabled);
  if (active) SetActiveWindow(active);
  return item;
}

}  // namespace

std::optional<Text> Win32Shell::BrowseForFolder(TextView instruction, TextView initial) {
  ShellFunctions shell = LoadShellFunctions();
  IMalloc* allocator = nullptr;
  if (!shell.Found() || shell.get_malloc(&allocator) != S_OK || allocator == nullptr) return std::nullopt;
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
    LPITEMIDLIST item = BrowseModally(shell, info);
    if (item != nullptr) {
      // A folder without a file-system path is not taken for one.
      if (shell.path_of(item, buffer)) chosen = Text(buffer);
      allocator->Free(item);
    }
    allocator->Free(buffer);
  }
  allocator->Release();
  return chosen;
}

}  // namespace platform
