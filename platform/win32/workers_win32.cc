#include "platform/win32/workers_win32.h"

#include <windows.h>

namespace platform {
namespace {

DWORD WINAPI RunWork(void* work) {
  static_cast<Work*>(work)->Run();
  return 0;
}

}  // namespace

std::uint32_t Win32Workers::Count() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

WorkToken Win32Workers::Start(Work& work) {
  DWORD id;  // the Windows 95 family does not take a null identifier
  HANDLE thread = CreateThread(nullptr, 0, RunWork, &work, 0, &id);
  if (thread == nullptr) {
    work.Run();
    return 0;
  }
  return reinterpret_cast<WorkToken>(thread);
}

void Win32Workers::Join(WorkToken token) {
  if (token == 0) return;
  HANDLE thread = reinterpret_cast<HANDLE>(token);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

}  // namespace platform
