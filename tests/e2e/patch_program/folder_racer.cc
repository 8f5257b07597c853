// folder_racer FOLDER STOP [HELD]: another user of the machine, racing an
// administrator's update through the Windows calls, as such a user can.
// Waits until another program holds HELD (FOLDER unless given; an opening of
// it for deletion is refused), then tries to move FOLDER away (to its name followed by "~")
// again and again, until the move succeeds or the file STOP exists. The link
// that then takes the folder's place is made by the test on the Unix side:
// Wine makes none through CreateSymbolicLinkA. Prints "tries T refused R
// moved M codes C..." (the distinct error codes of the refusals) and exits
// with 0; "never held" when STOP came first.
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Whether another handle keeps the folder from being deleted or moved. The
// probe moves nothing, so a program that has not started yet finds the
// folder in place.
bool HeldAgainstMoves(const std::string& folder) {
  HANDLE probe = CreateFileA(folder.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(probe);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs("usage: folder_racer FOLDER STOP [HELD]\n", stderr);
    return 2;
  }
  const std::string folder = argv[1];
  const std::string away = folder + "~";
  const char* stop = argv[2];
  const std::string held = argc == 4 ? argv[3] : folder;
  while (!HeldAgainstMoves(held)) {
    if (Exists(stop)) {
      std::puts("never held");
      return 0;
    }
    Sleep(1);
  }
  unsigned long tries = 0, refused = 0;
  bool moved = false;
  std::set<unsigned long> codes;
  while (!moved && !Exists(stop)) {
    ++tries;
    if (MoveFileA(folder.c_str(), away.c_str())) {
      moved = true;
    } else {
      ++refused;
      codes.insert(GetLastError());
    }
  }
  std::printf("tries %lu refused %lu moved %d codes", tries, refused, moved ? 1 : 0);
  for (unsigned long code : codes) std::printf(" %lu", code);
  std::printf("\n");
  return 0;
}
