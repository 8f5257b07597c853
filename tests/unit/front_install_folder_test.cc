// The install folder proposal: the folder-part rule over DisplayIcon values,
// the default folder, and the registry's string read over the fake registry.
#include <gtest/gtest.h>

#include "front_end/ConstValue.h"
#include "front_end/InstallFolder.h"
#include "tests/fake/fake_front_platform.h"
#include "tests/support/sjis.h"

namespace {

using front_end::RegistryRead;
using testing_support::Sjis;

// The uninstall entry that the whole-proposal rows fill through the fake registry. The same
// constant is compared with the path passed to the open call, so a key read from elsewhere fails
// the test.
const std::string kKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{3D7B91E4-52AC-4F08-B6E3-19F4A0C2D857}";

// Builds a read that succeeded, so a row with {} stands for a default read, which the "no value"
// row expects to give the default folder.
RegistryRead Value(std::string text) { return {RegistryRead::Kind::kValue, std::move(text)}; }

TEST(DetectInstallFolder, ProposalFromItsThreeInputs) {
  struct Row {
    const char* name;
    RegistryRead display_icon;
    std::string windows_folder;
    std::vector<std::string> existing_roots;
    std::string expected;
  };
  const std::vector<Row> rows = {
      // The folder part of the registry value.
      {"icon index", Value("C:\\ZUZAROD\\TEGA18\\TEGA18.EXE,0"), "C:\\WINDOWS", {"C:\\"}, "C:\\ZUZAROD\\TEGA18\\"},
      {"file name", Value("C:\\ZUZAROD\\TEGA18\\TEGA18.EXE"), "C:\\WINDOWS", {"C:\\"}, "C:\\ZUZAROD\\TEGA18\\"},
      {"folder without trailing backslash gives its parent", Value("C:\\ZUZAROD\\TEGA18"), "C:\\WINDOWS", {"C:\\"},
       "C:\\ZUZAROD\\"},
      {"trailing backslash keeps the whole value", Value("C:\\ZUZAROD\\TEGA18\\"), "C:\\WINDOWS", {"C:\\"},
       "C:\\ZUZAROD\\TEGA18\\"},
      {"quotes stay", Value("\"C:\\ZUZAROD\\TEGA18\\TEGA18.EXE\",0"), "C:\\WINDOWS", {"C:\\"},
       "\"C:\\ZUZAROD\\TEGA18\\"},
      {"forward slashes: only the colon counts", Value("C:/ZUZAROD/TEGA18/TEGA18.EXE"), "C:\\WINDOWS", {"C:\\"},
       "C:"},
      {"drive colon only", Value("D:TEGA18.EXE"), "C:\\WINDOWS", {"C:\\"}, "D:"},
      {"unexpanded environment reference", Value("%ProgramFiles%\\ZUZAROD\\TEGA18\\TEGA18.EXE"), "C:\\WINDOWS",
       {"C:\\"}, "%ProgramFiles%\\ZUZAROD\\TEGA18\\"},
      {"second byte 0x5C of a file name character is no delimiter", Value(Sjis("C:\\ZUZAROD\\TEGA18\\ソフト.EXE")),
       "C:\\WINDOWS", {"C:\\"}, "C:\\ZUZAROD\\TEGA18\\"},
      {"second byte 0x5C of a folder name character is no delimiter",
       Value(Sjis("C:\\表\\TEGA18.EXE")), "C:\\WINDOWS", {"C:\\"}, Sjis("C:\\表\\")},
      // The default folder.
      {"no delimiter", Value("TEGA18.EXE"), "C:\\WINDOWS", {"C:\\"}, "C:\\ZUZAROD\\TEGA18\\"},
      {"empty value", Value(""), "C:\\WINDOWS", {"C:\\"}, "C:\\ZUZAROD\\TEGA18\\"},
      {"no value", {}, "C:\\WINDOWS", {"C:\\"}, "C:\\ZUZAROD\\TEGA18\\"},
      {"Windows on drive D", {}, "D:\\WINDOWS", {"C:\\", "D:\\"}, "D:\\ZUZAROD\\TEGA18\\"},
      {"drive letter kept in its case", {}, "d:\\windows", {"d:\\"}, "d:\\ZUZAROD\\TEGA18\\"},
      {"Windows drive root missing", {}, "E:\\WINDOWS", {"C:\\"}, "C:\\ZUZAROD\\TEGA18\\"},
      {"no Windows folder", {}, "", {}, "C:\\ZUZAROD\\TEGA18\\"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> asked;
    // Stands in for the file system and notes each path it is asked about. The comparison is
    // exact, so the lower-case row finds "d:\" only if the drive letter reaches it unchanged.
    auto exists = [&](platform::TextView path) {
      asked.emplace_back(path);
      return std::find(row.existing_roots.begin(), row.existing_roots.end(), path) != row.existing_roots.end();
    };
    EXPECT_EQ(front_end::DetectInstallFolder(row.display_icon, row.windows_folder, exists), row.expected);
    // Rows whose expected text equals the default on C: are left out, because the text alone does
    // not tell whether it came from the registry or from the default, and the default may ask
    // about a drive root.
    if (row.display_icon.kind == RegistryRead::Kind::kValue && row.expected != "C:\\ZUZAROD\\TEGA18\\") {
      EXPECT_TRUE(asked.empty()) << "a proposal from the registry is not tested for existence";
    }
  }
}

TEST(DetectInstallFolder, ReadErrorIsRaisedWithItsMessage) {
  const RegistryRead error{RegistryRead::Kind::kError, "message"};
  try {
    // The callback accepts each root, so a default folder would be available here; the exception
    // shows that a failed read is not turned into that default.
    front_end::DetectInstallFolder(error, "C:\\WINDOWS", [](platform::TextView) { return true; });
    FAIL() << "no error raised";
  } catch (const front_end::ERegistryException& e) {
    EXPECT_EQ(e.Message(), "message");
  }
}

// The whole proposal over the fake registry, Windows folder and files.
TEST(DetectInstallFolder, ReadsTheUninstallEntry) {
  struct Row {
    const char* name;
    std::function<void(fake::FakeFrontPlatform&)> arrange;
    std::string expected;  // the proposal, or the error's message in UTF-8
    bool error = false;
  };
  // Returns a set-up step that holds its own copies of the type and bytes, since it runs later,
  // when its row is reached. The bytes are stored as given, with or without a NUL.
  auto value = [](std::uint32_t type, std::string bytes) {
    return [=](fake::FakeFrontPlatform& p) { p.registry.SetValue(kKey, "DisplayIcon", type, bytes); };
  };
  // The explicit lengths keep the NULs that a plain literal would lose: 19 bytes hold
  // "C:\A\B.EXE", a NUL and a second path, and only the first part counts. A missing key or value
  // gives the default, while a value of a wrong type is an error.
  const std::vector<Row> rows = {
      {"REG_SZ", value(platform::kRegSz, std::string("C:\\ZUZAROD\\TEGA18\\TEGA18.EXE,0\0", 32)),
       "C:\\ZUZAROD\\TEGA18\\"},
      {"REG_EXPAND_SZ taken literally", value(platform::kRegExpandSz, std::string("%SystemDrive%\\K\\T.EXE\0", 22)),
       "%SystemDrive%\\K\\"},
      {"cut at the first NUL", value(platform::kRegSz, std::string("C:\\A\\B.EXE\0C:\\X\\Y\\", 19)), "C:\\A\\"},
      {"no terminator stored", value(platform::kRegSz, "C:\\A\\B.EXE"), "C:\\A\\"},
      {"zero-size value", value(platform::kRegSz, ""), "C:\\ZUZAROD\\TEGA18\\"},
      {"key missing", [](fake::FakeFrontPlatform&) {}, "C:\\ZUZAROD\\TEGA18\\"},
      {"value missing", [](fake::FakeFrontPlatform& p) { p.registry.SetString(kKey, "DisplayName", "X"); },
       "C:\\ZUZAROD\\TEGA18\\"},
      {"access to the key refused",
       [](fake::FakeFrontPlatform& p) {
         // This value would give D:\TEGA18\, so the expected C: folder proves that a refused key
         // counts as no entry.
         p.registry.SetString(kKey, "DisplayIcon", "D:\\TEGA18\\TEGA18.EXE");
         p.recorder.FailAll("OpenLocalMachineKey");
       },
       "C:\\ZUZAROD\\TEGA18\\"},
      {"REG_DWORD", value(platform::kRegDword, std::string("\x01\0\0\0", 4)), "'DisplayIcon' のデータ型が不正です",
       true},
      {"REG_MULTI_SZ", value(platform::kRegMultiSz, std::string("C:\\A\\\0\0", 6)),
       "'DisplayIcon' のデータ型が不正です", true},
      {"read failing after the size",
       [](fake::FakeFrontPlatform& p) {
         // Here the key opens and the value is present, so the failed query is raised as an error
         // and not replaced by the default.
         p.registry.SetString(kKey, "DisplayIcon", "D:\\TEGA18\\TEGA18.EXE");
         p.recorder.FailAll("QueryValue");
       },
       "'DisplayIcon' の取得に失敗しました", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fake::FakeFrontPlatform p;
    p.files.AddFolder("C:\\");
    row.arrange(p);
    auto view = p.View();
    if (row.error) {
      try {
        front_end::DetectInstallFolder(view);
        // Records the failure without leaving the test, so the key checks below and the remaining
        // rows still run.
        ADD_FAILURE() << "no error raised";
      } catch (const front_end::ERegistryException& e) {
        // The table holds messages in UTF-8, while the exception carries Shift-JIS bytes, so the
        // expected text is converted first. The folders below are plain ASCII and need no
        // conversion.
        EXPECT_EQ(e.Message(), Sjis(row.expected));
      }
    } else {
      EXPECT_EQ(front_end::DetectInstallFolder(view), row.expected);
    }
    EXPECT_EQ(p.registry.OpenKeys(), 0) << "the key is closed on every way out";
    auto opens = p.recorder.Only({"OpenLocalMachineKey"});
    // One open is expected even in the row where it fails, so a refusal is not followed by a
    // second try. The assertion also guards the index below.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].args[0], kKey);
  }
}

}  // namespace
