// The Linux platform services: the path rule between Windows-style code page
// 932 paths and Linux paths, on its own and on real files in a scratch
// folder, the clock, and the terminal stand-in of the patch program's window.
// The behaviour the logic relies on from the Win32 file calls is checked in
// platform_files_contract_test.cc.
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

// The path rule on real names: the logic's code page 932 name is the UTF-8
// name on disk.
TEST_F(PosixFilesTest, ANameWithATrailByteIsItsUtf8Name) {
  auto file = files_.CreateNew(Path("ソフト.dat"));
  ASSERT_TRUE(file);
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
  EXPECT_TRUE(files_.Write(*file, bytes));
  files_.Close(*file);
  EXPECT_EQ(ReadAll(folder_ / "ソフト.dat"), std::string("\1\2\3\4\5"));
}

TEST_F(PosixFilesTest, TheLastWriteTimeAndIdentityAreTheLinuxOnes) {
  WriteAll(folder_ / "a.txt", "x");
  auto file = files_.OpenForWritingInPlace(Path("a.txt"));
  ASSERT_TRUE(file);
  // 2007-10-24 05:48:26 UTC as FILETIME ticks.
  EXPECT_TRUE(files_.SetLastWriteTime(*file, platform::FileTime{128376785060000000ull}));
  files_.Close(*file);
  struct stat status;
  ASSERT_EQ(stat((folder_ / "a.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtim.tv_sec, 1193204906);

  auto identity = files_.Identity(Path("a.txt"));
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->index, status.st_ino);
  EXPECT_EQ(identity->volume, status.st_dev);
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
  auto module = platform::ModulePathText(system, 512);
  ASSERT_FALSE(module.empty());
  EXPECT_EQ(module.front(), '\\');
  EXPECT_EQ(module.find('/'), std::string::npos);
  EXPECT_EQ(platform::NativePath(module), fs::read_symlink("/proc/self/exe").string());
  char buffer[5];
  EXPECT_EQ(system.ModulePath(buffer, 5), 4u);  // cut to capacity - 1, as the Win32 call
  EXPECT_EQ(buffer, module.substr(0, 4));
  EXPECT_EQ(platform::WindowsFolderText(system, 256), "\\opt\\windows");  // no trailing separator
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
