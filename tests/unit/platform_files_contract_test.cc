// What every implementation of platform::Files must do alike, because the
// logic relies on it from the Win32 calls: one body per behaviour, run over
// the recording fake, the Linux files and the patch maker's in-memory files
// in the host build, and over the Win32 files under Wine. The expected error
// codes are those Windows gives. What an implementation does not serve (the
// in-memory files list no folder) it says in its Serves, and the tests of it
// are skipped for it; what only one implementation does (the Linux path
// rule) is tested in that implementation's own file. A new implementation is
// one more row where a build instantiates the suite
// (platform_files_contract.h); a new behaviour is one TEST_P, or one row in a
// table below.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/sjis.h"
#include "tests/unit/platform_files_contract.h"

namespace files_contract {
namespace {

using testing_support::Sjis;

// The numbers Windows gives through GetLastError. Zero is kept free for success, since CodeOf
// returns 0 for a call that succeeded. This first one means that the folder part of the path was
// found and only the last name is missing.
constexpr std::uint32_t kFileNotFound = 2;
// A folder on the way to the last name is missing, or a plain file stands where a folder is
// needed: both nowhere\x.txt and a.txt\x.txt give this code.
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kAccessDenied = 5;
// A view's offset has to be a multiple of the system's allocation granularity, 64 KiB; any other
// offset is refused with this code.
constexpr std::uint32_t kMappedAlignment = 1132;
constexpr std::uint32_t kSharingViolation = 32;
constexpr std::uint32_t kAlreadyExists = 183;

// 2007-10-24 05:48:26 UTC as FILETIME ticks.
constexpr platform::FileTime kStamp{128376785060000000ull};


using OpenCall = std::optional<platform::FileHandle> (platform::Files::*)(platform::TextView);
using MoveCall = bool (platform::Files::*)(platform::TextView, platform::TextView);

// One file is written through a created handle and then read back through a second handle, so the
// bytes are checked both from outside the interface and through it.
TEST_P(FilesContract, WritesLandAtOnceAndReadGivesTheCountRead) {
  const std::string name = Sjis("ソフト.dat");  // 0x5C is a trail byte here, not a separator
  auto file = files().CreateNew(Path(name));
  ASSERT_TRUE(file);
  EXPECT_TRUE(files().Write(*file, std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  // The content is read here by set-up's own means while the creating handle is still open. An
  // implementation whose open handle shuts out that reading too says so in Serves and skips the
  // check.
  if (scratch().serves().inspection_beside_open_handles) {
    EXPECT_EQ(scratch().Content(name), std::string("\1\2\3\4\5")) << "before the handle is closed";
  }
  // The created handle shares its file with no other opening, so it has to be closed before the
  // opening for reading below can succeed.
  files().Close(*file);

  file = files().OpenForReading(Path(name));
  ASSERT_TRUE(file);
  EXPECT_EQ(files().Size(*file), 5u);
  // The buffer is three bytes longer than the file and filled with 0xEE, so the comparison below
  // shows that Read leaves everything past its count untouched: five bytes from the file, then
  // three of 0xEE.
  std::vector<std::uint8_t> into(8, 0xEE);
  EXPECT_EQ(files().Read(*file, into), 5u);
  EXPECT_EQ(into, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE}));
  // The end of the file is a success with a count of 0, not an empty optional; nullopt is kept for
  // a read that fails, as the in-place handle shows in a later test.
  EXPECT_EQ(files().Read(*file, into), 0u) << "at the end";
  files().Close(*file);
}

// The same file goes through three openings, each building on what the one before left: in place
// without writing, in place with two bytes written, then created anew.
TEST_P(FilesContract, InPlaceKeepsContentAndCreateNewStartsEmpty) {
  scratch().MakeFile("a.txt", "abcdef");
  auto file = files().OpenForWritingInPlace(Path("a.txt"));
  ASSERT_TRUE(file);
  files().Close(*file);
  EXPECT_EQ(scratch().Content("a.txt"), "abcdef");

  // An in-place handle starts at offset 0 and does not truncate. Two bytes written over "abcdef"
  // replace a and b only, which leaves six bytes, "XYcdef".
  file = files().OpenForWritingInPlace(Path("a.txt"));
  ASSERT_TRUE(file);
  EXPECT_TRUE(files().Write(*file, Bytes("XY")));
  files().Close(*file);
  EXPECT_EQ(scratch().Content("a.txt"), "XYcdef") << "written over from the start, the rest kept";

  // CreateNew succeeds on a name that is already taken and empties the file, even when nothing is
  // then written. A caller that has to keep an existing file cannot rely on it to refuse.
  file = files().CreateNew(Path("a.txt"));
  ASSERT_TRUE(file);
  files().Close(*file);
  EXPECT_EQ(scratch().Content("a.txt"), "");
}

// The three ways to open are held to the same codes, so the logic can tell a missing file from a
// missing folder whichever way it opens.
TEST_P(FilesContract, OpeningFailsAsCreateFileADoes) {
  scratch().MakeFolder("dir");
  scratch().MakeFile("a.txt", "abc");
  struct Row {
    const char* name;
    // A pointer to a member of the interface, so that one loop can run all three openings; through
    // the interface it still reaches the override of the implementation under test.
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
    // The code is read straight after the refused opening, before another call on the files can
    // replace it.
    EXPECT_EQ(files().LastError(), row.code);
  }
  // The refused calls have to leave no trace: CreateNew does not make the folder that its path
  // lacks, the folder it was pointed at is still a folder, and the file used as a folder keeps its
  // bytes.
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
  // CodeOf gives 0 for a call that succeeded, so comparing with a nonzero code checks in one step
  // both that the call was refused and why.
  EXPECT_EQ(CodeOf(files().Write(*reading, Bytes("x"))), kAccessDenied) << "writing through a reading handle";
  const bool stamps_only_when_writing = scratch().serves().stamping_needs_writing;
  if (stamps_only_when_writing) {
    EXPECT_EQ(CodeOf(files().SetLastWriteTime(*reading, kStamp)), kAccessDenied) << "stamping through a reading handle";
  }
  files().Close(*reading);

  auto in_place = files().OpenForWritingInPlace(Path("a.txt"));
  ASSERT_TRUE(in_place);
  // Read answers with an optional count, so this passes only when there is no count at all; a
  // count of 0 would be taken as a success.
  EXPECT_FALSE(files().Read(*in_place, into)) << "reading through an in-place handle";
  EXPECT_EQ(files().LastError(), kAccessDenied);
  files().Close(*in_place);
  EXPECT_EQ(scratch().Content("a.txt"), "abc");
  if (stamps_only_when_writing) {
    // The stamp was refused earlier through the reading handle, so the file must not carry it.
    // Where stamping through such a handle is allowed, no stamp was tried and there is nothing to
    // check.
    EXPECT_NE(files().Identity(Path("a.txt"))->last_write, kStamp);
  }

  auto created = files().CreateNew(Path("a.txt"));
  ASSERT_TRUE(created);
  EXPECT_TRUE(files().Write(*created, Bytes("new")));
  // A created handle can also read, and reading and writing share one position. After the three
  // bytes of "new" the position is 3, the end of the file, so nothing is left to read.
  EXPECT_EQ(files().Read(*created, into), 0u) << "a created file is read from where writing stopped";
  files().Close(*created);
}

// A view shows the file's first bytes and stays readable once its handle is
// closed; it is made only through a handle that reads, and of no more than
// the file holds.
TEST_P(FilesContract, AMappingShowsTheFileAndOutlivesItsHandle) {
  // A row with seen set expects a view with exactly those bytes; a row without it expects the
  // failure in code. The longer contents hold 65,536 + 6 = 65,542 bytes, so from offset 0x10000 a
  // size of 6 just fits, while 7 would end at 65,543 and fails.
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
    // Each row gets an implementation and scratch folder of its own, so a.txt starts out afresh.
    // The local names hide the fixture's scratch() and files() from here on, and the fixture's
    // TearDown does not see what is left open here.
    auto scratch = GetParam().make();
    auto& files = scratch->files();
    scratch->MakeFile("a.txt", row.content);
    auto file = (files.*row.open)(scratch->Path("a.txt"));
    ASSERT_TRUE(file);
    auto mapping = files.MapForReading(*file, row.offset, row.size);
    // The code has to be taken before Close, which is a call of its own and may change what
    // LastError gives.
    const std::uint32_t code = mapping ? 0 : files.LastError();
    files.Close(*file);
    // The test stops here when the outcome is not the expected one, because the lines below read
    // the view or the expected bytes without asking again whether they are there.
    ASSERT_EQ(mapping.has_value(), row.seen.has_value());
    if (!mapping) {
      ExpectFailure(code, row.code, scratch->serves());
      continue;
    }
    EXPECT_EQ(code, 0u);
    // The handle was closed above, so reading the bytes at this point is what shows that the view
    // outlives it.
    EXPECT_EQ(std::string(mapping->bytes().begin(), mapping->bytes().end()), *row.seen);
    files.Unmap(*mapping);
    // An open file refuses to be deleted, so a successful Delete shows that neither the closed
    // handle nor the unmapped view still holds it.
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
  // Makes an action that tries one opening of held.txt. It closes what it opened, so it can be run
  // again and leaves no handle to upset the count. After a failure it calls nothing more, so
  // LastError still belongs to the opening.
  auto opening = [](OpenCall open) -> Action {
    return [open](platform::Files& files, const FilesUnderTest& scratch) {
      auto file = (files.*open)(scratch.Path("held.txt"));
      if (file) files.Close(*file);
      return file.has_value();
    };
  };
  // The capture copies the two pointers and not their text, which is enough because the rows pass
  // string literals, and those last as long as the program.
  auto moving = [](MoveCall move, const char* from, const char* to) -> Action {
    return [=](platform::Files& files, const FilesUnderTest& scratch) {
      return (files.*move)(scratch.Path(from), scratch.Path(to));
    };
  };
  struct Row {
    const char* name;
    Action act;
    // A held source or a held file to open gives a sharing violation, but a held target of
    // MoveReplacing gives access denied, as the last row has it.
    std::uint32_t code;            // while the file is held
    bool allowed_beside_a_reader;  // when it is held for reading only
    bool replaces = false;         // the held file, by MoveReplacing
  };
  const Row rows[] = {
      {"opened for reading", opening(&platform::Files::OpenForReading), kSharingViolation, true},
      {"opened in place", opening(&platform::Files::OpenForWritingInPlace), kSharingViolation, false},
      {"created again", opening(&platform::Files::CreateNew), kSharingViolation, false},
      {"deleted", [](auto& files, auto& scratch) { return files.Delete(scratch.Path("held.txt")); },
       kSharingViolation, false},
      {"moved away", moving(&platform::Files::Move, "held.txt", "moved.txt"), kSharingViolation, false},
      {"moved away replacing", moving(&platform::Files::MoveReplacing, "held.txt", "b.txt"), kSharingViolation, false},
      {"replaced", moving(&platform::Files::MoveReplacing, "b.txt", "held.txt"), kAccessDenied, false, true},
  };
  // Each way of holding the file meets each of the seven actions, 28 pairs in all, or 21 where
  // views hold nothing. Each pair starts from new files, because an action that succeeds moves,
  // empties or deletes them.
  for (const auto& holder : holders) {
    if (holder.mapped && !scratch().serves().views_hold_their_file) continue;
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
        // The size is that of "held". Only the holder that opens for reading is mapped, so the
        // file still has its four bytes here; a holder that uses CreateNew has already emptied it.
        view = files.MapForReading(*held, 0, 4);
        ASSERT_TRUE(view);
        files.Close(*held);
      }
      // Beside a reader only another reader gets in. This takes in the view as well, since it was
      // made from a handle opened for reading: "opened for reading" is allowed there, while
      // "opened in place" is not.
      const bool allowed = row.allowed_beside_a_reader && holder.open == &platform::Files::OpenForReading;
      const bool acted = row.act(files, *scratch);
      // Replacing in steps may fail with the code of an inner step, so only the refusal is checked
      // for such an implementation.
      if (row.replaces && !scratch->serves().replaces_in_one_step) {
        EXPECT_FALSE(acted);
      } else {
        // LastError is asked only after a refusal, since after a success it would say nothing
        // about this call. An allowed action is expected to give 0.
        EXPECT_EQ(acted ? 0 : files.LastError(), allowed ? 0 : row.code);
      }
      if (view) {
        EXPECT_EQ(std::string(view->bytes().begin(), view->bytes().end()), "held");
        files.Unmap(*view);
      } else {
        files.Close(*held);
      }
      // An allowed action has already been carried out, so there is no refusal whose effects could
      // be checked or which could be tried again.
      if (allowed) continue;
      EXPECT_EQ(scratch->Content("b.txt"), "b");
      // Only the file's presence is checked, not its bytes, because the holder made by CreateNew
      // has left it empty.
      EXPECT_TRUE(scratch->Content("held.txt")) << "still there";
      // The same action now succeeds with nothing changed but the release of the handle or view,
      // which shows that the hold alone was in its way.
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
  // Each pair of names is tried twice, by opening and by moving another file onto the asked name.
  // For one and the same name the opening succeeds and the move is refused with 183. For two
  // names, as ヂ and ア, the opening fails and the move succeeds beside the first file.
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
    // The first file keeps its bytes in both cases: a refused move has not replaced it, and a
    // successful one has made a separate name.
    EXPECT_EQ(scratch->Content(row.made), "made");
  }
}

// The refused move has to leave both files whole, because the replacing move that follows uses the
// same two. The last move goes to a free name, where Move needs no replacing.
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
    // Marks the row that is left out where replacing is done in steps, since there the folder
    // would really be replaced and the later checks of dir would fail.
    bool replaces_a_folder = false;
  };
  const Row rows[] = {
      {"a missing file", &platform::Files::Move, "missing.txt", "b.txt", kFileNotFound},
      {"from a missing folder", &platform::Files::Move, "nowhere\\x.txt", "b.txt", kPathNotFound},
      {"into a missing folder", &platform::Files::Move, "a.txt", "nowhere\\x.txt", kPathNotFound},
      {"onto a folder", &platform::Files::Move, "a.txt", "dir", kAlreadyExists},
      {"a missing file, replacing", &platform::Files::MoveReplacing, "missing.txt", "b.txt", kFileNotFound},
      {"from a missing folder, replacing", &platform::Files::MoveReplacing, "nowhere\\x.txt", "b.txt", kPathNotFound},
      {"into a missing folder, replacing", &platform::Files::MoveReplacing, "a.txt", "nowhere\\x.txt", kPathNotFound},
      {"replacing a folder", &platform::Files::MoveReplacing, "a.txt", "dir", kAccessDenied, true},
  };
  // All rows share one scratch folder. That works because each call has to be refused and change
  // nothing, so a.txt and dir are there for the next row and b.txt never appears.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.replaces_a_folder && !scratch().serves().replaces_in_one_step) continue;
    EXPECT_FALSE((files().*row.move)(Path(row.from), Path(row.to)));
    EXPECT_EQ(files().LastError(), row.code);
    EXPECT_EQ(scratch().Content("a.txt"), "abc");
    EXPECT_FALSE(scratch().Exists("b.txt"));
    EXPECT_TRUE(files().Find(Path("dir"))->IsDirectory());
  }
}

// The target exists, yet Move succeeds, unlike a move onto the name of another file, which gives
// 183. An implementation that only asks whether the target exists would get this wrong.
TEST_P(FilesContract, AMoveOntoItsOwnNameChangesNothing) {
  scratch().MakeFile("a.txt", "abc");
  EXPECT_TRUE(files().Move(Path("a.txt"), Path("a.txt")));
  if (scratch().serves().replaces_in_one_step) {
    EXPECT_TRUE(files().MoveReplacing(Path("a.txt"), Path("a.txt")));
  }
  EXPECT_EQ(scratch().Content("a.txt"), "abc");
}

TEST_P(FilesContract, AFolderMovesWithItsContent) {
  if (!scratch().serves().folder_moves) GTEST_SKIP() << "moves no folder";
  // Set-up makes dir and dir\inner on the way to the file, so the move has to carry a nested
  // folder as well as a file.
  scratch().MakeFile("dir\\inner\\a.txt", "abc");
  EXPECT_TRUE(files().Move(Path("dir"), Path("moved")));
  EXPECT_EQ(scratch().Content("moved\\inner\\a.txt"), "abc");
  EXPECT_TRUE(files().Find(Path("moved\\inner"))->IsDirectory());
  EXPECT_FALSE(scratch().Exists("dir"));
  // The old path of the file is asked for separately, as an implementation that keeps its entries
  // by full path could rename the folder and forget what lies below it.
  EXPECT_FALSE(scratch().Exists("dir\\inner\\a.txt"));
}

TEST_P(FilesContract, DeleteFindAndAttributes) {
  scratch().MakeFolder("dir");
  scratch().MakeFile("a.txt", "x");
  EXPECT_TRUE(files().Find(Path("dir"))->IsDirectory());
  EXPECT_FALSE(files().Find(Path("a.txt"))->IsDirectory());
  // FolderExists accepts a folder's path with its final backslash, and it says no for a path that
  // exists but names a file.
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
  // Each call is wrapped to answer with a plain bool, whether it gives an optional or a bool
  // itself, so CodeOf can take them all. Five calls over three rows make fifteen cases.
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
      ExpectFailure(CodeOf(call.call(files(), Path(row.path))), row.code, scratch().serves());
    }
  }
  EXPECT_EQ(scratch().Content("a.txt"), "x");
}

TEST_P(FilesContract, LastWriteTimeAndIdentity) {
  scratch().MakeFile("a.txt", "x");
  scratch().MakeFile("b.txt", "yy");
  auto file = files().OpenForWritingInPlace(Path("a.txt"));
  ASSERT_TRUE(file);
  // Stamping needs an open handle that writes but no write: the content is still "x" afterwards.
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
  // The index is what tells two files apart; size and time could agree by chance.
  EXPECT_NE(b->index, a->index);

  // A file keeps its identity, time stamp included, under a new name.
  EXPECT_TRUE(files().Move(Path("a.txt"), Path("c.txt")));
  EXPECT_EQ(files().Identity(Path("c.txt")), a);
  EXPECT_TRUE(files().MoveReplacing(Path("c.txt"), Path("b.txt")));
  // After replacing, b.txt answers with the identity first read from a.txt. The name now leads to
  // the moved file itself; copying the new bytes into the old file would keep the index of b.txt
  // and fail here.
  EXPECT_EQ(files().Identity(Path("b.txt")), a);
}

TEST_P(FilesContract, AFileTooLongForA32BitLengthHasNoSize) {
  if (!scratch().serves().large_files) GTEST_SKIP() << "holds no file that large";
  struct Row {
    std::uint64_t size;
    std::optional<std::uint32_t> answer;
  };
  // The largest size with an answer is 4,294,967,294 bytes. One byte more still fits in 32 bits
  // but cannot be told from a failure, so it gives nullopt like the sizes above it.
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
    // Opening such a file succeeds; it is Size alone that has no answer, so a caller has to check
    // it apart from the opening.
    ASSERT_TRUE(file);
    EXPECT_EQ(files().Size(*file), row.answer);
    files().Close(*file);
  }
}

// Flushing is allowed through created and in-place handles, even when nothing has been written
// through them, and refused through one that only reads.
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
  // The old stamp makes the file easy to tell from a fresh copy, whose time would be that of the
  // copying.
  auto file = files().OpenForWritingInPlace(Path("a.txt"));
  ASSERT_TRUE(file);
  EXPECT_TRUE(files().SetLastWriteTime(*file, kStamp));
  files().Close(*file);
  const auto old = files().Identity(Path("a.txt"));
  ASSERT_TRUE(old);

  EXPECT_TRUE(files().Link(Path("a.txt"), Path("a.bak")));
  EXPECT_EQ(scratch().Content("a.bak"), "old");
  // The reading in old dates from when the file had one name, and it now has two, so the
  // comparison must not depend on the count of names.
  EXPECT_EQ(files().Identity(Path("a.bak")), old) << "the same file, time stamp included";

  EXPECT_TRUE(files().MoveReplacing(Path("new.txt"), Path("a.txt")));
  EXPECT_EQ(scratch().Content("a.txt"), "new");
  EXPECT_EQ(scratch().Content("a.bak"), "old");
  // Replacing a.txt takes only that name away from the old file. Writing the new bytes into it
  // instead would have changed the backup too, since both names led to the same content.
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
  // The rows share one scratch folder, which holds as long as each link is refused. A link made by
  // mistake would show as c.txt or as changed content in b.txt.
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
    const Serves serves = under_test_->serves();
    // Each row depends on one ability of set-up: the row with a second name on making hard links,
    // the other on making symbolic links. A row that cannot be set up is passed over.
    if (row.second_name ? !serves.second_names_made_beside : !serves.symbolic_links_made_beside) continue;
    auto scratch = GetParam().make();
    auto& files = scratch->files();
    scratch->MakeFile("out\\target.txt", "outside");
    row.plant(*scratch);
    // The planted name has to lead to the target before the refusals below mean anything; a
    // missing planted.txt would fail to open as well, for another reason.
    ASSERT_EQ(scratch->Content("planted.txt"), "outside");

    EXPECT_FALSE(files.OpenForWritingInPlace(scratch->Path("planted.txt")));
    EXPECT_EQ(files.LastError(), kAccessDenied);
    // With a second name the target itself has two names, so opening it in place is refused by its
    // first name too. A symbolic link adds no name to its target, so that row makes no such check.
    if (row.second_name) {
      EXPECT_FALSE(files.OpenForWritingInPlace(scratch->Path("out\\target.txt"))) << "by either of its names";
    }

    auto file = files.CreateNew(scratch->Path("planted.txt"));
    ASSERT_TRUE(file);
    EXPECT_TRUE(files.Write(*file, Bytes("new")));
    files.Close(*file);
    EXPECT_EQ(scratch->Content("planted.txt"), "new");
    EXPECT_EQ(scratch->Content("out\\target.txt"), "outside");
    // One name means that planted.txt is now a new file of its own and no longer shares the
    // target's content.
    EXPECT_EQ(files.Identity(scratch->Path("planted.txt"))->links, 1u);
    // The target can be written in place again. In the row with a second name that is because
    // CreateNew took the planted name away and left it with one.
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
  const Serves serves = scratch().serves();
  if (!serves.second_names_made_beside || !serves.symbolic_links_made_beside || !serves.listing) {
    GTEST_SKIP() << "knows no links made beside it, or lists no folder";
  }
  // The files and folders that the links lead to are made first, as a hard link can only be made
  // to a file that exists.
  scratch().MakeFile("out\\inner.txt", "inner");
  scratch().MakeFile("dir\\a.txt", "a");
  scratch().MakeFolder("dir\\sub");
  scratch().MakeHardLink("dir\\second.txt", "dir\\a.txt");
  scratch().MakeSymbolicLink("dir\\folder_link", "out");
  scratch().MakeSymbolicLink("dir\\file_link", "out\\inner.txt");

  EXPECT_EQ(files().Identity(Path("dir\\a.txt"))->links, 2u);
  // A symbolic link to a file answers for the file it leads to: out\inner.txt has one name, and
  // the link does not count as another.
  EXPECT_EQ(files().Identity(Path("dir\\file_link"))->links, 1u);
  EXPECT_EQ(files().LinkCount(Path("dir\\a.txt")), 2u);
  EXPECT_EQ(files().LinkCount(Path("dir\\second.txt")), 2u);
  EXPECT_EQ(files().LinkCount(Path("dir\\file_link")), 1u);
  EXPECT_EQ(files().LinkCount(Path("out\\inner.txt")), 1u);
  EXPECT_EQ(files().Attributes(Path("dir\\folder_link")),
            platform::kAttributeReparsePoint | platform::kAttributeDirectory);
  // Compared with the target's own answer and not with a fixed value, as a plain file's attributes
  // may differ between implementations.
  EXPECT_EQ(files().Attributes(Path("dir\\file_link")), files().Attributes(Path("out\\inner.txt")));
  EXPECT_EQ(files().Attributes(Path("dir\\sub")), platform::kAttributeDirectory);
  auto through = files().OpenForReading(Path("dir\\folder_link\\inner.txt"));
  ASSERT_TRUE(through);
  files().Close(*through);

  // Gathers the names in a map, so the order in which they are listed does not matter. Only the
  // folder and reparse point bits are kept, which leaves 0 for a plain file.
  struct Collect final : platform::FolderVisitor {
    std::map<std::string, std::uint32_t> seen;
    bool Visit(platform::TextView name, std::uint32_t attributes) override {
      seen.emplace(name, attributes & (platform::kAttributeReparsePoint | platform::kAttributeDirectory));
      return true;
    }
  } listing;
  EXPECT_TRUE(files().ListFolder(Path("dir"), listing));
  // The whole map is compared, so an extra name fails as well: the entries "." and ".." must not
  // be listed, nor inner.txt, which would show that the folder link had been entered.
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

// A held folder stays where it is, under its name, until its handle is
// closed, while its files are made, moved and deleted as ever; two holds of
// one folder share it (the front end and the patch program hold the same
// install folder). Only a real folder is held.
TEST_P(FilesContract, AHeldFolderCannotBeMovedAway) {
  const Serves serves = scratch().serves();
  if (!serves.holds_folders) GTEST_SKIP() << "holds no folder";
  scratch().MakeFile("dir\\sub\\a.txt", "a");
  auto held = files().HoldFolder(Path("dir\\sub"));
  ASSERT_TRUE(held);
  auto again = files().HoldFolder(Path("dir\\sub"));
  ASSERT_TRUE(again) << "a second hold beside the first";
  // The second hold is let go while the first stays. The move refused further down shows that
  // closing one hold does not end the other.
  files().Close(*again);

  auto made = files().CreateNew(Path("dir\\sub\\new.txt"));
  ASSERT_TRUE(made);
  files().Close(*made);
  EXPECT_TRUE(files().Move(Path("dir\\sub\\a.txt"), Path("dir\\sub\\b.txt")));
  EXPECT_TRUE(files().Delete(Path("dir\\sub\\b.txt")));
  // The folder's own move is tried only where folders move at all; elsewhere a refusal would not
  // come from the hold.
  if (serves.folder_moves) {
    EXPECT_FALSE(files().Move(Path("dir\\sub"), Path("dir\\moved")));
    ExpectFailure(files().LastError(), kSharingViolation, serves);
    EXPECT_FALSE(files().MoveReplacing(Path("dir\\sub"), Path("dir\\moved")));
    // The file made during the hold is still under the old name and nothing has the new one, so
    // neither refused move was carried out in part.
    EXPECT_TRUE(scratch().Exists("dir\\sub\\new.txt"));
    EXPECT_FALSE(scratch().Exists("dir\\moved"));
  }
  files().Close(*held);
  if (serves.folder_moves) {
    EXPECT_TRUE(files().Move(Path("dir\\sub"), Path("dir\\moved"))) << "once let go";
  }
}

TEST_P(FilesContract, HoldingRefusesWhatIsNoFolderOfItsOwn) {
  const Serves serves = scratch().serves();
  if (!serves.holds_folders) GTEST_SKIP() << "holds no folder";
  scratch().MakeFile("dir\\a.txt", "a");
  scratch().MakeFolder("out");
  if (serves.folder_links_made_beside) scratch().MakeSymbolicLink("dir\\link", "out");
  struct Row {
    const char* name;
    const char* path;
    std::uint32_t code;
    bool link = false;
  };
  // A missing last name gives 2, while a file in the folder's place gives 3, the same code as a
  // missing folder further up. A link is refused even though the folder it leads to exists.
  const Row rows[] = {
      {"a missing folder", "dir\\missing", kFileNotFound},
      {"below a missing folder", "missing\\deeper", kPathNotFound},
      {"a file", "dir\\a.txt", kPathNotFound},
      {"a link to a folder", "dir\\link", kAccessDenied, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.link && !serves.folder_links_made_beside) continue;
    auto held = files().HoldFolder(Path(row.path));
    EXPECT_FALSE(held);
    // A hold that should have been refused is still closed, so that TearDown does not report a
    // second failure for the open handle.
    if (held) files().Close(*held);
    ExpectFailure(files().LastError(), row.code, serves);
  }
}

}  // namespace
}  // namespace files_contract
