// What every implementation of platform::Files must do alike, because the
// logic relies on it from the Win32 calls: one body per behaviour, run over
// the recording fake, over the Linux files and over the patch maker's
// in-memory files. The expected error codes are those Windows gives. What an
// implementation does not serve (the in-memory files list no folder) it says
// in its Serves, and the tests of it are skipped for it; what only one
// implementation does (the Linux path rule) is tested in that
// implementation's own file. A new implementation is one more row in
// INSTANTIATE_TEST_SUITE_P at the end; a new behaviour is one TEST_P, or one
// row in a table below.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/posix/files_posix.h"
#include "platform/posix/paths_posix.h"
#include "tests/fake/fake_files.h"
#include "tests/support/sjis.h"
#include "tools/patch_maker/memory_files.h"

namespace {

using testing_support::Sjis;

constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kMappedAlignment = 1132;
constexpr std::uint32_t kSharingViolation = 32;
constexpr std::uint32_t kAlreadyExists = 183;

// 2007-10-24 05:48:26 UTC as FILETIME ticks.
constexpr platform::FileTime kStamp{128376785060000000ull};

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// What of the contract an implementation serves.
struct Serves {
  bool listing = true;       // ListFolder
  bool folder_moves = true;  // Move and MoveReplacing of a folder
  bool large_files = true;   // files of 4 GiB and more
  // Second names and links made beside the interface are known as such.
  bool links_made_beside = true;
  // Names compare as Windows compares them, without regard to case.
  bool names_without_case = true;
};

// One implementation with a scratch folder of its own, and set-up and
// inspection that do not go through the interface under test. Names are
// code page 932 with "\" between folders, relative to the scratch folder;
// set-up makes the folders a name needs.
class FilesUnderTest {
 public:
  virtual ~FilesUnderTest() = default;
  virtual platform::Files& files() = 0;
  virtual Serves serves() const { return {}; }
  // The path of `name` as the logic holds it.
  virtual std::string Path(std::string_view name) const = 0;
  virtual void MakeFolder(std::string_view name) = 0;
  virtual void MakeFile(std::string_view name, std::string_view bytes) = 0;
  // A file of `size` bytes, too many to write out: sparse where it can be.
  virtual void MakeLargeFile(std::string_view name, std::uint64_t size) = 0;
  // A second name of the file `existing`.
  virtual void MakeHardLink(std::string_view name, std::string_view existing) = 0;
  // A symbolic link to the file or folder `target`.
  virtual void MakeSymbolicLink(std::string_view name, std::string_view target) = 0;
  // The bytes of the file; nullopt when no file has that name.
  virtual std::optional<std::string> Content(std::string_view name) const = 0;
  virtual bool Exists(std::string_view name) const = 0;
  // Handles opened through the interface and not closed.
  virtual std::size_t OpenHandles() const = 0;
  // Views mapped through the interface and not unmapped.
  virtual std::size_t Mappings() const = 0;
};

class FakeFilesUnderTest : public FilesUnderTest {
 public:
  FakeFilesUnderTest() { files_.AddFolder(kRoot); }
  platform::Files& files() override { return files_; }
  std::string Path(std::string_view name) const override { return std::string(kRoot) + "\\" + std::string(name); }
  void MakeFolder(std::string_view name) override { files_.AddFolder(Path(name)); }
  void MakeFile(std::string_view name, std::string_view bytes) override { files_.AddFile(Path(name), bytes); }
  void MakeLargeFile(std::string_view name, std::uint64_t size) override { files_.AddLargeFile(Path(name), size); }
  void MakeHardLink(std::string_view name, std::string_view existing) override {
    files_.AddHardLink(Path(name), Path(existing));
  }
  void MakeSymbolicLink(std::string_view name, std::string_view target) override {
    files_.AddSymbolicLink(Path(name), Path(target));
  }
  std::optional<std::string> Content(std::string_view name) const override {
    auto bytes = files_.Content(Path(name));
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }
  bool Exists(std::string_view name) const override { return files_.Exists(Path(name)); }
  std::size_t OpenHandles() const override { return files_.OpenHandles(); }
  std::size_t Mappings() const override { return files_.Mappings(); }

 private:
  static constexpr const char* kRoot = "C:\\WORK";
  fake::Recorder recorder_;
  fake::FakeFiles files_{recorder_};
};

class PosixFilesUnderTest : public FilesUnderTest {
 public:
  PosixFilesUnderTest() {
    char name[] = "/tmp/files-contract-XXXXXX";
    folder_ = mkdtemp(name);
    root_ = platform::WindowsStylePath(folder_.string());
    descriptors_before_ = OpenDescriptors();
  }
  ~PosixFilesUnderTest() override { std::filesystem::remove_all(folder_); }
  platform::Files& files() override { return files_; }
  Serves serves() const override { return {.names_without_case = false}; }
  std::string Path(std::string_view name) const override { return root_ + "\\" + std::string(name); }
  void MakeFolder(std::string_view name) override { std::filesystem::create_directories(Native(name)); }
  void MakeFile(std::string_view name, std::string_view bytes) override {
    std::filesystem::create_directories(std::filesystem::path(Native(name)).parent_path());
    std::ofstream(Native(name), std::ios::binary) << bytes;
  }
  void MakeLargeFile(std::string_view name, std::uint64_t size) override {
    MakeFile(name, "");
    std::filesystem::resize_file(Native(name), size);
  }
  void MakeHardLink(std::string_view name, std::string_view existing) override {
    std::filesystem::create_hard_link(Native(existing), Native(name));
  }
  void MakeSymbolicLink(std::string_view name, std::string_view target) override {
    std::filesystem::create_symlink(Native(target), Native(name));
  }
  std::optional<std::string> Content(std::string_view name) const override {
    if (!std::filesystem::is_regular_file(Native(name))) return std::nullopt;
    std::ifstream in(Native(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(std::string_view name) const override {
    struct stat status;
    return lstat(Native(name).c_str(), &status) == 0;
  }
  // Counted as descriptors of this process, so that a handle the
  // implementation forgets to track is counted too.
  std::size_t OpenHandles() const override { return OpenDescriptors() - descriptors_before_; }
  // Counted as the process's mappings of files in the scratch folder.
  std::size_t Mappings() const override {
    std::ifstream maps("/proc/self/maps");
    std::size_t count = 0;
    for (std::string line; std::getline(maps, line);) count += line.find(folder_.string() + "/") != std::string::npos;
    return count;
  }

 private:
  std::string Native(std::string_view name) const { return *platform::NativePath(Path(name)); }
  static std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
  }

  std::filesystem::path folder_;
  std::string root_;
  std::size_t descriptors_before_ = 0;
  platform::PosixFiles files_;
};

// The in-memory files over a source of files handed in. A path's entry is
// taken from the source when the files first meet it, so set-up comes before
// the first call that names a path.
class MemoryFilesUnderTest : public FilesUnderTest {
 public:
  MemoryFilesUnderTest() { source_.AddFolder(kRoot); }
  platform::Files& files() override { return files_; }
  // The source hands out paths one by one: no listing, no folder to move
  // with what is in it, and no telling which paths name one file.
  Serves serves() const override {
    return {.listing = false, .folder_moves = false, .large_files = false, .links_made_beside = false};
  }
  std::string Path(std::string_view name) const override { return std::string(kRoot) + "\\" + std::string(name); }
  void MakeFolder(std::string_view name) override { source_.AddFolder(Path(name)); }
  void MakeFile(std::string_view name, std::string_view bytes) override {
    source_.AddFile(Path(name), Bytes(bytes));
  }
  void MakeLargeFile(std::string_view, std::uint64_t) override { ADD_FAILURE() << "not served"; }
  void MakeHardLink(std::string_view, std::string_view) override { ADD_FAILURE() << "not served"; }
  // As the install folder on disk shows a link: a reparse point.
  void MakeSymbolicLink(std::string_view name, std::string_view target) override {
    const auto to = source_.Look(Path(target));
    ASSERT_TRUE(to && !to->folder) << "only a link to a file is served";
    source_.AddFile(Path(name), to->bytes, to->attributes | platform::kAttributeReparsePoint);
  }
  std::optional<std::string> Content(std::string_view name) const override {
    auto body = files_.At(Path(name));
    if (!body || body->folder) return std::nullopt;
    auto bytes = files_.Content(*body);
    return std::string(bytes->begin(), bytes->end());
  }
  bool Exists(std::string_view name) const override { return files_.At(Path(name)) != nullptr; }
  std::size_t OpenHandles() const override { return files_.OpenHandles(); }
  std::size_t Mappings() const override { return files_.Views(); }

 private:
  static constexpr const char* kRoot = "C:\\WORK";
  patch_maker::MemorySource source_;
  // Looking at a path reads the source on first sight, even from a const
  // inspection.
  mutable patch_maker::MemoryFiles files_{source_};
};

struct Implementation {
  const char* name;
  std::unique_ptr<FilesUnderTest> (*make)();
};

void PrintTo(const Implementation& implementation, std::ostream* out) { *out << implementation.name; }

class FilesContract : public ::testing::TestWithParam<Implementation> {
 protected:
  void SetUp() override { under_test_ = GetParam().make(); }
  void TearDown() override {
    EXPECT_EQ(under_test_->OpenHandles(), 0u) << "a handle was left open";
    EXPECT_EQ(under_test_->Mappings(), 0u) << "a view was left mapped";
  }

  platform::Files& files() { return under_test_->files(); }
  std::string Path(std::string_view name) const { return under_test_->Path(name); }
  FilesUnderTest& scratch() { return *under_test_; }

  // The failure's code, or 0 when the call succeeded.
  std::uint32_t CodeOf(bool succeeded) { return succeeded ? 0 : files().LastError(); }

  std::unique_ptr<FilesUnderTest> under_test_;
};

using OpenCall = std::optional<platform::FileHandle> (platform::Files::*)(platform::TextView);
using MoveCall = bool (platform::Files::*)(platform::TextView, platform::TextView);

TEST_P(FilesContract, WritesLandAtOnceAndReadGivesTheCountRead) {
  const std::string name = Sjis("ソフト.dat");  // 0x5C is a trail byte here, not a separator
  auto file = files().CreateNew(Path(name));
  ASSERT_TRUE(file);
  EXPECT_TRUE(files().Write(*file, std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(scratch().Content(name), std::string("\1\2\3\4\5")) << "before the handle is closed";
  files().Close(*file);

  file = files().OpenForReading(Path(name));
  ASSERT_TRUE(file);
  EXPECT_EQ(files().Size(*file), 5u);
  std::vector<std::uint8_t> into(8, 0xEE);
  EXPECT_EQ(files().Read(*file, into), 5u);
  EXPECT_EQ(into, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(files().Read(*file, into), 0u) << "at the end";
  files().Close(*file);
}

TEST_P(FilesContract, InPlaceKeepsContentAndCreateNewStartsEmpty) {
  scratch().MakeFile("a.txt", "abcdef");
  auto file = files().OpenForWritingInPlace(Path("a.txt"));
  ASSERT_TRUE(file);
  files().Close(*file);
  EXPECT_EQ(scratch().Content("a.txt"), "abcdef");

  file = files().OpenForWritingInPlace(Path("a.txt"));
  ASSERT_TRUE(file);
  EXPECT_TRUE(files().Write(*file, Bytes("XY")));
  files().Close(*file);
  EXPECT_EQ(scratch().Content("a.txt"), "XYcdef") << "written over from the start, the rest kept";

  file = files().CreateNew(Path("a.txt"));
  ASSERT_TRUE(file);
  files().Close(*file);
  EXPECT_EQ(scratch().Content("a.txt"), "");
}

TEST_P(FilesContract, OpeningFailsAsCreateFileADoes) {
  scratch().MakeFolder("dir");
  scratch().MakeFile("a.txt", "abc");
  struct Row {
    const char* name;
    OpenCall open;
    const char* path;
    std::uint32_t code;
  };
  const Row rows[] = {
      {"a missing file for reading", &platform::Files::OpenForReading, "missing.txt", kFileNotFound},
      {"a missing file in place", &platform::Files::OpenForWritingInPlace, "missing.txt", kFileNotFound},
      {"a folder for reading", &platform::Files::OpenForReading, "dir", kAccessDenied},
      {"a folder in place", &platform::Files::OpenForWritingInPlace, "dir", kAccessDenied},
      {"a folder created over", &platform::Files::CreateNew, "dir", kAccessDenied},
      {"in a missing folder for reading", &platform::Files::OpenForReading, "nowhere\\x.txt", kPathNotFound},
      {"in a missing folder in place", &platform::Files::OpenForWritingInPlace, "nowhere\\x.txt", kPathNotFound},
      {"created in a missing folder", &platform::Files::CreateNew, "nowhere\\x.txt", kPathNotFound},
      {"below a file", &platform::Files::OpenForReading, "a.txt\\x.txt", kPathNotFound},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE((files().*row.open)(Path(row.path)));
    EXPECT_EQ(files().LastError(), row.code);
  }
  EXPECT_FALSE(scratch().Exists("nowhere"));
  EXPECT_TRUE(files().Find(Path("dir"))->IsDirectory());
  EXPECT_EQ(scratch().Content("a.txt"), "abc");
}

// A handle can do only what it was opened for; a refused call changes
// nothing.
TEST_P(FilesContract, AHandleDoesOnlyWhatItWasOpenedFor) {
  scratch().MakeFile("a.txt", "abc");
  std::vector<std::uint8_t> into(3);
  auto reading = files().OpenForReading(Path("a.txt"));
  ASSERT_TRUE(reading);
  EXPECT_EQ(CodeOf(files().Write(*reading, Bytes("x"))), kAccessDenied) << "writing through a reading handle";
  EXPECT_EQ(CodeOf(files().SetLastWriteTime(*reading, kStamp)), kAccessDenied) << "stamping through a reading handle";
  files().Close(*reading);

  auto in_place = files().OpenForWritingInPlace(Path("a.txt"));
  ASSERT_TRUE(in_place);
  EXPECT_FALSE(files().Read(*in_place, into)) << "reading through an in-place handle";
  EXPECT_EQ(files().LastError(), kAccessDenied);
  files().Close(*in_place);
  EXPECT_EQ(scratch().Content("a.txt"), "abc");
  EXPECT_NE(files().Identity(Path("a.txt"))->last_write, kStamp);

  auto created = files().CreateNew(Path("a.txt"));
  ASSERT_TRUE(created);
  EXPECT_TRUE(files().Write(*created, Bytes("new")));
  EXPECT_EQ(files().Read(*created, into), 0u) << "a created file is read from where writing stopped";
  files().Close(*created);
}

// A view shows the file's first bytes and stays readable once its handle is
// closed; it is made only through a handle that reads, and of no more than
// the file holds.
TEST_P(FilesContract, AMappingShowsTheFileAndOutlivesItsHandle) {
  struct Row {
    const char* name;
    std::string content;
    OpenCall open;
    std::uint32_t offset;
    std::uint32_t size;
    std::optional<std::string> seen;  // nullopt: the mapping fails
    std::uint32_t code;
  };
  const Row rows[] = {
      {"the whole file", "abcdef", &platform::Files::OpenForReading, 0, 6, "abcdef", 0},
      {"its first bytes", "abcdef", &platform::Files::OpenForReading, 0, 3, "abc", 0},
      {"an empty file", "", &platform::Files::OpenForReading, 0, 0, "", 0},
      {"more than the file holds", "abc", &platform::Files::OpenForReading, 0, 4, std::nullopt, kAccessDenied},
      {"through a handle that only writes", "abc", &platform::Files::OpenForWritingInPlace, 0, 3, std::nullopt,
       kAccessDenied},
      {"a part from 64 KiB on", std::string(0x10000, 'x') + "ghijkl", &platform::Files::OpenForReading, 0x10000, 4,
       "ghij", 0},
      {"a part to the end", std::string(0x10000, 'x') + "ghijkl", &platform::Files::OpenForReading, 0x10000, 6,
       "ghijkl", 0},
      {"a part past the end", std::string(0x10000, 'x') + "ghijkl", &platform::Files::OpenForReading, 0x10000, 7,
       std::nullopt, kAccessDenied},
      {"a part that begins between boundaries", std::string(0x10000, 'x') + "ghijkl",
       &platform::Files::OpenForReading, 0x10002, 2, std::nullopt, kMappedAlignment},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto scratch = GetParam().make();
    auto& files = scratch->files();
    scratch->MakeFile("a.txt", row.content);
    auto file = (files.*row.open)(scratch->Path("a.txt"));
    ASSERT_TRUE(file);
    auto mapping = files.MapForReading(*file, row.offset, row.size);
    const std::uint32_t code = mapping ? 0 : files.LastError();
    files.Close(*file);
    ASSERT_EQ(mapping.has_value(), row.seen.has_value());
    EXPECT_EQ(code, row.code);
    if (!mapping) continue;
    EXPECT_EQ(std::string(mapping->bytes().begin(), mapping->bytes().end()), *row.seen);
    files.Unmap(*mapping);
    EXPECT_TRUE(files.Delete(scratch->Path("a.txt"))) << "nothing holds the file once it is unmapped";
    EXPECT_EQ(scratch->Mappings(), 0u);
  }
}

// While a handle is open, its file is shared as the handle's CreateFileA
// sharing mode says: readers share reading only, and nobody shares deleting,
// which a move or a delete needs. Closing the handle ends it. A view holds
// its file as the handle it was made from did, until it is unmapped.
TEST_P(FilesContract, AnOpenFileIsSharedAsItsHandleAllows) {
  struct Holder {
    const char* name;
    OpenCall open;
    bool mapped;  // a view of the whole file is held, its handle closed
  };
  const Holder holders[] = {
      {"held for reading", &platform::Files::OpenForReading, false},
      {"held in place", &platform::Files::OpenForWritingInPlace, false},
      {"held as created", &platform::Files::CreateNew, false},
      {"held as a view", &platform::Files::OpenForReading, true},
  };
  using Action = std::function<bool(platform::Files&, const FilesUnderTest&)>;
  auto opening = [](OpenCall open) -> Action {
    return [open](platform::Files& files, const FilesUnderTest& scratch) {
      auto file = (files.*open)(scratch.Path("held.txt"));
      if (file) files.Close(*file);
      return file.has_value();
    };
  };
  auto moving = [](MoveCall move, const char* from, const char* to) -> Action {
    return [=](platform::Files& files, const FilesUnderTest& scratch) {
      return (files.*move)(scratch.Path(from), scratch.Path(to));
    };
  };
  struct Row {
    const char* name;
    Action act;
    std::uint32_t code;            // while the file is held
    bool allowed_beside_a_reader;  // when it is held for reading only
  };
  const Row rows[] = {
      {"opened for reading", opening(&platform::Files::OpenForReading), kSharingViolation, true},
      {"opened in place", opening(&platform::Files::OpenForWritingInPlace), kSharingViolation, false},
      {"created again", opening(&platform::Files::CreateNew), kSharingViolation, false},
      {"deleted", [](auto& files, auto& scratch) { return files.Delete(scratch.Path("held.txt")); },
       kSharingViolation, false},
      {"moved away", moving(&platform::Files::Move, "held.txt", "moved.txt"), kSharingViolation, false},
      {"moved away replacing", moving(&platform::Files::MoveReplacing, "held.txt", "b.txt"), kSharingViolation, false},
      {"replaced", moving(&platform::Files::MoveReplacing, "b.txt", "held.txt"), kAccessDenied, false},
  };
  for (const auto& holder : holders) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(holder.name) + ", then " + row.name);
      auto scratch = GetParam().make();
      auto& files = scratch->files();
      scratch->MakeFile("held.txt", "held");
      scratch->MakeFile("b.txt", "b");
      auto held = (files.*holder.open)(scratch->Path("held.txt"));
      ASSERT_TRUE(held);
      std::optional<platform::FileMapping> view;
      if (holder.mapped) {
        view = files.MapForReading(*held, 0, 4);
        ASSERT_TRUE(view);
        files.Close(*held);
      }
      const bool allowed = row.allowed_beside_a_reader && holder.open == &platform::Files::OpenForReading;
      const bool acted = row.act(files, *scratch);
      EXPECT_EQ(acted ? 0 : files.LastError(), allowed ? 0 : row.code);
      if (view) {
        EXPECT_EQ(std::string(view->bytes().begin(), view->bytes().end()), "held");
        files.Unmap(*view);
      } else {
        files.Close(*held);
      }
      if (allowed) continue;
      EXPECT_EQ(scratch->Content("b.txt"), "b");
      EXPECT_TRUE(scratch->Content("held.txt")) << "still there";
      EXPECT_TRUE(row.act(files, *scratch)) << "once the handle is closed";
      EXPECT_EQ(scratch->OpenHandles(), 0u);
      EXPECT_EQ(scratch->Mappings(), 0u);
    }
  }
}

// Two names that differ only in the case of their letters name one file, in
// the two-byte letters of code page 932 as in ASCII; a trail byte that reads
// as an ASCII letter is no letter.
TEST_P(FilesContract, NamesCompareWithoutRegardToCase) {
  if (!scratch().serves().names_without_case) GTEST_SKIP() << "compares names with regard to case";
  struct Row {
    const char* name;
    std::string made;
    std::string asked;
    bool same;
  };
  const Row rows[] = {
      {"ASCII", "Tega18.OLD", "TEGA18.old", true},
      {"full-width Latin", Sjis("ｄａｔａ.txt"), Sjis("ＤＡＴＡ.txt"), true},
      {"Greek", Sjis("αω.txt"), Sjis("ΑΩ.txt"), true},
      {"Cyrillic, before 0x7F", Sjis("ан.txt"), Sjis("АН.txt"), true},
      {"Cyrillic, after 0x7F", Sjis("оя.txt"), Sjis("ОЯ.txt"), true},
      {"a folder's name", Sjis("ｓｕｂ") + "\\a.txt", Sjis("ＳＵＢ") + "\\A.TXT", true},
      {"a trail byte 0x61 (ヂ) against 0x41 (ア)", Sjis("ヂ.txt"), Sjis("ア.txt"), false},
      {"katakana against hiragana", Sjis("ア.txt"), Sjis("あ.txt"), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto scratch = GetParam().make();
    auto& files = scratch->files();
    scratch->MakeFile(row.made, "made");
    scratch->MakeFile("other.txt", "other");
    auto file = files.OpenForReading(scratch->Path(row.asked));
    EXPECT_EQ(file.has_value(), row.same);
    if (file) files.Close(*file);
    const bool moved = files.Move(scratch->Path("other.txt"), scratch->Path(row.asked));
    EXPECT_EQ(moved ? 0 : files.LastError(), row.same ? kAlreadyExists : 0) << "MoveFileA refuses the name of another file";
    EXPECT_EQ(scratch->Content(row.made), "made");
  }
}

TEST_P(FilesContract, MoveRefusesAnExistingTargetAndMoveReplacingDoesNot) {
  scratch().MakeFile("from.txt", "new");
  scratch().MakeFile("to.txt", "old");
  EXPECT_FALSE(files().Move(Path("from.txt"), Path("to.txt")));
  EXPECT_EQ(files().LastError(), kAlreadyExists);
  EXPECT_EQ(scratch().Content("to.txt"), "old");
  EXPECT_EQ(scratch().Content("from.txt"), "new");

  EXPECT_TRUE(files().MoveReplacing(Path("from.txt"), Path("to.txt")));
  EXPECT_EQ(scratch().Content("to.txt"), "new");
  EXPECT_FALSE(scratch().Exists("from.txt"));

  EXPECT_TRUE(files().Move(Path("to.txt"), Path("moved.txt")));
  EXPECT_EQ(scratch().Content("moved.txt"), "new");
  EXPECT_FALSE(scratch().Exists("to.txt"));
}

TEST_P(FilesContract, MovingFailsAsMoveFileADoes) {
  scratch().MakeFolder("dir");
  scratch().MakeFile("a.txt", "abc");
  struct Row {
    const char* name;
    MoveCall move;
    const char* from;
    const char* to;
    std::uint32_t code;
  };
  const Row rows[] = {
      {"a missing file", &platform::Files::Move, "missing.txt", "b.txt", kFileNotFound},
      {"from a missing folder", &platform::Files::Move, "nowhere\\x.txt", "b.txt", kPathNotFound},
      {"into a missing folder", &platform::Files::Move, "a.txt", "nowhere\\x.txt", kPathNotFound},
      {"onto a folder", &platform::Files::Move, "a.txt", "dir", kAlreadyExists},
      {"a missing file, replacing", &platform::Files::MoveReplacing, "missing.txt", "b.txt", kFileNotFound},
      {"from a missing folder, replacing", &platform::Files::MoveReplacing, "nowhere\\x.txt", "b.txt", kPathNotFound},
      {"into a missing folder, replacing", &platform::Files::MoveReplacing, "a.txt", "nowhere\\x.txt", kPathNotFound},
      {"replacing a folder", &platform::Files::MoveReplacing, "a.txt", "dir", kAccessDenied},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE((files().*row.move)(Path(row.from), Path(row.to)));
    EXPECT_EQ(files().LastError(), row.code);
    EXPECT_EQ(scratch().Content("a.txt"), "abc");
    EXPECT_FALSE(scratch().Exists("b.txt"));
    EXPECT_TRUE(files().Find(Path("dir"))->IsDirectory());
  }
}

TEST_P(FilesContract, AMoveOntoItsOwnNameChangesNothing) {
  scratch().MakeFile("a.txt", "abc");
  EXPECT_TRUE(files().Move(Path("a.txt"), Path("a.txt")));
  EXPECT_TRUE(files().MoveReplacing(Path("a.txt"), Path("a.txt")));
  EXPECT_EQ(scratch().Content("a.txt"), "abc");
}

TEST_P(FilesContract, AFolderMovesWithItsContent) {
  if (!scratch().serves().folder_moves) GTEST_SKIP() << "moves no folder";
  scratch().MakeFile("dir\\inner\\a.txt", "abc");
  EXPECT_TRUE(files().Move(Path("dir"), Path("moved")));
  EXPECT_EQ(scratch().Content("moved\\inner\\a.txt"), "abc");
  EXPECT_TRUE(files().Find(Path("moved\\inner"))->IsDirectory());
  EXPECT_FALSE(scratch().Exists("dir"));
  EXPECT_FALSE(scratch().Exists("dir\\inner\\a.txt"));
}

TEST_P(FilesContract, DeleteFindAndAttributes) {
  scratch().MakeFolder("dir");
  scratch().MakeFile("a.txt", "x");
  EXPECT_TRUE(files().Find(Path("dir"))->IsDirectory());
  EXPECT_FALSE(files().Find(Path("a.txt"))->IsDirectory());
  EXPECT_TRUE(platform::FolderExists(files(), Path("dir") + "\\"));
  EXPECT_FALSE(platform::FolderExists(files(), Path("a.txt")));

  EXPECT_EQ(CodeOf(files().Delete(Path("dir"))), kAccessDenied) << "DeleteFileA does not remove folders";
  EXPECT_TRUE(files().Find(Path("dir")));
  EXPECT_TRUE(files().Delete(Path("a.txt")));
  EXPECT_FALSE(files().Find(Path("a.txt")));
  EXPECT_FALSE(scratch().Exists("a.txt"));
}

// Every call that names a path tells a missing file from a missing folder.
TEST_P(FilesContract, LookingForWhatIsNotThere) {
  scratch().MakeFile("a.txt", "x");
  struct Call {
    const char* name;
    std::function<bool(platform::Files&, const std::string&)> call;
  };
  const Call calls[] = {
      {"Find", [](auto& files, const auto& path) { return files.Find(path).has_value(); }},
      {"Attributes", [](auto& files, const auto& path) { return files.Attributes(path).has_value(); }},
      {"Identity", [](auto& files, const auto& path) { return files.Identity(path).has_value(); }},
      {"LinkCount", [](auto& files, const auto& path) { return files.LinkCount(path).has_value(); }},
      {"Delete", [](auto& files, const auto& path) { return files.Delete(path); }},
  };
  struct Row {
    const char* name;
    const char* path;
    std::uint32_t code;
  };
  const Row rows[] = {
      {"a missing file", "missing.txt", kFileNotFound},
      {"in a missing folder", "nowhere\\x.txt", kPathNotFound},
      {"below a file", "a.txt\\x.txt", kPathNotFound},
  };
  for (const auto& call : calls) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(call.name) + " of " + row.name);
      EXPECT_EQ(CodeOf(call.call(files(), Path(row.path))), row.code);
    }
  }
  EXPECT_EQ(scratch().Content("a.txt"), "x");
}

TEST_P(FilesContract, LastWriteTimeAndIdentity) {
  scratch().MakeFile("a.txt", "x");
  scratch().MakeFile("b.txt", "yy");
  auto file = files().OpenForWritingInPlace(Path("a.txt"));
  ASSERT_TRUE(file);
  EXPECT_TRUE(files().SetLastWriteTime(*file, kStamp));
  files().Close(*file);
  EXPECT_EQ(scratch().Content("a.txt"), "x");

  auto a = files().Identity(Path("a.txt"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->last_write, kStamp);
  EXPECT_EQ(a->size, 1u);
  EXPECT_EQ(files().Identity(Path("a.txt")), a) << "asked again";
  auto b = files().Identity(Path("b.txt"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->size, 2u);
  EXPECT_NE(b->index, a->index);

  // A file keeps its identity, time stamp included, under a new name.
  EXPECT_TRUE(files().Move(Path("a.txt"), Path("c.txt")));
  EXPECT_EQ(files().Identity(Path("c.txt")), a);
  EXPECT_TRUE(files().MoveReplacing(Path("c.txt"), Path("b.txt")));
  EXPECT_EQ(files().Identity(Path("b.txt")), a);
}

TEST_P(FilesContract, AFileTooLongForA32BitLengthHasNoSize) {
  if (!scratch().serves().large_files) GTEST_SKIP() << "holds no file that large";
  struct Row {
    std::uint64_t size;
    std::optional<std::uint32_t> answer;
  };
  const Row rows[] = {
      {0xFFFFFFFEull, 0xFFFFFFFEu},
      {0xFFFFFFFFull, std::nullopt},  // GetFileSize's failure value
      {0x100000000ull, std::nullopt},
      {0x100000000ull + 20000, std::nullopt},  // its low 32 bits alone would read 20,000 bytes
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size);
    scratch().MakeLargeFile("large.bin", row.size);
    auto file = files().OpenForReading(Path("large.bin"));
    ASSERT_TRUE(file);
    EXPECT_EQ(files().Size(*file), row.answer);
    files().Close(*file);
  }
}

TEST_P(FilesContract, FlushNeedsAHandleThatWrites) {
  scratch().MakeFile("a.txt", "abc");
  auto created = files().CreateNew(Path("b.txt"));
  ASSERT_TRUE(created);
  EXPECT_TRUE(files().Write(*created, Bytes("new")));
  EXPECT_TRUE(files().Flush(*created));
  files().Close(*created);
  EXPECT_EQ(scratch().Content("b.txt"), "new");

  auto in_place = files().OpenForWritingInPlace(Path("a.txt"));
  ASSERT_TRUE(in_place);
  EXPECT_TRUE(files().Flush(*in_place));
  files().Close(*in_place);

  auto reading = files().OpenForReading(Path("a.txt"));
  ASSERT_TRUE(reading);
  EXPECT_EQ(CodeOf(files().Flush(*reading)), kAccessDenied);
  files().Close(*reading);
}

// The backup of a replaced file is made this way: a second name first, then
// the new file takes the first name in one step.
TEST_P(FilesContract, ALinkIsASecondNameThatKeepsTheFileWhenTheFirstIsReplaced) {
  scratch().MakeFile("a.txt", "old");
  scratch().MakeFile("new.txt", "new");
  auto file = files().OpenForWritingInPlace(Path("a.txt"));
  ASSERT_TRUE(file);
  EXPECT_TRUE(files().SetLastWriteTime(*file, kStamp));
  files().Close(*file);
  const auto old = files().Identity(Path("a.txt"));
  ASSERT_TRUE(old);

  EXPECT_TRUE(files().Link(Path("a.txt"), Path("a.bak")));
  EXPECT_EQ(scratch().Content("a.bak"), "old");
  EXPECT_EQ(files().Identity(Path("a.bak")), old) << "the same file, time stamp included";

  EXPECT_TRUE(files().MoveReplacing(Path("new.txt"), Path("a.txt")));
  EXPECT_EQ(scratch().Content("a.txt"), "new");
  EXPECT_EQ(scratch().Content("a.bak"), "old");
  EXPECT_EQ(files().Identity(Path("a.bak")), old);
  EXPECT_FALSE(scratch().Exists("new.txt"));

  EXPECT_TRUE(files().Link(Path("a.bak"), Path("again.bak")));
  EXPECT_TRUE(files().Delete(Path("a.bak")));
  EXPECT_EQ(scratch().Content("again.bak"), "old") << "deleting one name leaves the other";
}

TEST_P(FilesContract, LinkingFailsAsCreateHardLinkADoes) {
  scratch().MakeFolder("dir");
  scratch().MakeFile("a.txt", "abc");
  scratch().MakeFile("b.txt", "b");
  struct Row {
    const char* name;
    const char* existing;
    const char* link;
    std::uint32_t code;
  };
  const Row rows[] = {
      {"a missing file", "missing.txt", "c.txt", kFileNotFound},
      {"from a missing folder", "nowhere\\x.txt", "c.txt", kPathNotFound},
      {"into a missing folder", "a.txt", "nowhere\\c.txt", kPathNotFound},
      {"onto an existing name", "a.txt", "b.txt", kAlreadyExists},
      {"a folder", "dir", "c.txt", kAccessDenied},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CodeOf(files().Link(Path(row.existing), Path(row.link))), row.code);
    EXPECT_EQ(scratch().Content("a.txt"), "abc");
    EXPECT_EQ(scratch().Content("b.txt"), "b");
    EXPECT_FALSE(scratch().Exists("c.txt"));
  }
}

// What a user who may write in a folder can leave there: a second name of a
// file elsewhere, a symbolic link to a file, a link to a folder. Nothing
// written or stamped in place goes through one; a new file takes the name
// from it and leaves what it led to alone.
TEST_P(FilesContract, NothingIsWrittenThroughALink) {
  struct Row {
    const char* name;
    std::function<void(FilesUnderTest&)> plant;  // planted.txt, leading to out\target.txt
    bool second_name;
  };
  const Row rows[] = {
      {"a second name", [](FilesUnderTest& s) { s.MakeHardLink("planted.txt", "out\\target.txt"); }, true},
      {"a symbolic link", [](FilesUnderTest& s) { s.MakeSymbolicLink("planted.txt", "out\\target.txt"); }, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.second_name && !under_test_->serves().links_made_beside) continue;
    auto scratch = GetParam().make();
    auto& files = scratch->files();
    scratch->MakeFile("out\\target.txt", "outside");
    row.plant(*scratch);
    ASSERT_EQ(scratch->Content("planted.txt"), "outside");

    EXPECT_FALSE(files.OpenForWritingInPlace(scratch->Path("planted.txt")));
    EXPECT_EQ(files.LastError(), kAccessDenied);
    if (row.second_name) {
      EXPECT_FALSE(files.OpenForWritingInPlace(scratch->Path("out\\target.txt"))) << "by either of its names";
    }

    auto file = files.CreateNew(scratch->Path("planted.txt"));
    ASSERT_TRUE(file);
    EXPECT_TRUE(files.Write(*file, Bytes("new")));
    files.Close(*file);
    EXPECT_EQ(scratch->Content("planted.txt"), "new");
    EXPECT_EQ(scratch->Content("out\\target.txt"), "outside");
    EXPECT_EQ(files.Identity(scratch->Path("planted.txt"))->links, 1u);
    file = files.OpenForWritingInPlace(scratch->Path("out\\target.txt"));
    EXPECT_TRUE(file) << "a file of its own again";
    if (file) files.Close(*file);
  }
}

// Links show as Wine shows them: a second name by the file's count of names,
// a symbolic link to a folder as a reparse point, one to a file as the file.
// A path through a link to a folder reaches into that folder; a listing
// names a link and does not enter it.
TEST_P(FilesContract, LinksShowAsTheSystemShowsThem) {
  if (!scratch().serves().links_made_beside || !scratch().serves().listing) GTEST_SKIP() << "knows no links made beside it";
  scratch().MakeFile("out\\inner.txt", "inner");
  scratch().MakeFile("dir\\a.txt", "a");
  scratch().MakeFolder("dir\\sub");
  scratch().MakeHardLink("dir\\second.txt", "dir\\a.txt");
  scratch().MakeSymbolicLink("dir\\folder_link", "out");
  scratch().MakeSymbolicLink("dir\\file_link", "out\\inner.txt");

  EXPECT_EQ(files().Identity(Path("dir\\a.txt"))->links, 2u);
  EXPECT_EQ(files().Identity(Path("dir\\file_link"))->links, 1u);
  EXPECT_EQ(files().LinkCount(Path("dir\\a.txt")), 2u);
  EXPECT_EQ(files().LinkCount(Path("dir\\second.txt")), 2u);
  EXPECT_EQ(files().LinkCount(Path("dir\\file_link")), 1u);
  EXPECT_EQ(files().LinkCount(Path("out\\inner.txt")), 1u);
  EXPECT_EQ(files().Attributes(Path("dir\\folder_link")),
            platform::kAttributeReparsePoint | platform::kAttributeDirectory);
  EXPECT_EQ(files().Attributes(Path("dir\\file_link")), files().Attributes(Path("out\\inner.txt")));
  EXPECT_EQ(files().Attributes(Path("dir\\sub")), platform::kAttributeDirectory);
  auto through = files().OpenForReading(Path("dir\\folder_link\\inner.txt"));
  ASSERT_TRUE(through);
  files().Close(*through);

  struct Collect final : platform::FolderVisitor {
    std::map<std::string, std::uint32_t> seen;
    bool Visit(platform::TextView name, std::uint32_t attributes) override {
      seen.emplace(name, attributes & (platform::kAttributeReparsePoint | platform::kAttributeDirectory));
      return true;
    }
  } listing;
  EXPECT_TRUE(files().ListFolder(Path("dir"), listing));
  EXPECT_EQ(listing.seen, (std::map<std::string, std::uint32_t>{
                              {"a.txt", 0},
                              {"file_link", 0},
                              {"folder_link", platform::kAttributeReparsePoint | platform::kAttributeDirectory},
                              {"second.txt", 0},
                              {"sub", platform::kAttributeDirectory},
                          }));
  Collect missing;
  EXPECT_FALSE(files().ListFolder(Path("nowhere"), missing));
  EXPECT_TRUE(missing.seen.empty());
}

std::unique_ptr<FilesUnderTest> MakeFake() { return std::make_unique<FakeFilesUnderTest>(); }
std::unique_ptr<FilesUnderTest> MakePosix() { return std::make_unique<PosixFilesUnderTest>(); }
std::unique_ptr<FilesUnderTest> MakeMemory() { return std::make_unique<MemoryFilesUnderTest>(); }

INSTANTIATE_TEST_SUITE_P(Files, FilesContract,
                         ::testing::Values(Implementation{"Fake", &MakeFake}, Implementation{"Posix", &MakePosix},
                                           Implementation{"Memory", &MakeMemory}),
                         [](const ::testing::TestParamInfo<Implementation>& row) { return row.param.name; });

}  // namespace
