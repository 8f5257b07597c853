// The Linux platform services on real files in a scratch folder: the
// behaviour the logic relies on from the Win32 calls, the path rule between
// Windows-style code page 932 paths and Linux paths, the clock, and the
// terminal stand-in of the patch program's window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/clock_posix.h"
#include "platform/posix/files_posix.h"
#include "platform/posix/patch_ui_posix.h"
#include "platform/posix/paths_posix.h"
#include "platform/posix/system_posix.h"
#include "tests/support/sjis.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Sjis;

constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kAlreadyExists = 183;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class PosixFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/posix-files-XXXXXX";
    folder_ = mkdtemp(name);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The Windows form of a path in the scratch folder, as the logic holds it.
  std::string Path(const std::string& utf8_name) const {
    return platform::WindowsStylePath((folder_ / utf8_name).string());
  }

  fs::path folder_;
  platform::PosixFiles files_;
};

TEST(PosixPathsTest, WindowsFormAndBack) {
  struct Row {
    const char* name;
    std::string windows;  // code page 932
    const char* linux_path;
  };
  const Row rows[] = {
      {"plain", "\\opt\\app\\Tega18.exe", "/opt/app/Tega18.exe"},
      {"trail byte 0x5C is no separator", Sjis("\\opt\\ソフト\\表.txt"), "/opt/ソフト/表.txt"},
      {"half-width katakana", Sjis("\\opt\\ﾊﾞｲﾄ"), "/opt/ﾊﾞｲﾄ"},
      {"root", "\\", "/"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::NativePath(row.windows), row.linux_path);
    EXPECT_EQ(platform::WindowsStylePath(row.linux_path), row.windows);
  }
  // A lead byte with nothing after it is not code page 932 text.
  EXPECT_EQ(platform::NativePath("\\opt\\\x83"), std::nullopt);
}

TEST_F(PosixFilesTest, WriteReadAndSizeOnANameWithATrailByte) {
  auto file = files_.CreateAlways(Path("ソフト.dat"));
  ASSERT_TRUE(file);
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
  EXPECT_TRUE(files_.Write(*file, bytes));
  files_.Close(*file);
  EXPECT_EQ(ReadAll(folder_ / "ソフト.dat"), std::string("\1\2\3\4\5"));

  file = files_.OpenForReading(Path("ソフト.dat"));
  ASSERT_TRUE(file);
  EXPECT_EQ(files_.Size(*file), 5u);
  std::vector<std::uint8_t> into(8, 0xEE);
  EXPECT_EQ(files_.Read(*file, into), 5u);  // the count read, not the span's size
  EXPECT_EQ(into, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE}));
  files_.Close(*file);
}

TEST_F(PosixFilesTest, OpeningFailsAsTheWin32CallsDo) {
  fs::create_directory(folder_ / "dir");
  WriteAll(folder_ / "old.txt", "old content");
  struct Row {
    const char* name;
    std::optional<platform::FileHandle> opened;
    std::uint32_t code;
  };
  const Row rows[] = {
      {"a missing file", files_.OpenForReading(Path("missing.txt")), kFileNotFound},
      {"a folder for reading", files_.OpenForReading(Path("dir")), kAccessDenied},
      {"a folder in place", files_.OpenForWritingInPlace(Path("dir")), kAccessDenied},
      {"a missing file in place", files_.OpenForWritingInPlace(Path("missing.txt")), kFileNotFound},
      {"in a missing folder", files_.CreateAlways(Path("nowhere/new.txt")), kFileNotFound},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(row.opened);
  }
  // Each failure's code, in turn (LastError holds the latest only).
  EXPECT_FALSE(files_.OpenForReading(Path("dir")));
  EXPECT_EQ(files_.LastError(), kAccessDenied);
  EXPECT_FALSE(files_.OpenForReading(Path("missing.txt")));
  EXPECT_EQ(files_.LastError(), kFileNotFound);
}

TEST_F(PosixFilesTest, InPlaceKeepsContentAndCreateAlwaysEmpties) {
  WriteAll(folder_ / "a.txt", "abcdef");
  auto file = files_.OpenForWritingInPlace(Path("a.txt"));
  ASSERT_TRUE(file);
  files_.Close(*file);
  EXPECT_EQ(ReadAll(folder_ / "a.txt"), "abcdef");

  file = files_.CreateAlways(Path("a.txt"));
  ASSERT_TRUE(file);
  files_.Close(*file);
  EXPECT_EQ(ReadAll(folder_ / "a.txt"), "");
}

TEST_F(PosixFilesTest, MoveRefusesToOverwriteAndMoveReplacingDoesNot) {
  WriteAll(folder_ / "from.txt", "new");
  WriteAll(folder_ / "to.txt", "old");
  EXPECT_FALSE(files_.Move(Path("from.txt"), Path("to.txt")));
  EXPECT_EQ(files_.LastError(), kAlreadyExists);
  EXPECT_EQ(ReadAll(folder_ / "to.txt"), "old");
  EXPECT_EQ(ReadAll(folder_ / "from.txt"), "new");

  EXPECT_TRUE(files_.MoveReplacing(Path("from.txt"), Path("to.txt")));
  EXPECT_EQ(ReadAll(folder_ / "to.txt"), "new");
  EXPECT_FALSE(fs::exists(folder_ / "from.txt"));

  EXPECT_TRUE(files_.Move(Path("to.txt"), Path("moved.txt")));
  EXPECT_EQ(ReadAll(folder_ / "moved.txt"), "new");
  EXPECT_FALSE(files_.Move(Path("to.txt"), Path("again.txt")));
  EXPECT_EQ(files_.LastError(), kFileNotFound);
}

TEST_F(PosixFilesTest, DeleteFindAndAttributes) {
  fs::create_directory(folder_ / "dir");
  WriteAll(folder_ / "a.txt", "x");
  EXPECT_TRUE(files_.Find(Path("dir"))->IsDirectory());
  EXPECT_FALSE(files_.Find(Path("a.txt"))->IsDirectory());
  EXPECT_TRUE(platform::FolderExists(files_, Path("dir") + "\\"));
  EXPECT_FALSE(platform::FolderExists(files_, Path("a.txt")));

  EXPECT_FALSE(files_.Delete(Path("dir")));  // DeleteFileA does not remove folders
  EXPECT_TRUE(files_.Delete(Path("a.txt")));
  EXPECT_FALSE(files_.Find(Path("a.txt")));
  EXPECT_FALSE(files_.Delete(Path("a.txt")));
  EXPECT_EQ(files_.LastError(), kFileNotFound);
}

TEST_F(PosixFilesTest, LastWriteTimeAndIdentity) {
  WriteAll(folder_ / "a.txt", "x");
  auto file = files_.OpenForWritingInPlace(Path("a.txt"));
  ASSERT_TRUE(file);
  // 2007-10-24 05:48:26 UTC as FILETIME ticks.
  const platform::FileTime stamp{128376785060000000ull};
  EXPECT_TRUE(files_.SetLastWriteTime(*file, stamp));
  files_.Close(*file);
  struct stat status;
  ASSERT_EQ(stat((folder_ / "a.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtim.tv_sec, 1193204906);

  auto identity = files_.Identity(Path("a.txt"));
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->last_write, stamp);
  EXPECT_EQ(identity->size, 1u);
  EXPECT_EQ(identity->index, status.st_ino);
  EXPECT_FALSE(files_.Identity(Path("missing")));
}

TEST(PosixClockTest, LocalToUtcByTheCurrentOffset) {
  setenv("TZ", "JST-9", 1);
  tzset();
  platform::PosixClock clock;
  struct Row {
    const char* name;
    platform::SystemTime local;
    std::optional<std::uint64_t> utc_ticks;
  };
  const Row rows[] = {
      {"the shipped record's stamp", {2007, 10, 0, 24, 14, 48, 26, 0}, 128376785060000000ull},
      {"a leap day", {2008, 2, 0, 29, 0, 0, 0, 0}, 128486844000000000ull},
      {"the first day, before the offset", {1601, 1, 0, 1, 0, 0, 0, 0}, std::nullopt},
      {"no 29 February", {2007, 2, 0, 29, 0, 0, 0, 0}, std::nullopt},
      {"month 13", {2007, 13, 0, 1, 0, 0, 0, 0}, std::nullopt},
      {"hour 24", {2007, 1, 0, 1, 24, 0, 0, 0}, std::nullopt},
      {"before 1601", {1600, 12, 0, 31, 0, 0, 0, 0}, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto utc = clock.LocalToUtc(row.local);
    EXPECT_EQ(utc ? std::optional(utc->ticks) : std::nullopt, row.utc_ticks);
  }
}

TEST(PosixSystemTest, PathsInWindowsForm) {
  platform::PosixSystem system("/opt/windows/");
  auto module = system.ModulePath(512);
  ASSERT_FALSE(module.empty());
  EXPECT_EQ(module.front(), '\\');
  EXPECT_EQ(module.find('/'), std::string::npos);
  EXPECT_EQ(platform::NativePath(module), fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(system.ModulePath(5), module.substr(0, 4));  // cut to capacity - 1, as the Win32 call
  EXPECT_EQ(system.WindowsFolder(256), "\\opt\\windows");  // no trailing separator
}

TEST(PosixPatchUiTest, PrintsWhatTheWindowShowsAsUtf8) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  platform::PosixPatchUi ui("Caption", out);
  const platform::WindowHandle none{};
  ui.SetItemText(none, 900, "before the window");  // reaches no window
  auto window = ui.CreateProgressWindow();
  ui.SetItemText(window, 902, Sjis("ファイルサイズ : 10 ﾊﾞｲﾄ"));
  ui.ResetBar(window);
  ui.StepBar(window);
  ui.MessageBox(none, "C:\\x", Sjis("CRCが一致しません"), 0x30);
  ui.MessageBox(window, Sjis("正常終了"), Sjis("ファイルアップデート"), 0);
  ui.DestroyWindow(window);
  ui.SetItemText(window, 900, "after the window");
  ui.ShellOpen(none, Sjis("C:\\説明.txt"));

  std::rewind(out);
  std::string printed;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, out) != nullptr) printed += chunk;
  std::fclose(out);
  EXPECT_EQ(printed,
            "window: Caption\n"
            "item 902: ファイルサイズ : 10 ﾊﾞｲﾄ\n"
            "bar: reset\n"
            "bar: 1\n"
            "message box [CRCが一致しません] C:\\x (owner: none, type: 0x30)\n"
            "message box [ファイルアップデート] 正常終了 (owner: window, type: 0x00)\n"
            "window closed\n"
            "open document: C:\\説明.txt\n");
}

}  // namespace
