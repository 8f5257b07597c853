// A stand-in for cacls.exe in the tests: appends its command line and the
// bytes it reads from its standard input (as hex) to cacls_calls.txt beside
// itself, and changes nothing. Copies of it planted under other names record
// the same way if they are ever run.
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
  std::string input;
  HANDLE standard_input = GetStdHandle(STD_INPUT_HANDLE);
  // A file or a pipe ends; a console would wait for someone to type.
  bool readable = standard_input && standard_input != INVALID_HANDLE_VALUE &&
                  GetFileType(standard_input) != FILE_TYPE_CHAR;
  char buffer[256];
  DWORD read = 0;
  while (readable && ReadFile(standard_input, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    input.append(buffer, read);
  }

  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string log(path, length);
  log = log.substr(0, log.find_last_of('\\') + 1) + "cacls_calls.txt";

  std::string line = std::string("ARGS ") + GetCommandLineA() + "\nSTDIN ";
  for (unsigned char c : input) {
    char hex[3];
    std::snprintf(hex, sizeof(hex), "%02x", c);
    line += hex;
  }
  line += "\n";
  HANDLE file = CreateFileA(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}
