// Start-up: the program reads its own file, finds its first record and loads
// that record's target before any window opens. Every failure here shows one
// ownerless warning box, changes no file and ends the process with a failure
// code.
#include <gtest/gtest.h>

#include "tests/support/pe_stand_in.h"
#include "tests/unit/patch_test_support.h"

namespace {

using namespace patch_test;
using testing_support::Sjis;

// Flags 0 make the record neither new-file, delete nor optional, so the target must be readable at
// start-up and a failure on it cannot be skipped.
payload_writer::Record Patch(const Bytes& from, const Bytes& to) {
  return payload_writer::PatchRecord("Tega18.exe", from, to, 0);
}

// The program's own file is opened, sized and mapped first and the target after it, so the first
// call of a name belongs to the program file and the second to the target. Reading one more file
// in between would shift `nth` and make the last three rows test the wrong file.
TEST(PatchStartup, EachReadFailureShowsItsBoxForTheProgramAndForTheFirstTarget) {
  struct Row {
    const char* name;
    const char* failing_call;
    std::size_t nth;  // 1: the program's own file, 2: the first record's target
    const char* caption;
  };
  const Row rows[] = {
      {"own file cannot be opened", "OpenForReading", 1, "ファイルがオープンできません"},
      {"own size unknown", "Size", 1, "ファイルサイズが取得できません"},
      {"own file cannot be mapped", "MapForReading", 1, "ファイルが読めません"},
      {"target cannot be opened", "OpenForReading", 2, "ファイルがオープンできません"},
      {"target size unknown", "Size", 2, "ファイルサイズが取得できません"},
      {"target cannot be mapped", "MapForReading", 2, "ファイルが読めません"},
  };
  const Bytes v1 = Content(300, 1), v2 = Content(320, 2);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    m.InstallProgram(Payload({Patch(v1, v2)}));
    m.AddFile("Tega18.exe", v1);
    // Taken after the set-up and before the run, so the comparison below also catches a file that
    // was created or removed.
    auto before = m.fake.files.Snapshot();
    m.fake.recorder.FailNth(row.failing_call, row.nth);

    EXPECT_NE(m.Run(), 0);
    // The box's body is the full path of the file whose read failed, which is how the two halves
    // of the table differ on screen.
    std::string path = row.nth == 1 ? kProgram : kFolder + "Tega18.exe";
    EXPECT_EQ(m.Boxes(), std::vector<Box>({Warning("0", path, row.caption)}));
    EXPECT_EQ(m.Count("CreateProgressWindow"), 0u);
    EXPECT_EQ(m.fake.files.Snapshot(), before);
    EXPECT_EQ(m.fake.files.Mappings(), 0u);
    EXPECT_EQ(m.fake.files.OpenHandles(), 0u);
  }
}

// The caption expected here is the one a refused mapping gets, so the user sees a read failure and
// not a size failure.
TEST(PatchStartup, AFileThatShrinksAfterItsSizeIsTakenIsAReadFailure) {
  class ShrinkingFiles : public fake::FakeFiles {
   public:
    using FakeFiles::FakeFiles;
    // Reporting one byte more than the file holds gives the program the size from before the
    // shrinking, while mapping meets the shorter file. A size that could not be taken stays empty.
    std::optional<std::uint32_t> Size(platform::FileHandle file) override {
      auto size = FakeFiles::Size(file);
      return size ? std::optional<std::uint32_t>(*size + 1) : size;
    }
  };
  // Machine builds its own plain fakes, so the platform is put together by hand to slip in the
  // shrinking files. All four fakes share one recorder.
  fake::Recorder recorder;
  ShrinkingFiles files(recorder);
  fake::FakeClock clock(recorder);
  fake::FakeSystem system(recorder);
  fake::FakePatchUi ui(recorder);
  Bytes file;
  payload_writer::Assemble(Of("MZ"), Payload({Patch({}, Of("x"))}), file);
  files.AddFile(kProgram, file);
  platform::PatchPlatform platform{files, clock, system, ui};

  EXPECT_NE(patch::RunPatchProgram(platform), 0);
  auto boxes = recorder.Only({"MessageBox"});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].args[2], Sjis("ファイルが読めません"));
  EXPECT_EQ(files.Mappings(), 0u);
  EXPECT_EQ(files.OpenHandles(), 0u);
}

TEST(PatchStartup, PayloadAndFirstRecordFailures) {
  payload_writer::Record refused = payload_writer::DeleteRecord("x");
  refused.minor = 5;
  // The first 20 bytes keep the magic, so the record is found, but they end inside the 31 bytes of
  // fixed fields. That gives the damage box and not the one for a missing payload.
  Bytes cut_header = payload_writer::EncodeRecord(payload_writer::DeleteRecord("Tega18.exe"));
  cut_header.resize(20);
  struct Row {
    const char* name;
    Bytes payload;
    Box box;
  };
  const Row rows[] = {
      {"no payload", {}, Warning("0", kProgram, "差分データが確認できません")},
      {"version 105", Payload({refused}),
       Warning("0", Sjis("この差分データは使用できません"), "Error")},
      {"header cut off by the end of the file", cut_header,
       Warning("0", Sjis("差分情報に問題があります"), "異常終了")},
      {"target missing", Payload({Patch(Content(10, 1), Content(10, 2))}),
       Warning("0", kFolder + "Tega18.exe", "ファイルがオープンできません")},
  };
  // No target is ever added to the machine, which is what makes the last row fail to open its
  // file.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    m.InstallProgram(row.payload);
    auto before = m.fake.files.Snapshot();
    EXPECT_NE(m.Run(), 0);
    EXPECT_EQ(m.Boxes(), std::vector<Box>({row.box}));
    EXPECT_EQ(m.Count("CreateProgressWindow"), 0u);
    EXPECT_EQ(m.fake.files.Snapshot(), before);
    EXPECT_EQ(m.fake.files.Mappings(), 0u);
  }
}

// The folder takes 18 bytes and the name 600, 618 together, while the path holds 511. The box
// shows the folder and the first 493 letters of the name. A delete record is enough, since the
// path is composed before its kind matters.
TEST(PatchStartup, ATargetPathTooLongForItsBufferIsReportedNotOverrun) {
  Machine m;
  payload_writer::Record record = payload_writer::DeleteRecord(std::string(600, 'n'));
  m.InstallProgram(Payload({record}));
  EXPECT_NE(m.Run(), 0);
  auto boxes = m.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, Sjis("ファイルがオープンできません"));
  EXPECT_EQ(boxes[0].body.size(), 511u);
  EXPECT_EQ(boxes[0].body, (kFolder + std::string(600, 'n')).substr(0, 511));
}

TEST(PatchStartup, AFirstShowDocumentRecordEndsQuietly) {
  Machine m;
  m.InstallProgram(Payload({payload_writer::ShowDocumentRecord("readme.txt")}));
  // The document is there, so the quiet end cannot be put down to a missing file.
  m.AddFile("readme.txt", Of("r"));
  EXPECT_EQ(m.Run(), 0);
  EXPECT_EQ(m.Count("MessageBox"), 0u);
  EXPECT_EQ(m.Count("ShellOpen"), 0u);
  EXPECT_EQ(m.Count("CreateProgressWindow"), 0u);
  EXPECT_EQ(m.fake.files.Mappings(), 0u);
}

TEST(PatchStartup, FirstNewFileOrDeleteRecordStartsTheEngineWithoutReadingATarget) {
  for (auto record : {payload_writer::NewFileRecord("new.dat", Of("fresh")), payload_writer::DeleteRecord("gone")}) {
    SCOPED_TRACE(int(record.flags));
    Machine m;
    m.InstallProgram(Payload({record}));
    // The delete round needs this file; the new-file round ignores it.
    m.AddFile("gone", Of("g"));
    EXPECT_EQ(m.Run(), 0);
    EXPECT_EQ(m.fake.recorder.Only({"OpenForReading"})[0].args[0], kProgram);
    EXPECT_EQ(m.Count("CreateProgressWindow"), 1u);
    // Owner "1" is the progress window. The start-up boxes above have owner "0" because no window
    // exists yet.
    EXPECT_EQ(m.Boxes().back(), (Box{"1", Sjis("正常終了"), Sjis("ファイルアップデート"), "0"}));
  }
}

TEST(PatchStartup, TargetsFollowTheModulePathNotTheCurrentFolder) {
  Machine m;
  // Both the folder and the program's file name differ from the usual ones, so a path built from
  // either constant would miss the files added below.
  m.fake.system.module_path = "D:\\Other\\renamed.exe";
  Bytes file;
  payload_writer::Assemble(Of("MZ"), Payload({Patch(Content(10, 1), Content(12, 2))}), file);
  m.fake.files.AddFile("D:\\Other\\renamed.exe", file);
  m.fake.files.AddFile("D:\\Other\\Tega18.exe", Content(10, 1));
  EXPECT_EQ(m.Run(), 0);
  EXPECT_EQ(m.fake.files.Content("D:\\Other\\Tega18.exe"), Content(12, 2));
}

// A signature appended to the program file is not read as payload: the
// signed file applies as the unsigned one does, while the same bytes behind
// the payload, unnamed by the security directory, are damage.
TEST(PatchStartup, ASignedProgramFileAppliesAsTheUnsignedOne) {
  // One record rewrites a file and the other removes one, so both leave a trace that the end of
  // the loop can check.
  const Bytes payload = Payload({Patch(Content(10, 1), Content(12, 2)), payload_writer::DeleteRecord("old.dat")});
  struct Row {
    const char* name;
    bool sign, append_unnamed;
    std::string last_box;
    int exit_code;
  };
  const Row rows[] = {
      {"unsigned", false, false, "正常終了", 0},
      {"signed", true, false, "正常終了", 0},
      {"a table the headers do not name", false, true, "差分情報に問題があります", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes file;
    payload_writer::Assemble(testing_support::PeStandIn(patch::pe::kPe32Magic, 21000), payload, file,
                             payload_writer::Layout::kSignable);
    if (row.sign) testing_support::AppendCertificateTable(file);
    // A thousand bytes that do not start with the magic are more than the single stray byte
    // tolerated after the last record, hence damage and exit code 1.
    if (row.append_unnamed) file.insert(file.end(), 1000, 0x30);
    Machine m;
    m.fake.files.AddFile(kProgram, file);
    m.AddFile("Tega18.exe", Content(10, 1));
    m.AddFile("old.dat", Of("o"));
    EXPECT_EQ(m.Run(), row.exit_code);
    // Stops the test here when there is no box, because back() on an empty vector is undefined.
    ASSERT_FALSE(m.Boxes().empty());
    EXPECT_EQ(m.Boxes().back().body, Sjis(row.last_box));
    // Both records are applied before what follows the last is looked at.
    EXPECT_EQ(m.File("Tega18.exe"), Content(12, 2));
    EXPECT_FALSE(m.File("old.dat").has_value());
  }
}

}  // namespace
