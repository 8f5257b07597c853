// patch_maker diff over version folders made in a temporary directory: the
// records it writes, that make takes them with no refusal and no warning,
// and each folder it refuses, with the reason.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/patch_maker/folder_diff.h"
#include "tools/patch_maker/payload_maker.h"
#include "tools/patch_maker/record_list.h"

namespace patch_maker {
namespace {

namespace fs = std::filesystem;

// Writes two version folders, v1 and v2, below one temporary folder, runs the diff over them and
// judges the record list it returns. The usual path is WriteTwoVersions, then an optional change
// to the folders, then Diff, whose text goes through ParseRecordList and in the first test on to
// MakePayload. SetUp and TearDown empty the folder around each test. The members are public
// because the rows of the refusal table change the folders through a reference to the fixture. The
// last test needs no folders: it checks the choice between relative names and whole paths on path
// text alone.
class MakerFolderDiff : public ::testing::Test {
 public:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart. Tests of one process
    // share the name, so whatever stands there is removed before the folder is made.
    root_ = fs::temp_directory_path() / ("maker-folder-diff-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& place, const std::string& bytes) {
    // Going through u8string makes the path read the bytes as UTF-8, whatever the narrow encoding
    // of the platform is; some rows use names outside ASCII.
    const fs::path path = root_ / fs::path(std::u8string(place.begin(), place.end()));
    fs::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before a diff reads it.
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // Two versions of a product: the main executable, a library and a help
  // page patched (the page's folder and name in other letters), files
  // made (one named with a leading space), one deleted, and files the
  // same in both.
  void WriteTwoVersions() {
    Write("v1/Orrery.exe", "orrery 4.1 main program");
    // Both versions of this file are 10 bytes long, as are both of the help page, so a comparison
    // of sizes alone would miss these two changes.
    Write("v1/engine.dll", "engine 4.1");
    Write("v1/Help/Index.htm", "<p>4.1</p>");
    Write("v1/Help/same.css", "p {}");
    Write("v1/same.dat", "the same bytes");
    Write("v1/retired.dll", "gone in 4.2");
    Write("v2/Orrery.exe", "orrery 4.2 main program!");
    Write("v2/engine.dll", "engine 4.2");
    Write("v2/HELP/INDEX.HTM", "<p>4.2</p>");
    Write("v2/HELP/same.css", "p {}");
    // Same bytes under a name in other letters: this counts as the same file and gets no record,
    // as same.css does below the renamed HELP folder.
    Write("v2/SAME.DAT", "the same bytes");
    Write("v2/HELP/tour.htm", "a tour");
    Write("v2/HELP/ spaced.htm", "a name the list quotes");
  }

  // An empty main leaves the choice of the main executable to the diff. With relative set, the
  // list names files from root_, as v2/HELP/tour.htm; without it the request holds no folder and
  // the list gives whole paths.
  FolderDiff Diff(const std::string& main = "", bool relative = true) {
    DiffRequest request{main, relative ? std::optional(root_) : std::nullopt};
    return DiffVersionFolders(root_ / "v1", root_ / "v2", request);
  }

  fs::path root_;
};

TEST_F(MakerFolderDiff, ListsEveryChangeWithTheMainExecutableLastAndMakeTakesIt) {
  WriteTwoVersions();
  const FolderDiff diff = Diff();
  ASSERT_EQ(diff.error, "");
  EXPECT_EQ(diff.main, "Orrery.exe") << "the one program of the top folder";
  // Patched are engine.dll, the help page and Orrery.exe; added are tour.htm and the spaced name;
  // retired.dll is deleted; same.css and same.dat are the same.
  EXPECT_EQ((std::vector{diff.patched, diff.added, diff.deleted, diff.same}), (std::vector{3, 2, 1, 2}));
  // The list is checked after parsing, not as text, so the leading space of one name must survive
  // both the quoting and the reading.
  const RecordList list = ParseRecordList(diff.list);
  ASSERT_EQ(list.error, "");
  EXPECT_TRUE(list.warnings.empty());
  struct Expected {
    RecordKind kind;
    std::string target, folder, old_file, new_file;
    std::uint8_t flags;
  };
  // The order is part of what is checked: the delete, the new files, the patches, and the main
  // executable at the very end. Target and folder take the new version's letters, while old_file
  // keeps those of v1, since the file must be found on a disk that may tell cases apart. The main
  // executable's flags are 0x00 where the other patches have 0x03.
  const std::vector<Expected> expected = {
      {RecordKind::kDelete, "retired.dll", "", "", "", 0},
      {RecordKind::kNewFile, " spaced.htm", "HELP", "", "v2/HELP/ spaced.htm", 0},
      {RecordKind::kNewFile, "tour.htm", "HELP", "", "v2/HELP/tour.htm", 0},
      {RecordKind::kPatch, "engine.dll", "", "v1/engine.dll", "v2/engine.dll", 0x03},
      {RecordKind::kPatch, "INDEX.HTM", "HELP", "v1/Help/Index.htm", "v2/HELP/INDEX.HTM", 0x03},
      {RecordKind::kPatch, "Orrery.exe", "", "v1/Orrery.exe", "v2/Orrery.exe", 0x00},
  };
  // The loop below indexes both vectors with one counter, so a difference in size must end the
  // test here.
  ASSERT_EQ(list.records.size(), expected.size()) << diff.list;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].target);
    const ListedRecord& record = list.records[i];
    EXPECT_EQ(record.kind, expected[i].kind);
    EXPECT_EQ(record.target, expected[i].target);
    EXPECT_EQ(record.folder, expected[i].folder);
    EXPECT_EQ(record.old_file, expected[i].old_file);
    EXPECT_EQ(record.new_file, expected[i].new_file);
    EXPECT_EQ(record.flags, expected[i].flags);
    EXPECT_FALSE(record.time) << "the new file's time stamp";
  }
  // The chains, the resume check and the place warning all pass the list.
  DiskSourceFiles files(root_);
  // The names in the list are relative to root_, and the source files are opened from that same
  // folder.
  const MadePayload made = MakePayload(list, files);
  EXPECT_EQ(made.error, "");
  // The message is evaluated only when the expectation fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(made.warnings.empty()) << made.warnings.front();
}

TEST_F(MakerFolderDiff, NamesTheMainExecutableInAnyCaseAndFilesByWholePathsOutsideTheListsFolder) {
  WriteTwoVersions();
  Write("v2/setup.exe", "a second program");
  // With setup.exe beside Orrery.exe the top folder offers two candidates, and the diff asks for a
  // name instead of picking one.
  EXPECT_NE(Diff().error.find("give the main executable with --main NAME: the new version's top folder holds several "
                              "programs (Orrery.exe, setup.exe)"),
            std::string::npos);
  const FolderDiff diff = Diff("ORRERY.EXE", false);
  ASSERT_EQ(diff.error, "");
  // The name was given in capitals; the result is the spelling the folder has.
  EXPECT_EQ(diff.main, "Orrery.exe");
  const RecordList list = ParseRecordList(diff.list);
  ASSERT_EQ(list.error, "");
  EXPECT_EQ(list.records.back().new_file, (root_ / "v2/Orrery.exe").generic_string());
  // Before index 3 stand the delete of retired.dll and the two new files of HELP, so the added
  // setup.exe is the fourth record.
  EXPECT_EQ(list.records[3].kind, RecordKind::kNewFile);
  EXPECT_EQ(list.records[3].target, "setup.exe");
}

TEST_F(MakerFolderDiff, RefusesWhatNoInstallOrListCanHold) {
  // One way to make the folders unfit. A null change leaves them as WriteTwoVersions made them,
  // main goes to Diff, and error is a part of the message expected.
  struct Row {
    const char* name;
    std::function<void(MakerFolderDiff&)> change;
    std::string main;
    const char* error;
  };
  // The returned function holds copies of place and bytes, because it runs in the loop below, long
  // after these parameters are gone.
  const auto write = [](std::string place, std::string bytes = "x") {
    return [=](MakerFolderDiff& test) { test.Write(place, bytes); };
  };
  const std::vector<Row> rows = {
      {"a version folder missing", [](MakerFolderDiff& t) { fs::remove_all(t.root_ / "v1"); }, "", "v1: not a folder"},
      {"a link to a file", [](MakerFolderDiff& t) { fs::create_symlink("engine.dll", t.root_ / "v2/link.dll"); }, "",
       "v2/link.dll: a link, which diff never follows"},
      {"a link to a folder", [](MakerFolderDiff& t) { fs::create_directory_symlink("HELP", t.root_ / "v2/Docs"); }, "",
       "v2/Docs: a link"},
      {"the version folder a link", [](MakerFolderDiff& t) {
         // The link's target is relative and so is looked up beside the link, where the renamed
         // folder stands.
         fs::rename(t.root_ / "v1", t.root_ / "v1-real");
         fs::create_directory_symlink("v1-real", t.root_ / "v1");
       }, "", "v1: a link"},
      {"a folder only the new version has", write("v2/Samples/a.txt"), "",
       "v2/Samples: a folder the old version does not have, and the patch program makes no folder"},
      {"a folder that becomes a file", [](MakerFolderDiff& t) {
         // The folder is Tour and the file is tour: the clash must be found although the letters
         // differ.
         t.Write("v1/Tour/a.htm", "a");
         t.Write("v2/tour", "b");
       }, "", "v1/Tour: a folder that the new version holds as a file"},
      {"two names Windows takes for one", write("v2/ENGINE.DLL"), "", "Windows takes"},
      {"a character Windows refuses", write("v2/a:b.txt"), "", "v2/a:b.txt: Windows holds no name with the character"},
      {"a control character", write("v2/a\tb.txt"), "", "a control character"},
      {"a name ending in a dot", write("v1/Help/notes."), "", "ends in a dot or a space"},
      {"a device name", write("v2/HELP/com1.txt"), "", "v2/HELP/com1.txt: Windows takes this name for a device"},
      {"a name with no Shift-JIS form", write("v2/caf\xC3\xA9\xF0\x9F\x99\x82.txt"), "", "has no Shift-JIS form"},
      {"a path too long for the patch program", write("v2/HELP/" + std::string(200, 'a') + "/" + std::string(200, 'b') +
                                                      "/" + std::string(120, 'c')), "", "longer than the patch program's 511 bytes"},
      {"a file too large for a record", [](MakerFolderDiff& t) {
         t.Write("v2/huge.bin", "");
         // Growing an empty file to one byte over the limit writes no data, so on a file system
         // with sparse files the 4 GiB take almost no room.
         fs::resize_file(t.root_ / "v2/huge.bin", kLargestRecordFile + 1);
       }, "", "4294967296 bytes; a record holds files of at most 4294967295 bytes"},
      {"no program in the top folder", [](MakerFolderDiff& t) { fs::remove(t.root_ / "v2/Orrery.exe"); }, "",
       "the new version's top folder holds no program (.exe)"},
      {"--main not in the new version", nullptr, "Help/INDEX.HTM", "--main Help/INDEX.HTM: the new version's top folder "
                                                                   "holds no such file"},
      {"the main executable unchanged", nullptr, "SAME.DAT", "the main executable SAME.DAT is the same in both versions"},
      {"the main executable new", [](MakerFolderDiff& t) { fs::remove(t.root_ / "v1/Orrery.exe"); }, "",
       "the main executable Orrery.exe is not in the old version"},
      {"a new file where the main executable's backup goes", write("v2/Orrery.old"), "",
       "v2/Orrery.old: the name the main executable's backup takes"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from untouched folders; otherwise the damage of an earlier row could be what
    // the diff refuses.
    fs::remove_all(root_);
    fs::create_directories(root_);
    WriteTwoVersions();
    // An empty std::function would throw when called, and the rows that only set main have one.
    if (row.change) row.change(*this);
    const FolderDiff diff = Diff(row.main);
    EXPECT_NE(diff.error.find(row.error), std::string::npos) << diff.error;
    // A refusal gives no partial list that could be handed on to make.
    EXPECT_EQ(diff.list, "");
  }
}

TEST(MakerFolderDiffNames, RelativeOnlyWhenBothFoldersLieRightInTheListsFolder) {
  // The row with relative paths resolves against the working folder, so that folder is its
  // expected answer.
  const fs::path here = fs::current_path();
  struct Row {
    const char *old_root, *new_root, *list;
    std::optional<fs::path> from;
  };
  // A trailing slash and a "." inside a path must not hide that both version folders lie directly
  // in the list's folder. One level deeper, as with /p/versions/v1, or another parent for either
  // version folder or the list, gives no common folder and so whole paths.
  const std::vector<Row> rows = {
      {"v1", "v2/", "update.records", here},
      {"/p/v1", "/p/./v2", "/p/update.records", fs::path("/p")},
      {"/p/versions/v1", "/p/versions/v2", "/p/update.records", std::nullopt},  // versions would be the version folder
      {"/p/v1", "/q/v2", "/p/update.records", std::nullopt},
      {"/p/v1", "/p/v2", "/tmp/update.records", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.old_root) + " " + row.new_root + " " + row.list);
    EXPECT_EQ(NamesFrom(row.old_root, row.new_root, row.list), row.from);
  }
}

}  // namespace
}  // namespace patch_maker
