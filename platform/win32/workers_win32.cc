#include "platform/win32/workers_win32.h"

#include <windows.h>

namespace platform {

// A thread that waits for work: `start` is set when `work` has been handed
// to it (none: it is to end), and the thread sets `done` once it has run
// it. The events' set and wait order every access to `work` and to the
// work's memory between the two threads.
struct Win32Workers::Thread {
  HANDLE handle = nullptr;
  HANDLE start = nullptr;
  HANDLE done = nullptr;
  Work* work = nullptr;
  bool busy = false;

  ~Thread() {
    if (handle) {
      work = nullptr;
      SetEvent(start);
      WaitForSingleObject(handle, INFINITE);
      CloseHandle(handle);
    }
    if (start) CloseHandle(start);
    if (done) CloseHandle(done);
  }
};

namespace {

DWORD WINAPI RunWorks(void* parameter) {
  auto& thread = *static_cast<Win32Workers::Thread*>(parameter);
  for (;;) {
    WaitForSingleObject(thread.start, INFINITE);
    if (!thread.work) return 0;
    thread.work->Run();
    SetEvent(thread.done);
  }
}

// A thread waiting for work; none when the system gives no thread or event.
std::unique_ptr<Win32Workers::Thread> MakeThread() {
  auto thread = std::make_unique<Win32Workers::Thread>();
  thread->start = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  thread->done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!thread->start || !thread->done) return nullptr;
  DWORD id;  // the Windows 95 family does not take a null identifier
  thread->handle = CreateThread(nullptr, 0, RunWorks, thread.get(), 0, &id);
  if (!thread->handle) return nullptr;
  return thread;
}

}  // namespace

Win32Workers::Win32Workers() = default;
Win32Workers::~Win32Workers() = default;

std::uint32_t Win32Workers::Count() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

WorkToken Win32Workers::Start(Work& work) {
  std::size_t index = 0;
  while (index < threads_.size() && threads_[index]->busy) ++index;
  if (index == threads_.size()) {
    auto made = MakeThread();
    if (!made) {
      work.Run();
      return 0;
    }
    threads_.push_back(std::move(made));
  }
  Thread& thread = *threads_[index];
  thread.work = &work;
  thread.busy = true;
  SetEvent(thread.start);
  return index + 1;
}

void Win32Workers::Join(WorkToken token) {
  if (token == 0 || token > threads_.size()) return;
  Thread& thread = *threads_[token - 1];
  if (!thread.busy) return;
  WaitForSingleObject(thread.done, INFINITE);
  thread.busy = false;
}

}  // namespace platform
