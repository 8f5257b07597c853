// The files contract over the Win32 files, on real files in a scratch folder
// of the system's temporary folder; run under Wine by wine_platform_test.py,
// also where Wine reports the Windows 95 family (MoveReplacing then goes in
// steps).
#include <windows.h>

#include <string>

#include "platform/file_names.h"
#include "platform/win32/files_win32.h"
#include "platform/system.h"
#include "platform/win32/system_win32.h"
#include "tests/support/sjis.h"
#include "tests/unit/platform_files_contract.h"

namespace files_contract {
namespace {

// Views of files mapped in this process.
std::size_t MappedViews() {
  std::size_t count = 0;
  MEMORY_BASIC_INFORMATION region;
  for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;) {
    if (region.Type == MEM_MAPPED && region.BaseAddress == region.AllocationBase) ++count;
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= at) break;
    at = next;
  }
  return count;
}

// As Win32Files::MoveReplacing decides: the 32-bit build on the Windows 95
// family has no MoveFileExA.
bool ReplacesInSteps() {
#if defined(__i386__)
  return platform::Win32PlatformId() == platform::kPlatformWindows95Family;
#else
  return false;
#endif
}

class Win32FilesUnderTest : public FilesUnderTest {
 public:
  Win32FilesUnderTest() {
    static int made = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    root_ = std::string(temp) + "files-contract-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++made);
    CreateDirectoryA(root_.c_str(), nullptr);
    // The code page's tables are mapped on first use; they are no view of a test's.
    testing_support::Sjis("ソ");
    views_before_ = MappedViews();
  }
  ~Win32FilesUnderTest() override { RemoveTree(root_); }
  platform::Files& files() override { return files_; }
  // Wine makes no symbolic link (CreateSymbolicLinkA does nothing), a file
  // a handle holds unshared cannot be read beside it, and where Wine differs
  // from Windows it is not held to Windows.
  Serves serves() const override {
    return {.symbolic_links_made_beside = false,
            .folder_links_made_beside = false,
            .holds_folders = !ReplacesInSteps(),
            .inspection_beside_open_handles = false,
            .views_hold_their_file = false,
            .stamping_needs_writing = false,
            .windows_error_codes = false,
            .replaces_in_one_step = !ReplacesInSteps()};
  }
  std::string Path(std::string_view name) const override { return root_ + "\\" + std::string(name); }
  void MakeFolder(std::string_view name) override { MakeFolders(Path(name)); }
  void MakeFile(std::string_view name, std::string_view bytes) override {
    const std::string path = Path(name);
    MakeFolders(path.substr(0, platform::FindLastBackslash(path)));
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size());
  }
  // Sparse where the volume allows.
  void MakeLargeFile(std::string_view name, std::uint64_t size) override {
    MakeFile(name, "");
    HANDLE file = CreateFileA(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
  }
  void MakeHardLink(std::string_view name, std::string_view existing) override {
    ASSERT_TRUE(CreateHardLinkA(Path(name).c_str(), Path(existing).c_str(), nullptr));
  }
  void MakeSymbolicLink(std::string_view, std::string_view) override { ADD_FAILURE() << "not served"; }
  std::optional<std::string> Content(std::string_view name) const override {
    HANDLE file = CreateFileA(Path(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string content;
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count != 0) content.append(buffer, count);
    CloseHandle(file);
    return content;
  }
  bool Exists(std::string_view name) const override {
    return GetFileAttributesA(Path(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // Counted as the files of the scratch folder that cannot be opened
  // unshared: Wine counts no handles of a process.
  std::size_t OpenHandles() const override { return HeldFiles(root_); }
  std::size_t Mappings() const override { return MappedViews() - views_before_; }

 private:
  static void MakeFolders(const std::string& path) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    MakeFolders(path.substr(0, platform::FindLastBackslash(path)));
    CreateDirectoryA(path.c_str(), nullptr);
  }
  template <typename Visit>
  static void EachEntry(const std::string& folder, Visit visit) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      const std::string name = found.cFileName;
      if (name != "." && name != "..") visit(folder + "\\" + name, found.dwFileAttributes);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  static std::size_t HeldFiles(const std::string& folder) {
    std::size_t held = 0;
    EachEntry(folder, [&](const std::string& path, DWORD attributes) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        held += HeldFiles(path);
        return;
      }
      HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (file == INVALID_HANDLE_VALUE) {
        held += GetLastError() == ERROR_SHARING_VIOLATION;
      } else {
        CloseHandle(file);
      }
    });
    return held;
  }
  static void RemoveTree(const std::string& folder) {
    EachEntry(folder, [](const std::string& path, DWORD attributes) {
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveDirectoryA(path.c_str());  // a link: what it leads to stays
      } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(path);
      } else {
        DeleteFileA(path.c_str());
      }
    });
    RemoveDirectoryA(folder.c_str());
  }

  std::string root_;
  std::size_t views_before_ = 0;
  platform::Win32Files files_;
};

std::unique_ptr<FilesUnderTest> MakeWin32() { return std::make_unique<Win32FilesUnderTest>(); }

INSTANTIATE_TEST_SUITE_P(Files, FilesContract, ::testing::Values(Implementation{"Win32", &MakeWin32}),
                         [](const ::testing::TestParamInfo<Implementation>& row) { return row.param.name; });

}  // namespace
}  // namespace files_contract
