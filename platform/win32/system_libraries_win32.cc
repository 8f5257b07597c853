#include "platform/win32/system_libraries_win32.h"

#include <windows.h>

namespace platform {
namespace {

using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);

// Null where the system cannot limit the search (the 95 family, NT before
// the update that brought the call). Kernel32 is in every process; its name
// alone is safe to look up.
SetDefaultDllDirectoriesCall SetDefaultDllDirectoriesOfTheSystem() {
  return reinterpret_cast<SetDefaultDllDirectoriesCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
}

}  // namespace

void LimitLibrarySearchToSystemFolder() {
  auto set_directories = SetDefaultDllDirectoriesOfTheSystem();
  if (set_directories != nullptr) set_directories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void* SystemLibraryFunction(const char* file_name, const char* function_name) {
  char path[MAX_PATH + 32];
  constexpr UINT kFolderRoom = MAX_PATH;
  UINT length = GetSystemDirectoryA(path, kFolderRoom);
  if (length == 0 || length >= kFolderRoom) return nullptr;
  path[length++] = '\\';
  for (const char* next = file_name; *next != '\0'; ++next) {
    if (length + 1 >= sizeof path) return nullptr;
    path[length++] = *next;
  }
  path[length] = '\0';
  // Where the search is limited, the limit holds for the libraries this one
  // needs; elsewhere the altered search looks for them in its own folder, the
  // system folder, first.
  DWORD search = SetDefaultDllDirectoriesOfTheSystem() != nullptr ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH;
  HMODULE library = LoadLibraryExA(path, nullptr, search);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(library, function_name));
}

}  // namespace platform
