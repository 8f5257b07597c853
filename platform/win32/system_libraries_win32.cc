/*
 * Limits library searches for the whole process where the system can, and loads single libraries
 * by a full path that needs no search.
 */
#include "platform/win32/system_libraries_win32.h"

#include <windows.h>

namespace platform {

void LimitLibrarySearchToSystemFolder() {
  using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
  // Kernel32 is in every process; its name alone is safe to look up.
  auto set_directories = reinterpret_cast<SetDefaultDllDirectoriesCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
  if (set_directories != nullptr) set_directories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void* LoadSystemLibrary(const char* file_name) {
  char path[MAX_PATH + 32];
  constexpr UINT kFolderRoom = MAX_PATH;
  UINT length = GetSystemDirectoryA(path, kFolderRoom);
  // A result of 260 or more is the size needed, not a length written.
  if (length == 0 || length >= kFolderRoom) return nullptr;
  path[length++] = '\\';
  for (const char* next = file_name; *next != '\0'; ++next) {
    // Keeps room for the ending zero: of 292 bytes, index 290 can take the last character and 291
    // the zero.
    if (length + 1 >= sizeof path) return nullptr;
    path[length++] = *next;
  }
  path[length] = '\0';
  return LoadLibraryA(path);
}

}  // namespace platform
