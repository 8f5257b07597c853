// Checks the Win32 platform services on real files in the folder given as
// the first argument, for what the files contract (win32_files_contract.cc)
// cannot show under Wine: the replacement in steps, a view of a file Wine
// lets change, links made beside it by the test, and the clock and system
// services; and that the platform identifier is the one given as the second.
// Run under Wine by wine_platform_test.py. Prints what GetVersionExA reports
// and one line per check, and exits 1 if any failed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/clock_win32.h"
#include "platform/win32/files_win32.h"
#include "platform/win32/system_win32.h"

namespace {

// A failed check does not stop the run, so the checks after it work on whatever files it left
// behind.
int failures = 0;

void Check(bool ok, const char* what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++failures;
}

// CreateNew also takes the place of an existing file, so the checks use this both to make a file
// and to give a name new content. The handle is closed whether or not the write succeeded.
bool WriteText(platform::Files& files, const std::string& path, const std::string& text) {
  auto file = files.CreateNew(path);
  if (!file) return false;
  bool ok = files.Write(*file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  files.Close(*file);
  return ok;
}

// Failures come back as text that no check expects, so comparing the result with the wanted
// content is enough. One Read of at most 64 bytes is made; a longer file would come back cut.
std::string ReadText(platform::Files& files, const std::string& path) {
  auto file = files.OpenForReading(path);
  if (!file) return "<cannot open>";
  std::vector<std::uint8_t> bytes(64);
  auto count = files.Read(*file, bytes);
  files.Close(*file);
  return count ? std::string(bytes.begin(), bytes.begin() + *count) : "<cannot read>";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string folder = argv[1];
  const std::uint32_t expected_platform = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));

  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  std::printf("GetVersionExA: %lu.%lu build %lu, platform %lu, \"%s\"; MoveFileExA %s\n", version.dwMajorVersion,
              version.dwMinorVersion, version.dwBuildNumber & 0xFFFF, version.dwPlatformId, version.szCSDVersion,
              GetProcAddress(GetModuleHandleA("kernel32.dll"), "MoveFileExA") ? "exported" : "missing");
  platform::Win32System system;
  Check(system.PlatformId() == expected_platform, "the platform identifier");

  const std::string a = folder + "\\a.txt", b = folder + "\\b.txt", missing = folder + "\\missing.txt";
  platform::Win32Files files;

  // The replacement in steps for systems without MoveFileExA.
  Check(WriteText(files, a, "new") && WriteText(files, b, "old") && files.ReplaceBySteps(a, b) &&
            ReadText(files, b) == "new" && !files.Find(a) && !files.Find(b + "~"),
        "ReplaceBySteps replaces and leaves nothing aside");
  Check(!files.ReplaceBySteps(missing, b) && files.LastError() == ERROR_FILE_NOT_FOUND && ReadText(files, b) == "new" &&
            !files.Find(b + "~"),
        "ReplaceBySteps that cannot move the file in puts the target back");
  Check(files.ReplaceBySteps(b, a) && ReadText(files, a) == "new" && !files.Find(b), "ReplaceBySteps to a free name");

  // A view and its file under Wine, which lets a mapped file be emptied or
  // deleted where Windows refuses: the view keeps what it showed.
  {
    auto file = WriteText(files, a, "mapped") ? files.OpenForReading(a) : std::nullopt;
    auto mapping = file ? files.MapForReading(*file, 0, 6) : std::nullopt;
    if (file) files.Close(*file);
    Check(mapping && (WriteText(files, a, "x") || ReadText(files, a) == "mapped") &&
              std::string(reinterpret_cast<const char*>(mapping->data), mapping->size) == "mapped",
          "a mapped file is not emptied");
    const bool deleted = mapping && files.Delete(a);
    std::printf("note deleting a mapped file %s (Windows refuses it)\n", deleted ? "succeeds" : "fails");
    if (mapping) files.Unmap(*mapping);
    Check(WriteText(files, a, "new"), "an unmapped file can be written again");
  }

  // Links as a user may leave them: a second name made here, and a symbolic
  // link "linked" to the folder "real", made beside this program by the test.
  {
    const std::string other = folder + "\\other.txt", second = folder + "\\second.txt";
    Check(WriteText(files, other, "other") && files.Link(other, second) && files.Identity(other)->links == 2 &&
              !files.OpenForWritingInPlace(second) && files.LastError() == ERROR_ACCESS_DENIED,
          "a file of two names is not opened in place");
    Check(files.LinkCount(other) == 2u && files.LinkCount(second) == 2u, "LinkCount counts both names");
    Check(WriteText(files, second, "new") && ReadText(files, other) == "other" && files.Identity(other)->links == 1,
          "CreateNew takes a second name from its file");
    Check(files.LinkCount(other) == 1u && files.LinkCount(second) == 1u && !files.LinkCount(folder + "\\none.txt"),
          "LinkCount of files of one name each, and of no file");
    auto linked = files.Attributes(folder + "\\linked");
    Check(linked && (*linked & 0x410) == 0x410, "a symbolic link to a folder is a reparse point");
    struct Listing final : platform::FolderVisitor {
      std::string seen;
      bool Visit(platform::TextView name, std::uint32_t attributes) override {
        if (name == "linked" || name == "real") seen += std::string(name) + "=" + std::to_string(attributes & 0x410) + ";";
        return true;
      }
    } listing;
    Check(files.ListFolder(folder, listing) &&
              (listing.seen == "linked=1040;real=16;" || listing.seen == "real=16;linked=1040;"),
          "a listing shows a link to a folder as a reparse point");
    std::printf("note listing: %s\n", listing.seen.c_str());
  }

  platform::Win32Clock clock;
  auto utc = clock.LocalToUtc({2007, 10, 0, 24, 14, 48, 26, 0});
  Check(utc && utc->ticks == 128376785060000000ull, "local time to UTC in JST");
  Check(!clock.LocalToUtc({2007, 2, 0, 30, 0, 0, 0, 0}), "no 30 February");

  std::string module = platform::ModulePathText(system, 512);
  Check(module.size() > 25 && _stricmp(module.c_str() + module.size() - 25, "\\win32_platform_probe.exe") == 0,
        "ModulePath names this program");
  Check(_stricmp(platform::WindowsFolderText(system, 256).c_str(), "C:\\windows") == 0, "WindowsFolder");
  char cut[4];
  Check(system.ModulePath(cut, 4) == 3 && cut == module.substr(0, 3), "a path cut to its buffer");

  return failures == 0 ? 0 : 1;
}
