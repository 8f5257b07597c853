// Checks the Win32 platform services on real files in the folder given as
// the first argument, for the behaviour the patch program relies on, and
// that the platform identifier is the one given as the second; run under
// Wine by wine_platform_test.py. Prints what GetVersionExA reports and one
// line per check, and exits 1 if any failed.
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

int failures = 0;

void Check(bool ok, const char* what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++failures;
}

bool WriteText(platform::Files& files, const std::string& path, const std::string& text) {
  auto file = files.CreateNew(path);
  if (!file) return false;
  bool ok = files.Write(*file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  files.Close(*file);
  return ok;
}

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

  Check(WriteText(files, a, "new") && WriteText(files, b, "old"), "CreateNew and Write make files");
  {
    auto file = files.OpenForReading(a);
    std::vector<std::uint8_t> into(8, 0xEE);
    Check(file && files.Size(*file) == 3u && files.Read(*file, into) == 3u && into[3] == 0xEE,
          "Size, and Read gives the count read");
    if (file) files.Close(*file);
  }
  Check(!files.Move(a, b) && files.LastError() == ERROR_ALREADY_EXISTS && ReadText(files, a) == "new" &&
            ReadText(files, b) == "old",
        "Move refuses an existing name and changes nothing");
  Check(files.MoveReplacing(a, b) && ReadText(files, b) == "new" && !files.Find(a) && !files.Find(b + "~"),
        "MoveReplacing replaces");
  Check(files.Move(b, a) && ReadText(files, a) == "new" && !files.Find(b), "Move renames");

  // The replacement in steps for systems without MoveFileExA.
  Check(WriteText(files, b, "old") && files.ReplaceBySteps(a, b) && ReadText(files, b) == "new" && !files.Find(a) &&
            !files.Find(b + "~"),
        "ReplaceBySteps replaces and leaves nothing aside");
  Check(!files.ReplaceBySteps(missing, b) && files.LastError() == ERROR_FILE_NOT_FOUND && ReadText(files, b) == "new" &&
            !files.Find(b + "~"),
        "ReplaceBySteps that cannot move the file in puts the target back");
  Check(files.ReplaceBySteps(b, a) && ReadText(files, a) == "new" && !files.Find(b), "ReplaceBySteps to a free name");

  {
    auto file = files.OpenForWritingInPlace(a);
    const platform::FileTime stamp{128376785060000000ull};  // 2007-10-24 05:48:26 UTC
    Check(file && files.SetLastWriteTime(*file, stamp), "SetLastWriteTime on a file opened in place");
    if (file) files.Close(*file);
    auto identity = files.Identity(a);
    Check(identity && identity->last_write == stamp && identity->size == 3 && ReadText(files, a) == "new",
          "the last-write time is set, the content kept");
  }
  Check(WriteText(files, b, "x") && files.Identity(a) == files.Identity(a) && files.Identity(a) != files.Identity(b),
        "Identity tells files apart");

  // The backup of a replaced file: a second name, then the new file in the
  // first name's place. The second name keeps the file and its time stamp.
  {
    const std::string backup = folder + "\\a.OLD";
    const auto before = files.Identity(a);
    Check(files.Link(a, backup) && files.Identity(backup) == before && WriteText(files, b, "newer") &&
              files.MoveReplacing(b, a) && ReadText(files, a) == "newer" && ReadText(files, backup) == "new" &&
              files.Identity(backup) == before && !files.Find(b),
          "Link makes a second name that keeps the file when MoveReplacing replaces the first");
    Check(!files.Link(a, backup) && files.LastError() == ERROR_ALREADY_EXISTS && !files.Link(missing, b) &&
              files.LastError() == ERROR_FILE_NOT_FOUND,
          "Link refuses an existing name and a missing file");
    Check(files.Delete(backup) && ReadText(files, a) == "newer", "deleting the second name leaves the file");
  }
  {
    auto file = files.CreateNew(b);
    Check(file && files.Write(*file, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("x"), 1)) &&
              files.Flush(*file),
          "Flush on a written file");
    if (file) files.Close(*file);
  }
  // A file past 32 bits (sparse where the volume allows) has no size: its
  // low 32 bits alone would read 20,000 bytes of it.
  {
    const std::string large = folder + "\\large.bin";
    HANDLE handle = CreateFileA(large.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    LONG high = 1;
    bool made = handle != INVALID_HANDLE_VALUE &&
                SetFilePointer(handle, 20000, &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER && SetEndOfFile(handle);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    auto file = files.OpenForReading(large);
    Check(made && file && !files.Size(*file), "Size refuses a file of 4 GiB and more");
    if (file) files.Close(*file);
    DeleteFileA(large.c_str());
  }
  Check(WriteText(files, b, "") && ReadText(files, b).empty(), "CreateNew replaces an existing file by an empty one");

  Check(!files.OpenForReading(folder) && !files.OpenForReading(missing) && files.LastError() == ERROR_FILE_NOT_FOUND,
        "a folder or a missing file cannot be opened for reading");
  Check(files.Find(folder) && files.Find(folder)->IsDirectory() && files.Find(a) && !files.Find(a)->IsDirectory() &&
            !files.Find(missing),
        "Find tells folders, files and nothing apart");
  Check(platform::FolderExists(files, folder + "\\") && !platform::FolderExists(files, a) && !files.Attributes(missing),
        "Attributes");
  Check(!files.Delete(missing) && files.LastError() == ERROR_FILE_NOT_FOUND && !files.Delete(folder) &&
            files.Delete(b) && !files.Find(b),
        "Delete removes files only");

  // Mappings: the whole file, readable after its handle is closed; the
  // file held until it is unmapped; nothing mapped for an empty file.
  Check(WriteText(files, a, "mapped") && WriteText(files, b, ""), "files to map");
  {
    auto file = files.OpenForReading(a);
    auto mapping = file ? files.MapForReading(*file, 0, 6) : std::nullopt;
    auto longer = file ? files.MapForReading(*file, 0, 7) : std::nullopt;
    if (file) files.Close(*file);
    Check(mapping && std::string(reinterpret_cast<const char*>(mapping->data), mapping->size) == "mapped" && !longer,
          "MapForReading shows the file after its handle is closed, and no more than the file");
    Check(mapping && (WriteText(files, a, "x") || ReadText(files, a) == "mapped") &&
              std::string(reinterpret_cast<const char*>(mapping->data), mapping->size) == "mapped",
          "a mapped file is not emptied");
    const bool deleted = mapping && files.Delete(a);
    std::printf("note deleting a mapped file %s (Windows refuses it)\n", deleted ? "succeeds" : "fails");
    if (mapping) files.Unmap(*mapping);
    Check(WriteText(files, a, "new"), "an unmapped file can be written again");
  }
  {
    auto file = files.OpenForReading(b);
    auto mapping = file ? files.MapForReading(*file, 0, 0) : std::nullopt;
    if (file) files.Close(*file);
    Check(mapping && mapping->size == 0, "an empty file gives an empty view");
    if (mapping) files.Unmap(*mapping);
    Check(files.Delete(b) && !files.Find(b), "and holds nothing");
  }
  {
    auto file = files.OpenForWritingInPlace(a);
    Check(file && !files.MapForReading(*file, 0, 3), "a handle without read access maps nothing");
    if (file) files.Close(*file);
  }
  // A part of a file from an allocation boundary on, and no more than the
  // file holds from there.
  Check(WriteText(files, b, std::string(0x10000, 'x') + "part"), "a file past 64 KiB");
  {
    auto file = files.OpenForReading(b);
    auto part = file ? files.MapForReading(*file, 0x10000, 4) : std::nullopt;
    auto longer = file ? files.MapForReading(*file, 0x10000, 5) : std::nullopt;
    if (file) files.Close(*file);
    Check(part && std::string(reinterpret_cast<const char*>(part->data), part->size) == "part" && !longer,
          "MapForReading from 64 KiB on shows that part of the file");
    if (part) files.Unmap(*part);
    Check(files.Delete(b), "the part unmapped holds nothing");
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
