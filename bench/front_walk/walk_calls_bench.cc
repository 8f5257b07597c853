// The calls of the front end's work before the patch program file is made,
// timed one kind at a time over every file of a folder tree: the listing,
// the per-file questions the link walk could ask, and the two hidden
// commands. Each line is the median, least and most of the rounds, in ms.
//   walk_calls_bench.exe FOLDER [ROUNDS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ListTree(const std::string& root) {
  std::vector<std::string> files;
  std::vector<std::string> pending{root};
  while (!pending.empty()) {
    std::string folder = pending.back();
    pending.pop_back();
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        pending.push_back(folder + "\\" + name);
      } else {
        files.push_back(folder + "\\" + name);
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  return files;
}

// As Win32Files opens a file to ask about it.
HANDLE OpenToQuery(const std::string& path) {
  return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Opens every file, asks `query` of it and closes it.
void EachOpened(const std::vector<std::string>& files, const std::function<void(HANDLE)>& query) {
  for (const auto& path : files) {
    HANDLE file = OpenToQuery(path);
    if (file == INVALID_HANDLE_VALUE) continue;
    query(file);
    CloseHandle(file);
  }
}

// As the front end runs its hidden commands: cmd.exe from the system folder,
// hidden, waited for in 50 ms waits that dispatch messages.
void RunHidden(std::string command_line) {
  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  const std::string program = std::string(system) + "\\cmd.exe";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION started{};
  if (!CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE,
                      nullptr, system, &startup, &started)) {
    std::printf("cannot start %s: %lu\n", command_line.c_str(), GetLastError());
    return;
  }
  while (WaitForSingleObject(started.hProcess, 50) == WAIT_TIMEOUT) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string root = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const std::vector<std::string> files = ListTree(root);
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string answer = std::string(temp) + "walk_calls_bench_yes.txt";
  std::printf("%zu files in %s\n", files.size(), root.c_str());

  using QueryCall = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
  auto query_ex = reinterpret_cast<QueryCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFileInformationByHandleEx")));
  DWORD sink = 0;
  struct Kind {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Kind> kinds = {
      {"listing only (FindFirstFileA, FindNextFileA)", [&] { sink += static_cast<DWORD>(ListTree(root).size()); }},
      {"each file opened and closed", [&] { EachOpened(files, [](HANDLE) {}); }},
      {"each file: GetFileInformationByHandle (Identity)",
       [&] {
         EachOpened(files, [&](HANDLE file) {
           BY_HANDLE_FILE_INFORMATION info;
           if (GetFileInformationByHandle(file, &info)) sink += info.nNumberOfLinks;
         });
       }},
      {"each file: GetVolumeInformationByHandleW alone",
       [&] {
         EachOpened(files, [&](HANDLE file) {
           DWORD serial = 0;
           if (GetVolumeInformationByHandleW(file, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) sink += serial;
         });
       }},
      {"each file: GetFileInformationByHandleEx Standard (LinkCount)",
       [&] {
         if (query_ex == nullptr) return;
         EachOpened(files, [&](HANDLE file) {
           FILE_STANDARD_INFO standard;
           if (query_ex(file, FileStandardInfo, &standard, sizeof standard)) sink += standard.NumberOfLinks;
         });
       }},
      {"cmd.exe /c echo Y> answer file", [&] { RunHidden("cmd.exe /c echo Y> \"" + answer + "\""); }},
      {"cmd.exe /c cacls of the folder",
       [&] { RunHidden("cmd.exe /c cacls \"" + root + "\" /T /E /G \"Authenticated Users\":F < \"" + answer + "\""); }},
  };
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  for (const auto& kind : kinds) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
      LARGE_INTEGER start, end;
      QueryPerformanceCounter(&start);
      kind.run();
      QueryPerformanceCounter(&end);
      times.push_back(static_cast<double>(end.QuadPart - start.QuadPart) * 1e3 / static_cast<double>(frequency.QuadPart));
    }
    std::sort(times.begin(), times.end());
    std::printf("%-60s %8.1f  %8.1f  %8.1f\n", kind.name, times[times.size() / 2], times.front(), times.back());
  }
  DeleteFileA(answer.c_str());
  return sink == 0xFFFFFFFF ? 1 : 0;
}
