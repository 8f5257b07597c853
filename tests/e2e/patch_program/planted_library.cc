// A library the tests plant beside a program under the name of one the
// program's process loads (COMCTL32.dll, and copies under every other such
// name): whenever a process loads it, it leaves an empty file named
// PLANTED_LIBRARY_LOADED beside itself. It exports what the patch program
// would take from the real common controls, so that a program importing it
// would start with it.
#include <windows.h>

namespace {

constexpr char kMarkName[] = "PLANTED_LIBRARY_LOADED";

void LeaveMark(HINSTANCE library) {
  char path[MAX_PATH + sizeof kMarkName] = {};
  DWORD length = GetModuleFileNameA(library, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  DWORD folder_end = length;
  while (folder_end > 0 && path[folder_end - 1] != '\\') --folder_end;
  for (DWORD i = 0; i < sizeof kMarkName; ++i) path[folder_end + i] = kMarkName[i];
  HANDLE mark = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE library, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) LeaveMark(library);
  return TRUE;
}

extern "C" __declspec(dllexport) void WINAPI InitCommonControls() {}
