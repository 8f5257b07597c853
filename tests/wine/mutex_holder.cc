// mutex_holder NAME: creates the named mutex, prints "ready" and holds the
// mutex until its standard input ends or gets a line, then releases it and
// exits. Stands in for a running program that owns a mutex.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

int main() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (count != 2) {
    std::fputs("usage: mutex_holder NAME\n", stderr);
    return 2;
  }
  const HANDLE mutex = CreateMutexW(nullptr, TRUE, argv[1]);
  LocalFree(argv);
  if (mutex == nullptr) {
    std::fprintf(stderr, "mutex_holder: CreateMutex failed (%lu)\n", GetLastError());
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return 0;
}
