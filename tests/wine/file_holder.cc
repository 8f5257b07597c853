// file_holder PATH: opens the file for reading, letting others read it but
// neither write, rename nor delete it (no FILE_SHARE_WRITE, no
// FILE_SHARE_DELETE), as a virus scanner or a backup program does; prints
// "held" and keeps the file open until its standard input ends or gets a
// line, then closes it and exits. Prints the error code and exits with 1
// when the file cannot be opened.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

int main() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (count != 2) {
    std::fputs("usage: file_holder PATH\n", stderr);
    return 2;
  }
  const HANDLE file =
      CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(argv);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("error %lu\n", GetLastError());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
  CloseHandle(file);
  return 0;
}
