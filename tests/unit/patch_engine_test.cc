// The application engine over the recording fake: what the user sees, in
// order, and what every way a run can end leaves on disk.
#include <gtest/gtest.h>

#include <functional>

#include "patch_program/engine.h"
#include "patch_program/loader.h"
#include "patch_program/output_buffer.h"
#include "patch_program/target_path.h"
#include "patch_program/progress_window.h"
#include "tests/support/pe_stand_in.h"
#include "tests/unit/patch_test_support.h"

namespace {

using namespace patch_test;
using payload_writer::Record;
using testing_support::Sjis;
using testing_support::Utf8;

// These are full paths, as the boxes and the calls on m.fake.files need them. Machine's own
// AddFile and File take the bare name and look in kFolder, so the two forms must not be mixed.
const std::string kTarget = kFolder + "Tega18.exe";
const std::string kTemp = kFolder + "UPDATE.TMP";
const std::string kBackup = kFolder + "Tega18.OLD";

// A box whose owner is the progress window, recorded as "1"; a box without an owner has "0". The
// body is compared byte for byte, so a caller with Japanese text must convert it first, while the
// caption is converted to Shift-JIS here.
Box Owned(std::string body, std::string_view caption, std::string type = "48") {
  return {"1", std::move(body), Sjis(caption), std::move(type)};
}
const Box kFinishedBox{"1", Sjis("正常終了"), Sjis("ファイルアップデート"), "0"};
// The window is destroyed after everything else the user saw.
std::string LastWindowCall(const Machine& m) {
  // Keeps the calls that show, change or remove something on the screen and returns the name of
  // the last. It needs a run that made at least one of them, since back() on an empty list is
  // undefined.
  return m.fake.recorder
      .Only({"CreateProgressWindow", "SetItemText", "ResetBar", "StepBar", "MessageBox", "ShellOpen", "DestroyWindow"})
      .back()
      .name;
}

// The head is taken by value, so the caller's bytes stay as they were and several pieces can be
// joined in one expression.
Bytes operator+(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// A failure that no other program's hold explains: not waited for.
constexpr std::uint32_t kErrorWriteProtect = 19;

// Shown when the payload cannot be read as records: no record where one must begin, a stream that
// ends too soon, or a copy with nothing valid to copy from. Its body is a message, unlike the
// boxes that name a file.
const Box kDamagedBox{"1", Sjis("差分情報に問題があります"), Sjis("異常終了"), "48"};

// What the window showed: percent texts and bar steps as they came.
std::vector<std::string> Percents(const Machine& m) {
  std::vector<std::string> texts;
  for (const auto& text : m.Texts(patch::kPercentTextId)) texts.push_back(text);
  return texts;
}

TEST(PatchEngine, AppliedRecordShowsItsLinesAndEndsWithTheSuccessBox) {
  Machine m;
  Bytes v1 = Content(1000, 1), v2 = v1;
  // One changed byte in the middle keeps both versions at 1000 bytes, so the target, the backup
  // and the size line cannot be told right by length alone.
  v2[500] ^= 0xFF;
  Record record = payload_writer::PatchRecord("Tega18.exe", v1, v2, 0);
  record.description = Sjis("アップデート Ver1.0 → Ver3.0A");
  record.time = {2007, 6, 13, 13, 2, 6};
  m.InstallProgram(Payload({record}));
  m.AddFile("Tega18.exe", v1);

  EXPECT_EQ(m.Run(), 0);
  EXPECT_EQ(m.File("Tega18.exe"), v2);
  EXPECT_EQ(m.File("Tega18.OLD"), v1);
  EXPECT_FALSE(m.File("UPDATE.TMP"));
  EXPECT_EQ(m.Texts(patch::kTargetLineId), std::vector<std::string>{kTarget});
  EXPECT_EQ(m.Texts(patch::kDescriptionLineId), std::vector<std::string>{record.description});
  EXPECT_EQ(m.Texts(patch::kSizeLineId), std::vector<std::string>{Sjis("ファイルサイズ : 1000 ﾊﾞｲﾄ")});
  EXPECT_EQ(m.Boxes(), std::vector<Box>{kFinishedBox});
  // 2007-06-13 13:02:06 in Japan is 04:02:06 UTC.
  EXPECT_EQ(m.fake.files.LastWrite(kTarget), fake::FakeClock::ToFileTime({2007, 6, 0, 13, 4, 2, 6, 0}));
  EXPECT_EQ(LastWindowCall(m), "DestroyWindow");
  // The run must give back its mappings and handles itself. On Windows a mapping or handle left
  // open can keep a file from being replaced or deleted.
  EXPECT_EQ(m.fake.files.Mappings(), 0u);
  EXPECT_EQ(m.fake.files.OpenHandles(), 0u);
}

TEST(PatchEngine, WithoutAWindowTheRunGoesOnAndItsBoxesHaveNoOwner) {
  Machine m;
  const Bytes v1 = Content(64, 1), v2 = Content(64, 2);
  m.InstallProgram(Payload({payload_writer::PatchRecord("Tega18.exe", v1, v2, 0)}));
  m.AddFile("Tega18.exe", v1);
  // The window is for show only: without it the record is still applied and the exit code is still
  // 0. The success box then differs from kFinishedBox in its owner alone, "0" in place of "1".
  m.fake.ui.fail_window_creation = true;
  EXPECT_EQ(m.Run(), 0);
  EXPECT_EQ(m.File("Tega18.exe"), v2);
  EXPECT_EQ(m.Boxes(), std::vector<Box>({{"0", Sjis("正常終了"), Sjis("ファイルアップデート"), "0"}}));
}

// The percent text last shown at each pump.
std::vector<std::string> PercentsAtPumps(const Machine& m) {
  std::vector<std::string> at_pumps;
  std::string shown;
  for (const auto& call : m.fake.recorder.calls()) {
    // The recorder keeps arguments as text, so the percent item is found by comparing its number
    // with "901". A text set on another item must not count, or a target name could be taken for
    // the percent on show.
    if (call.name == "SetItemText" && call.args[1] == "901") shown = call.args[2];
    if (call.name == "PumpMessages") at_pumps.push_back(shown);
  }
  return at_pumps;
}

// The percents shown at the pumps of a record whose commands add `sizes`
// bytes to `length`, a tick passing at every reading of the clock: after
// preparing, after each command that reaches a new whole percent (the output
// being too short to be written in pieces), after completing the bar, and
// before the success box.
std::vector<std::string> ExpectedPercentsAtPumps(const std::vector<std::uint32_t>& sizes, std::uint32_t length) {
  // For seven commands of one byte and a length of 7 this gives 0%, then 14%, 28%, 42%, 57%, 71%,
  // 85% and 100%, then 100% twice more for the completed bar and the success box.
  std::vector<std::string> expected{"0%"};
  std::uint64_t written = 0, shown = 0;
  for (std::uint32_t size : sizes) {
    written += size;
    // The product needs 64 bits: at 2^31 bytes, written * 100 is far above 2^32. The division
    // rounds down, so with a length of 101 the first byte gives 0 and the second gives 1. A length
    // of 0 must not come here with a command, as it would divide by zero.
    const std::uint64_t percent = std::min<std::uint64_t>(written * 100 / length, 100);
    // A command that stays within the percent already shown adds nothing. With 999 commands of one
    // byte, 100 of them pass this test.
    if (percent > shown) expected.push_back(std::to_string(percent) + "%");
    shown = std::max(shown, percent);
  }
  expected.insert(expected.end(), {"100%", "100%"});
  return expected;
}

TEST(PatchEngine, PercentPassesThroughEveryValueOncePerWholePercentWhateverThePumpRate) {
  // Pumps come after preparing, after completing the bar and before the
  // success box; after a command that reaches a new whole percent only once
  // a timer tick has passed since the last pump.
  struct Row {
    const char* name;
    std::uint32_t start_ticks, ticks_per_reading;
    std::vector<std::string> at_pumps;
  };
  // In the second row the count starts 16 below 2^32, so one reading of 16 takes it to 0. The
  // pumps must come out as in the first row, which holds if the time passed is an unsigned
  // difference and fails if two counts are compared directly.
  const Row rows[] = {
      {"a tick passes at every command", 0, 16, {"0%", "33%", "66%", "100%", "100%", "100%"}},
      {"the tick count wraps around", 0xFFFFFFF0u, 16, {"0%", "33%", "66%", "100%", "100%", "100%"}},
      {"a tick passes at every other command", 0, 5, {"0%", "66%", "100%", "100%"}},
      {"no tick passes", 0, 0, {"0%", "100%", "100%"}},
  };
  Bytes old_file = Content(1000, 3), new_file = Content(1000, 4);
  Record record = payload_writer::PatchRecord("Tega18.exe", old_file, new_file, 0);
  // After the three commands 333, 666 and 1000 of 1000 bytes are written, which round down to 33%,
  // 66% and 100%. These are the values the rows expect at the pumps.
  record.stream = payload_writer::CommandStream()
                      .Literal({new_file.data(), 333})
                      .Literal({new_file.data() + 333, 333})
                      .Literal({new_file.data() + 666, 334})
                      .bytes();
  // The commands jump by about 33 percent, yet the window must be given the values between as
  // well: 101 texts from 0% to 100%. The bar takes 100 steps, since 0% is shown without one.
  std::vector<std::string> every_percent{"0%"};
  for (int i = 1; i <= 100; ++i) every_percent.push_back(std::to_string(i) + "%");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    m.fake.clock.ticks = row.start_ticks;
    m.fake.clock.ticks_per_reading = row.ticks_per_reading;
    m.InstallProgram(Payload({record}));
    m.AddFile("Tega18.exe", old_file);
    ASSERT_EQ(m.Run(), 0);
    EXPECT_EQ(m.File("Tega18.exe"), new_file);
    EXPECT_EQ(Percents(m), every_percent);
    EXPECT_EQ(m.Count("StepBar"), 100u);
    // The pumps may differ from row to row while the texts and the steps stay the same. This keeps
    // the clock from changing what is shown, only when it gets drawn.
    EXPECT_EQ(PercentsAtPumps(m), row.at_pumps);
  }
}

TEST(PatchEngine, EachNewWholePercentShowsAfterTheCommandThatReachesItForAnyLength) {
  // One-byte commands; a command that reaches no new percent is followed by
  // no pump.
  for (std::uint32_t length : {1u, 7u, 99u, 100u, 101u, 999u}) {
    // Below 100 bytes one command passes several percents, as one byte of 7 reaches 14%; above 100
    // some commands reach none. The lengths lie on both sides of that border and on it.
    SCOPED_TRACE(length);
    const Bytes content = Content(length, length);
    Record record = payload_writer::NewFileRecord("new.dat", content);
    payload_writer::CommandStream stream;
    // The stream is built by hand to have one command for one byte, so that progress can be
    // checked after single bytes. The writer's own stream for this content is replaced.
    for (std::uint32_t i = 0; i < length; ++i) stream.Literal({content.data() + i, 1});
    record.stream = stream.bytes();
    Machine m;
    m.InstallProgram(Payload({record}));
    ASSERT_EQ(m.Run(), 0);
    EXPECT_EQ(PercentsAtPumps(m), ExpectedPercentsAtPumps(std::vector<std::uint32_t>(length, 1), length));
    // The bar goes through 100 steps also for a file of one byte, where a single command takes it
    // from 0% to 100%.
    EXPECT_EQ(m.Count("StepBar"), 100u);
    EXPECT_EQ(m.File("new.dat"), content);
  }
}

TEST(PatchEngine, EveryPieceOfTheOutputWrittenIsFollowedByAPumpWhenATickHasPassed) {
  // Commands of 32,767 bytes: what is gathered is written when a command
  // does not fit beside it, before that command's bytes are added and its
  // percent shown.
  const std::size_t commands = 40, per_piece = sizeof(patch::output_buffer) / 32767;
  const Bytes content = Content(commands * 32767, 5);
  Machine m;
  m.InstallProgram(Payload({payload_writer::NewFileRecord("new.dat", content)}));
  ASSERT_EQ(m.Run(), 0);
  EXPECT_EQ(m.File("new.dat"), content);
  const auto& calls = m.fake.recorder.calls();
  std::size_t writes = 0;
  // The loop stops one short of the end because it looks at the call behind a write. The check is
  // on the very next call: a pump that came later would leave the window unserved while more work
  // is done.
  for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
    if (calls[i].name != "Write") continue;
    ++writes;
    EXPECT_EQ(calls[i + 1].name, "PumpMessages") << "after write " << writes;
  }
  // The division rounds up for the last, partly filled piece. If the buffer had room for 3
  // commands, 40 commands would give (40 + 2) / 3 = 14 writes, the last with a single command in
  // it.
  EXPECT_EQ(writes, (commands + per_piece - 1) / per_piece);
}

TEST(PatchEngine, ProgressOfA2GigabyteRecordDoesNotOverflow) {
  // Read through in skip mode, so that no byte is written: 65,538 copy
  // commands of up to 32,767 bytes each make up 2^31 bytes. The product
  // written x 100 passes 2^32 after about 43 MB.
  const std::uint32_t length = 0x80000000u;
  Machine m;
  Record record;
  // The optional flag turns a CRC that differs into reading the record through. Without it the run
  // would stop at the CRC box and no progress would be made.
  record.flags = patch::format::kOptionalFlag;
  record.target_name = "Tega18.exe";
  record.source_crc = 1;  // the target's CRC differs
  record.new_length = length;
  record.stream = payload_writer::CommandStream().Copy(0, length).bytes();
  m.InstallProgram(Payload({record}));
  m.AddFile("Tega18.exe", Of("current"));
  ASSERT_EQ(m.Run(), 0);

  // 2^31 divided by 32,767 gives 65,538 full commands and leaves 2 bytes for one more. Before
  // those 2 bytes the percent rounds down to 99, so it is the short last command that reaches
  // 100%.
  std::vector<std::uint32_t> sizes(length / 32767, 32767);
  sizes.push_back(length % 32767);
  EXPECT_EQ(PercentsAtPumps(m), ExpectedPercentsAtPumps(sizes, length));
  EXPECT_EQ(m.Count("StepBar"), 100u);
}

TEST(PatchEngine, ANewLengthOfZeroCompletesWithoutDividing) {
  // One literal command of 0 bytes; the record is complete at once.
  Machine m;
  Record record = payload_writer::NewFileRecord("empty.dat", {});
  m.InstallProgram(Payload({record}));
  EXPECT_EQ(m.Run(), 0);
  // The file must be made although the record has no byte to put in it.
  EXPECT_EQ(m.fake.files.Content(kFolder + "empty.dat"), Bytes{});
  // With a length of 0 no percent can be worked out from the bytes written, so the bar must be
  // filled by completing the record.
  EXPECT_EQ(m.Count("StepBar"), 100u);
}

TEST(PatchEngine, RecordKindsAndSkipMode) {
  // The third content has the length of v1 but other bytes, so a target that holds it is told from
  // v1 by its CRC and not by its size.
  const Bytes v1 = Content(200, 1), v2 = Content(220, 2), other = Content(200, 9);
  struct Row {
    const char* name;
    std::function<Record()> record;
    // No value means that no such file is on the disk, before the run or after it. A deletion and
    // a missing target can then be checked with the same comparison as a content.
    std::optional<Bytes> target_before;
    std::optional<Bytes> target_after;
    std::vector<std::string> size_lines;
    // A record that is read through still fills the bar, because its commands are gone through
    // without being applied. A deletion has no content to go through, so it shows neither a size
    // line nor a step.
    std::size_t bar_steps;
  };
  // A new-file record whose target exists behaves like an optional patch that does not match: the
  // file on the disk stays, the size line says that the record is read through, and the run still
  // ends with success.
  const Row rows[] = {
      {"optional record that does not match is read through",
       [&] { return payload_writer::PatchRecord("Tega18.exe", v1, v2, patch::format::kOptionalFlag); }, other, other,
       {Sjis("CRC相違(読み飛ばし中)")}, 100},
      {"new file whose target exists passes without a message",
       [&] { return payload_writer::NewFileRecord("Tega18.exe", v2); }, v1, v1, {Sjis("CRC相違(読み飛ばし中)")},
       100},
      {"new file is created", [&] { return payload_writer::NewFileRecord("Tega18.exe", v2); }, std::nullopt, v2,
       {Sjis("ファイルサイズ : 220 ﾊﾞｲﾄ")}, 100},
      {"delete record with a missing target", [&] { return payload_writer::DeleteRecord("Tega18.exe"); },
       std::nullopt, std::nullopt, {}, 0},
      {"delete record", [&] { return payload_writer::DeleteRecord("Tega18.exe"); }, v1, std::nullopt, {}, 0},
      {"time-stamp-only record",
       [&] { return payload_writer::TimeStampOnlyRecord("Tega18.exe", v1, {2007, 10, 10, 9, 30, 58}); }, v1, v1,
       {Sjis("ファイルサイズ : 200 ﾊﾞｲﾄ")}, 100},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    m.InstallProgram(Payload({row.record()}));
    if (row.target_before) m.AddFile("Tega18.exe", *row.target_before);
    EXPECT_EQ(m.Run(), 0);
    EXPECT_EQ(m.File("Tega18.exe"), row.target_after);
    EXPECT_FALSE(m.File("Tega18.OLD")) << "no backup for these kinds";
    EXPECT_FALSE(m.File("UPDATE.TMP"));
    EXPECT_EQ(m.Texts(patch::kSizeLineId), row.size_lines);
    EXPECT_EQ(m.Count("StepBar"), row.bar_steps);
    EXPECT_EQ(m.Boxes(), std::vector<Box>{kFinishedBox});
  }
}

TEST(PatchEngine, TimeStampOnlyChangesOnlyTheLastWriteTime) {
  Machine m;
  const Bytes v1 = Content(50, 1);
  m.InstallProgram(Payload({payload_writer::TimeStampOnlyRecord("Tega18.exe", v1, {2007, 10, 10, 9, 30, 58})}));
  m.AddFile("Tega18.exe", v1);
  ASSERT_EQ(m.Run(), 0);
  EXPECT_EQ(m.File("Tega18.exe"), v1);
  // The record's time is in Japan time, nine hours ahead of UTC: 09:30:58 on 10 October is
  // 00:30:58 UTC on the same day.
  EXPECT_EQ(m.fake.files.LastWrite(kTarget), fake::FakeClock::ToFileTime({2007, 10, 0, 10, 0, 30, 58, 0}));
  // The time is set on the target itself. A temporary file would mean that the content was written
  // again, and with it a new file in the target's place.
  EXPECT_EQ(m.Count("CreateNew"), 0u);
}

TEST(PatchEngine, ATimeStampFailureIsShownAndTheRecordStillCompletes) {
  struct Row {
    const char* name;
    payload_writer::TimeStamp time;
    bool fail_set_time;
    const char* body;
  };
  // The first time is valid and the file call refuses it. The second has month 13 and day 40, so
  // it fails without the file call being made to fail.
  const Row rows[] = {
      {"the system refuses the time", {2007, 6, 13, 13, 2, 6}, true, "[5]"},
      {"not a calendar date", {2007, 13, 40, 0, 0, 0}, false, "[87]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    const Bytes v1 = Content(64, 1), v2 = Content(64, 2);
    Record record = payload_writer::PatchRecord("Tega18.exe", v1, v2, 0);
    record.time = row.time;
    m.InstallProgram(Payload({record}));
    m.AddFile("Tega18.exe", v1);
    if (row.fail_set_time) m.fake.recorder.FailAll("SetLastWriteTime");
    // Code 5 is set for both rows, but the second must show 87, the Windows code for an invalid
    // parameter. The box therefore gives the code of the step that failed.
    m.fake.files.SetErrorCode(5);
    EXPECT_EQ(m.Run(), 0);
    // The order matters: the box about the time comes first and the success box still follows, as
    // the new content is already the one to keep.
    EXPECT_EQ(m.Boxes(), std::vector<Box>({Owned(row.body, "ファイル時刻変更不能", "0"), kFinishedBox}));
    EXPECT_EQ(m.File("Tega18.exe"), v2);
  }
}

TEST(PatchEngine, BackupRules) {
  const Bytes v1 = Content(100, 1), v2 = Content(100, 2), older = Content(10, 7);
  struct Row {
    const char* name;
    std::uint8_t flags;
    std::optional<Bytes> backup_before;
    std::optional<Bytes> backup_after;
  };
  // Between them the rows set one rule for a file that already has the backup's name: 0x00
  // replaces it with the target found now, 0x01 keeps the older one, and 0x02 does not touch it.
  // Where there is none, 0x00 and 0x01 both make one.
  const Row rows[] = {
      {"no backup yet: the target becomes it", 0x00, std::nullopt, v1},
      {"optional: an existing backup stays", 0x01, older, older},
      {"optional without one: the target becomes it", 0x01, std::nullopt, v1},
      {"not optional: an existing backup is replaced", 0x00, older, v1},
      {"no-backup flag: nothing is kept", 0x02, std::nullopt, std::nullopt},
      {"no-backup flag leaves an existing backup alone", 0x02, older, older},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    m.InstallProgram(Payload({payload_writer::PatchRecord("Tega18.exe", v1, v2, row.flags)}));
    m.AddFile("Tega18.exe", v1);
    // The older backup is put there in capitals and read below as Tega18.OLD. Both must mean one
    // file, as names on Windows are compared without regard to case.
    if (row.backup_before) m.AddFile("TEGA18.OLD", *row.backup_before);
    EXPECT_EQ(m.Run(), 0);
    EXPECT_EQ(m.File("Tega18.exe"), v2);
    EXPECT_EQ(m.File("Tega18.OLD"), row.backup_after);
  }
}

// The target becomes its backup, with its time stamp, in one step where a
// second name can be made, and otherwise by moving it there first.
TEST(PatchEngine, TheTargetBecomesItsBackupWhicheverWayTheSystemAllows) {
  const Bytes v1 = Content(100, 1), v2 = Content(100, 2), older = Content(10, 7);
  // A fixed time for the target as found. The backup must carry it afterwards, which a backup made
  // by copying the bytes into a new file would not do by itself.
  const platform::FileTime found_time{128000000000000000ull};
  struct Way {
    const char* name;
    std::function<void(Machine&)> set_up;
    std::vector<std::string> replacing_calls;
  };
  // With links, the old content gets its second name first and UPDATE.TMP then replaces the target
  // in one call, so the target's name is not missing in between. Where Link fails, the target is
  // moved to the backup's name and the temporary file moved into the free place. For a read-only
  // target no link is tried at all.
  const Way ways[] = {
      {"backup as a second name", [](Machine&) {}, {"Link", "MoveReplacing"}},
      {"no hard links (FAT, the Windows 95 family)", [](Machine& m) { m.fake.files.DisableHardLinks(); },
       {"Link", "Move", "Move"}},
      {"a read-only target", [](Machine& m) { m.fake.files.SetAttributes(kTarget, platform::kAttributeReadOnly); },
       {"Move", "Move"}},
  };
  struct Row {
    const char* name;
    std::uint8_t flags;
    std::optional<Bytes> backup_before;
  };
  const Row rows[] = {
      {"no backup yet", 0x00, std::nullopt},
      {"not optional, an older backup", 0x00, older},
      {"optional, no backup yet", 0x01, std::nullopt},
  };
  for (const auto& way : ways) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(way.name) + ", " + row.name);
      Machine m;
      m.InstallProgram(Payload({payload_writer::PatchRecord("Tega18.exe", v1, v2, row.flags)}));
      m.AddFile("Tega18.exe", v1);
      m.fake.files.SetLastWrite(kTarget, found_time);
      if (row.backup_before) m.AddFile("TEGA18.OLD", *row.backup_before);
      // The way is set up after the files are added, because a read-only attribute needs a target
      // to be set on.
      way.set_up(m);
      EXPECT_EQ(m.Run(), 0);
      EXPECT_EQ(m.File("Tega18.exe"), v2);
      EXPECT_EQ(m.File("Tega18.OLD"), v1);
      EXPECT_EQ(m.fake.files.LastWrite(kBackup), found_time);
      // The count shows that UPDATE.TMP is gone and that an older backup was replaced and not kept
      // under some other name.
      EXPECT_EQ(m.fake.files.Snapshot().size(), 3u) << "the program, the target and its backup";
      std::vector<std::string> replacing;
      for (const auto& call : m.fake.recorder.Only({"Link", "Move", "MoveReplacing"})) replacing.push_back(call.name);
      EXPECT_EQ(replacing, way.replacing_calls);
    }
  }
}

// Records that would lose a target, report a failure as success, or read a
// file cut short: each stops the run with its box before it changes a file.
TEST(PatchEngine, RecordsThatWouldLoseATargetOrHideAFailureStop) {
  const Bytes v1 = Content(100, 1), v2 = Content(100, 2), lib_old = Content(50, 3), lib_new = Content(50, 4);
  // This record follows the deletion in several payloads. If the deletion stops the run, the
  // library must keep its old bytes; if the deletion passes, the library is the proof that the run
  // went on.
  const Record library = payload_writer::PatchRecord("TEGAPR18.dll", lib_old, lib_new, 0x00);
  auto own_backup = [&](std::string name, std::uint8_t flags) {
    return Payload({payload_writer::PatchRecord(std::move(name), v1, v2, flags)});
  };
  auto delete_then_library = [&] { return Payload({payload_writer::DeleteRecord("Tega18.exe"), library}); };
  // The name and the bytes are captured by value, since the step runs long after this call has
  // returned.
  auto add = [](std::string name, Bytes bytes) {
    return [=](Machine& m) { m.AddFile(name, bytes); };
  };
  auto add_large = [](std::string name, std::uint64_t size) {
    return [=](Machine& m) { m.fake.files.AddLargeFile(kFolder + name, size); };
  };
  // The low 32 bits of 4 GiB are 0, and those of 4 GiB + 20000 are 20000, so a length cut to 32
  // bits would pass for that of a small file. 4 GiB - 1 is 0xFFFFFFFF, which still fits, and it is
  // refused as well.
  const std::uint64_t k4GiB = 0x100000000ull;
  struct Row {
    const char* name;
    Bytes payload;
    std::vector<std::function<void(Machine&)>> set_up;
    std::optional<Box> box;  // nullopt: the run ends with its success box
    std::vector<std::string> kept;  // files and folders that are as they were
    bool own_backup = false;        // stops before anything is deleted or moved
  };
  const Row rows[] = {
      // A target named as its own backup.
      {"DATA.OLD", own_backup("DATA.OLD", 0x00), {add("DATA.OLD", v1)},
       Owned(kFolder + "DATA.OLD", "ファイル名が変更できません"), {"DATA.OLD"}, true},
      {"data.old, optional", own_backup("data.old", 0x01), {add("data.old", v1)},
       Owned(kFolder + "data.OLD", "ファイル名が変更できません"), {"data.old"}, true},
      {"DATA.OLD with a trailing dot", own_backup("DATA.OLD.", 0x00), {add("DATA.OLD.", v1)},
       Owned(kFolder + "DATA.OLD", "ファイル名が変更できません"), {"DATA.OLD."}, true},
      // A delete record.
      {"delete: the target is missing", delete_then_library(), {add("TEGAPR18.dll", lib_old)}, std::nullopt, {}},
      {"delete: the target's folder is missing",
       Payload({[] {
         // The deletion points to a folder that does not exist. A file that cannot be there counts
         // as deleted, so this run ends with success.
         Record r = payload_writer::DeleteRecord("Tega18.exe");
         r.destination_folder = "GONE";
         return r;
       }()}),
       {}, std::nullopt, {}},
      {"delete: a read-only target", delete_then_library(),
       {add("Tega18.exe", v1), add("TEGAPR18.dll", lib_old),
        [](Machine& m) { m.fake.files.SetAttributes(kTarget, platform::kAttributeReadOnly); }},
       Owned(kTarget, "ファイルが削除できません"), {"Tega18.exe", "TEGAPR18.dll"}},
      {"delete: the target is a folder", delete_then_library(),
       {add("TEGAPR18.dll", lib_old), [](Machine& m) { m.fake.files.AddFolder(kTarget); }},
       Owned(kTarget, "ファイルが削除できません"), {"Tega18.exe", "TEGAPR18.dll"}},
      {"delete: the target is in use", delete_then_library(),
       {add("Tega18.exe", v1), add("TEGAPR18.dll", lib_old),
        [](Machine& m) { m.fake.files.OpenForReading(kTarget); }},
       Owned(kTarget, "ファイルが削除できません"), {"Tega18.exe", "TEGAPR18.dll"}},
      {"delete: write-protected", delete_then_library(),
       {add("Tega18.exe", v1), add("TEGAPR18.dll", lib_old),
        [](Machine& m) {
          // One failing call is enough here because code 19 is not waited for. With a code that is
          // waited for, the deletion would be tried again and the second call would succeed.
          m.fake.recorder.FailNth("Delete", 1);
          m.fake.files.SetForcedErrorCode(kErrorWriteProtect);
        }},
       Owned(kTarget, "ファイルが削除できません"), {"Tega18.exe", "TEGAPR18.dll"}},
      // A file whose length 32 bits cannot hold.
      {"a first target of 4 GiB", own_backup("Tega18.exe", 0x00), {add_large("Tega18.exe", k4GiB)},
       Warning("0", kTarget, "ファイルサイズが取得できません"), {"Tega18.exe"}},
      {"a first target of 4 GiB - 1 byte", own_backup("Tega18.exe", 0x00), {add_large("Tega18.exe", k4GiB - 1)},
       Warning("0", kTarget, "ファイルサイズが取得できません"), {"Tega18.exe"}},
      {"a later target of 4 GiB and more", Payload({payload_writer::PatchRecord("Tega18.exe", v1, v2, 0), library}),
       {add("Tega18.exe", v1), add_large("TEGAPR18.dll", k4GiB + 20000)},
       Warning("0", kFolder + "TEGAPR18.dll", "ファイルサイズが取得できません"), {"TEGAPR18.dll"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    m.InstallProgram(row.payload);
    for (const auto& step : row.set_up) step(m);
    // The state is taken after the set-up steps and before the run. Some kept names are folders or
    // very large files, so what counts is that File gives the same answer twice and that the name
    // still exists.
    std::vector<std::optional<Bytes>> before;
    for (const auto& name : row.kept) before.push_back(m.File(name));

    EXPECT_EQ(m.Run(), row.box ? 1 : 0);
    EXPECT_EQ(m.Boxes(), std::vector<Box>{row.box.value_or(kFinishedBox)});
    for (std::size_t i = 0; i < row.kept.size(); ++i) {
      EXPECT_TRUE(m.fake.files.Exists(kFolder + row.kept[i])) << row.kept[i];
      EXPECT_EQ(m.File(row.kept[i]), before[i]) << row.kept[i];
    }
    if (row.own_backup) {
      // The name is refused before the first deletion, move or link. UPDATE.TMP is there by then,
      // so the new content was written before the backup's name was judged.
      EXPECT_EQ(m.Count("Delete") + m.Count("Move") + m.Count("MoveReplacing") + m.Count("Link"), 0u);
      EXPECT_TRUE(m.File("UPDATE.TMP")) << "left as for any other rename failure";
    }
  }
}

TEST(PatchEngine, TemporaryAndBackupNames) {
  // In Shift-JIS the second byte of ソ is 0x5C, the code of a backslash. A path with this folder
  // holds a byte that looks like a separator and is none.
  const std::string soft = Sjis("ソフト");
  struct Row {
    std::string target, temp, backup;
  };
  // The backup's name is cut at the first dot of the file name, so a.b.c gives a.OLD and not
  // a.b.OLD. A dot in the folder does not count: C:\dir.x\name has no extension and gets .OLD put
  // behind it.
  const Row rows[] = {
      {"C:\\A\\Tega18.exe", "C:\\A\\UPDATE.TMP", "C:\\A\\Tega18.OLD"},
      {"C:\\A\\a.b.c", "C:\\A\\UPDATE.TMP", "C:\\A\\a.OLD"},
      {"C:\\A\\noext", "C:\\A\\UPDATE.TMP", "C:\\A\\noext.OLD"},
      {"C:\\dir.x\\name", "C:\\dir.x\\UPDATE.TMP", "C:\\dir.x\\name.OLD"},
      {"C:\\" + soft + "\\x.dll", "C:\\" + soft + "\\UPDATE.TMP", "C:\\" + soft + "\\x.OLD"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Utf8(row.target));
    patch::PathText temp, backup;
    EXPECT_TRUE(patch::MakeTempPath(row.target, temp));
    EXPECT_TRUE(patch::MakeBackupPath(row.target, backup));
    EXPECT_EQ(temp.view(), row.temp);
    EXPECT_EQ(backup.view(), row.backup);
  }
  // Near the limit: names that would not fit are refused, never overrun.
  std::string deep = "C:\\" + std::string(500, 'd') + "\\abcdefgh";
  // The path has 3 + 500 + 1 + 8 = 512 characters. The folder part of 504 with the 10 of
  // UPDATE.TMP makes 514, and the whole path with .OLD makes 516, so both pass the 511 that a
  // PathText holds here. The text is cut at 511 and the return value tells that it is not whole.
  patch::PathText temp, backup;
  EXPECT_FALSE(patch::MakeTempPath(deep, temp));
  EXPECT_EQ(temp.size(), 511u);
  EXPECT_FALSE(patch::MakeBackupPath(deep, backup));
  EXPECT_EQ(backup.size(), 511u);
}

// A name whose backup name is its own, as Windows compares names, is
// refused with that name; its near misses are not.
TEST(PatchEngine, ANameThatIsItsOwnBackupIsRefused) {
  struct Row {
    std::string target, backup;
    bool refused;
  };
  // The test compares the finished backup name with the target. DATA.X.OLD is cut at its first dot
  // and becomes DATA.OLD, which is another file, so it passes. DATA.OLD followed by dots and
  // spaces is refused, because Windows drops these from the end of a name.
  const Row rows[] = {
      {"C:\\A\\DATA.OLD", "C:\\A\\DATA.OLD", true},
      {"C:\\A\\data.Old", "C:\\A\\data.OLD", true},
      {"C:\\A\\DATA.OLD. .", "C:\\A\\DATA.OLD", true},
      {"C:\\A\\" + Sjis("ソ") + ".old", "C:\\A\\" + Sjis("ソ") + ".OLD", true},
      {"C:\\A\\DATA.OLDX", "C:\\A\\DATA.OLD", false},
      {"C:\\A\\DATA.OL", "C:\\A\\DATA.OLD", false},
      {"C:\\A\\DATA.X.OLD", "C:\\A\\DATA.OLD", false},
      {"C:\\A\\DATA..OLD", "C:\\A\\DATA.OLD", false},
      {"C:\\A\\OLD", "C:\\A\\OLD.OLD", false},
      {"C:\\A.OLD\\x", "C:\\A.OLD\\x.OLD", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Utf8(row.target));
    patch::PathText backup;
    // False has two meanings: the name did not fit, or it is the target's own. The text is filled
    // in for a refused name as well, since the box that stops the run shows it.
    EXPECT_EQ(patch::MakeBackupPath(row.target, backup), !row.refused);
    EXPECT_EQ(backup.view(), row.backup);
  }
}

TEST(PatchEngine, PayloadEndsAtTheFileEndOrOneByteBeforeIt) {
  const Bytes v1 = Content(40, 1), v2 = Content(40, 2);
  struct Row {
    const char* name;
    Bytes trailing;
    Box last_box;
    bool succeeds;
  };
  // One byte behind the last record is let pass, but from two bytes on a further record is
  // expected. Bytes that do not begin one are damage, and the run fails although the record before
  // them has been applied and stays so.
  const Row rows[] = {
      {"exactly at the end", {}, kFinishedBox, true},
      {"one byte left over", {0x44}, kFinishedBox, true},
      {"two bytes that are not a record", {0x44, 0x69}, kDamagedBox, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    Bytes payload = Payload({payload_writer::PatchRecord("Tega18.exe", v1, v2, 0)});
    payload.insert(payload.end(), row.trailing.begin(), row.trailing.end());
    m.InstallProgram(payload);
    m.AddFile("Tega18.exe", v1);
    EXPECT_EQ(m.Run() == 0, row.succeeds);
    EXPECT_EQ(m.Boxes(), std::vector<Box>{row.last_box});
    EXPECT_EQ(m.File("Tega18.exe"), v2) << "the record itself was complete";
  }
}

TEST(PatchEngine, AShowDocumentRecordAfterTheFirstEndsTheRun) {
  Machine m;
  const Bytes v1 = Content(40, 1), v2 = Content(40, 2);
  // If the run read on after the document, this deletion would remove never.dat. The file that is
  // still there at the end shows that it did not.
  Record after = payload_writer::DeleteRecord("never.dat");
  m.InstallProgram(Payload({payload_writer::PatchRecord("Tega18.exe", v1, v2, 0),
                            payload_writer::ShowDocumentRecord("readme.txt", "HELP"), after}));
  m.AddFile("Tega18.exe", v1);
  m.AddFile("never.dat", Of("n"));
  EXPECT_EQ(m.Run(), 0);
  // This box takes the place of the success box, so a run that ends with a document shows one box
  // and not two. The document is opened from the record's folder below the program's.
  EXPECT_EQ(m.Boxes(), std::vector<Box>({{"0", Sjis("ドキュメントを表示します"), Sjis("正常終了"), "0"}}));
  auto opened = m.fake.recorder.Only({"ShellOpen"});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].args, std::vector<std::string>({"1", kFolder + "HELP\\readme.txt"}));
  EXPECT_TRUE(m.File("never.dat")) << "nothing after the document record is read";
  EXPECT_EQ(LastWindowCall(m), "DestroyWindow");
}

TEST(PatchEngine, ATemporaryPathTooLongIsReportedAndNothingIsWritten) {
  // The target path fits in 511 bytes; UPDATE.TMP beside it does not.
  const std::string folder(488, 'f');
  // A target name of one character leaves the most room for the folder, so the target still fits
  // where the longer UPDATE.TMP does not.
  const std::string target = kFolder + folder + "\\a";
  ASSERT_EQ(target.size(), 508u);
  Machine m;
  Record record = payload_writer::PatchRecord("a", Of("old"), Of("new"), 0);
  record.destination_folder = folder;
  m.InstallProgram(Payload({record}));
  m.fake.files.AddFile(target, Of("old"));
  EXPECT_NE(m.Run(), 0);
  // The folder with its name takes 18 + 488 characters, and \UPDATE.TMP adds 11, which makes 517.
  // The box shows the first 511 of them, as the path was cut.
  const std::string temp = (kFolder + folder + "\\UPDATE.TMP").substr(0, 511);
  EXPECT_EQ(m.Boxes(), std::vector<Box>({Warning("0", temp, "ファイルがオープンできません")}));
  EXPECT_EQ(m.Count("CreateNew"), 0u);
  EXPECT_EQ(m.fake.files.Content(target), Of("old"));
}

// Every way a record can stop the run, with what it leaves on disk.
TEST(PatchEngine, EveryStopShowsItsBoxAndLeavesTheTargetWhole) {
  const Bytes v1 = Content(300, 1), v2 = Content(300, 2), older = Content(10, 7);
  auto patch = [&](std::uint8_t flags) { return payload_writer::PatchRecord("Tega18.exe", v1, v2, flags); };
  struct Row {
    const char* name;
    std::function<Bytes()> payload;
    std::optional<Bytes> backup_before;
    // The number counts calls of that name over the whole run. For opening and mapping, the
    // program's own file comes first and the old target second, so the third is UPDATE.TMP being
    // read back. Another read put before these steps would shift the numbers.
    std::vector<std::pair<const char*, std::size_t>> failing;  // call name, nth
    Box box;
    bool temp_left;                       // UPDATE.TMP is on disk afterwards
    std::optional<Bytes> backup_after;
  };
  // These records are each wrong in one place, so that a row can reach one check and no earlier
  // one: the result CRC here, and below the length, the copy range, the missing old file, the
  // version and the source CRC.
  Record wrong_result = patch(0);
  wrong_result.result_crc ^= 1;
  Record runs_out = patch(0);
  // The stream gives 300 bytes and the record now asks for 301, so reading goes on past the end of
  // the payload.
  runs_out.new_length += 1;
  Record copy_outside = patch(0);
  // The old file has 300 bytes, and 250 + 51 = 301 is one past its end.
  copy_outside.stream = payload_writer::CommandStream().Copy(250, 51).bytes();
  Record copy_in_new_file = payload_writer::NewFileRecord("fresh.dat", v2);
  copy_in_new_file.stream = payload_writer::CommandStream().Copy(0, 300).bytes();
  Record refused = payload_writer::DeleteRecord("x");
  refused.minor = 5;
  Record mismatch = patch(0);
  mismatch.source_crc ^= 1;
  Record stamp_only = payload_writer::TimeStampOnlyRecord("Tega18.exe", v1, {});

  // A step that has a second way needs both to fail, as with Link and then Move for the backup.
  // Rows with a second record expect the first one's work to stay: its backup holds v1 and no
  // UPDATE.TMP is left, whatever stops the second.
  const Row rows[] = {
      {"source CRC differs, not optional", [&] { return Payload({patch(0), mismatch}); }, {}, {},
       Warning("0", kTarget, "CRCが一致しません"), false, v1},
      {"time-stamp-only target cannot be opened", [&] { return Payload({stamp_only}); }, {},
       {{"OpenForWritingInPlace", 1}}, Warning("0", kTarget, "ファイルがオープンできません"), false, std::nullopt},
      {"temporary file cannot be created", [&] { return Payload({patch(0)}); }, {}, {{"CreateNew", 1}},
       Warning("0", kTemp, "ファイルがオープンできません"), false, std::nullopt},
      {"a command cannot be written", [&] { return Payload({patch(0)}); }, {}, {{"Write", 1}},
       Warning("0", kTemp, "ファイルに書き込みできません"), true, std::nullopt},
      {"stream ends before the new length", [&] { return Payload({runs_out}); }, {}, {}, kDamagedBox, true,
       std::nullopt},
      {"copy outside the old file", [&] { return Payload({copy_outside}); }, {}, {}, kDamagedBox, true,
       std::nullopt},
      {"copy in a record without an old file", [&] { return Payload({copy_in_new_file}); }, {}, {}, kDamagedBox,
       true, std::nullopt},
      {"temporary file cannot be read back", [&] { return Payload({patch(0)}); }, {}, {{"OpenForReading", 3}},
       Warning("0", kTemp, "ファイルがオープンできません"), true, std::nullopt},
      {"temporary file cannot be mapped", [&] { return Payload({patch(0)}); }, {}, {{"MapForReading", 3}},
       Warning("0", kTemp, "ファイルが読めません"), true, std::nullopt},
      {"result CRC differs", [&] { return Payload({wrong_result}); }, {}, {},
       Owned(kTarget, "CRCが一致しません"), true, std::nullopt},
      {"no-backup replacement fails", [&] { return Payload({patch(0x02)}); }, {}, {{"MoveReplacing", 1}},
       Owned(kTarget, "ファイル名が変更できません"), true, std::nullopt},
      {"optional replacement beside a backup fails", [&] { return Payload({patch(0x01)}); }, older,
       {{"MoveReplacing", 1}}, Owned(kTarget, "ファイル名が変更できません"), true, older},
      {"backup path is a folder", [&] { return Payload({patch(0)}); }, std::nullopt, {},
       Owned(kTarget, "ファイル名が変更できません"), true, std::nullopt},
      {"existing backup cannot be deleted", [&] { return Payload({patch(0)}); }, older, {{"Delete", 1}},
       Owned(kBackup, "ファイルが削除できません"), true, older},
      {"the written file cannot be put on the disk", [&] { return Payload({patch(0)}); }, {}, {{"Flush", 1}},
       Warning("0", kTemp, "ファイルに書き込みできません"), true, std::nullopt},
      {"target cannot become the backup", [&] { return Payload({patch(0)}); }, {}, {{"Link", 1}, {"Move", 1}},
       Owned(kBackup, "ファイル名が変更できません"), true, std::nullopt},
      {"temporary file cannot take the target's place", [&] { return Payload({patch(0)}); }, {},
       {{"MoveReplacing", 1}, {"Move", 2}}, Owned(kTarget, "ファイル名が変更できません"), true, std::nullopt},
      // The backup stays as a second name of the unchanged target; the
      // failure code tells the front end that nothing was updated.
      {"a refused replacement whose backup name cannot be removed", [&] { return Payload({patch(0)}); }, {},
       {{"MoveReplacing", 1}, {"Delete", 1}}, Owned(kBackup, "ファイル名が変更できません"), true, v1},
      {"no record where the next must begin", [&] { return Payload({patch(0)}) + Bytes{'X', 'X', 'X'}; }, {}, {},
       kDamagedBox, false, v1},
      {"next record's version is refused", [&] { return Payload({patch(0), refused}); }, {}, {},
       Warning("0", Sjis("この差分データは使用できません"), "Error"), false, v1},
      {"next record's target cannot be read",
       [&] { return Payload({patch(0), payload_writer::PatchRecord("TEGAPR18.dll", v1, v2, 0)}); }, {}, {},
       Warning("0", kFolder + "TEGAPR18.dll", "ファイルがオープンできません"), false, v1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    m.InstallProgram(row.payload());
    m.AddFile("Tega18.exe", v1);
    if (row.backup_before) m.AddFile("Tega18.OLD", *row.backup_before);
    // The folder is chosen by the row's name, so a change to that name must be made here too, or
    // the row would run without its folder.
    if (std::string(row.name) == "backup path is a folder") m.fake.files.AddFolder(kBackup);
    for (const auto& [name, nth] : row.failing) {
      m.fake.recorder.FailNth(name, nth);
      if (name == std::string("Delete") || name == std::string("Move") || name == std::string("MoveReplacing")) {
        // FailNth refuses a single call. If the code were one of those that are waited for, the
        // engine would try again, succeed, and the row would not stop.
        m.fake.files.SetForcedErrorCode(kErrorWriteProtect);
      }
    }

    EXPECT_NE(m.Run(), 0);
    auto boxes = m.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), row.box);
    // The expected box must be the last and also the only one, which rules out a success box or a
    // second report of the same failure.
    EXPECT_EQ(m.Count("MessageBox"), 1u);
    // The target holds its previous version, or the new one where the record
    // completed before a later record stopped the run.
    auto target = m.File("Tega18.exe");
    ASSERT_TRUE(target);
    // What may not happen is a mixture of the two versions, or no target at all. That is why the
    // new content goes to UPDATE.TMP and takes the target's name at the end.
    EXPECT_TRUE(*target == v1 || *target == v2);
    EXPECT_EQ(m.File("UPDATE.TMP").has_value(), row.temp_left);
    // In the row where a folder has the backup's name there is no backup file to compare.
    if (!m.fake.files.IsFolder(kBackup)) {
      EXPECT_EQ(m.File("Tega18.OLD"), row.backup_after);
    }
    EXPECT_EQ(LastWindowCall(m), "DestroyWindow");
    EXPECT_EQ(m.fake.files.Mappings(), 0u);
    EXPECT_EQ(m.fake.files.OpenHandles(), 0u);
  }
}

}  // namespace

// Another program that holds a file for a moment is waited for, in pauses
// that keep the window served; one that holds it past the wait, a read-only
// file, a folder and a name that is not there stop the run at the step's
// box at once.
TEST(PatchEngine, AFileHeldByAnotherProgramIsWaitedFor) {
  const Bytes v1 = Content(300, 1), v2 = Content(300, 2);
  auto patch = [&](std::uint8_t flags) { return payload_writer::PatchRecord("Tega18.exe", v1, v2, flags); };
  const int kPast = 1000;  // more tries than the wait makes
  struct Row {
    const char* name;
    Bytes payload;
    std::string held;
    int calls;
    std::uint32_t code;
    bool read_only;
    std::optional<Box> box;  // nullopt: the run completes
    std::size_t pauses;
    std::uint32_t attributes_fail = 0;  // the code the attributes fail with; 0: they do not
    bool folder = false;                // a folder in the target's place
    bool no_links = false;              // as on FAT or the Windows 95 family
  };
  const Row rows[] = {
      {"target held for a moment", Payload({patch(0)}), kTarget, 3, 32, false, std::nullopt, 3},
      {"target held with access denied", Payload({patch(0x02)}), kTarget, 4, 5, false, std::nullopt, 4},
      {"target held past the wait", Payload({patch(0)}), kTarget, kPast, 32, false,
       Owned(kBackup, "ファイル名が変更できません"), 50},
      {"read-only target", Payload({patch(0x02)}), kTarget, 0, 0, true, Owned(kTarget, "ファイル名が変更できません"), 0},
      {"deleted target held for a moment", Payload({payload_writer::DeleteRecord("Tega18.exe")}), kTarget, 5, 33, false,
       std::nullopt, 5},
      {"deleted target held past the wait", Payload({payload_writer::DeleteRecord("Tega18.exe")}), kTarget, kPast, 32,
       false, Owned(kTarget, "ファイルが削除できません"), 50},
      // The deletion's own error decides, not the attributes' asked after it.
      // A name whose attributes are not there to be read holds nothing.
      {"deleted target refused, its attributes not read", Payload({payload_writer::DeleteRecord("Tega18.exe")}),
       kTarget, kPast, 5, false, Owned(kTarget, "ファイルが削除できません"), 0, 2},
      // The same deletion refused where its attributes are refused too, as of
      // a file whose deletion is pending behind a hold: a hold.
      {"deleted target held past the wait, its attributes refused", Payload({payload_writer::DeleteRecord("Tega18.exe")}),
       kTarget, kPast, 5, false, Owned(kTarget, "ファイルが削除できません"), 50, 5},
      {"deleted target a folder", Payload({payload_writer::DeleteRecord("Tega18.exe")}), kTarget, 0, 0, false,
       Owned(kTarget, "ファイルが削除できません"), 0, 0, true},
      {"older backup held for a moment", Payload({patch(0)}), kBackup, 2, 32, false, std::nullopt, 2},
      // Without second names the target moves to its backup name: the hold
      // is the moved file's, whose new name is not there yet.
      {"target moved to its backup held with access denied", Payload({patch(0)}), kTarget, 3, 5, false, std::nullopt,
       3, 0, false, true},
      // A read-only target moves to its backup name too; refused with access
      // denied, it is refused for good.
      {"read-only target moved to its backup refused", Payload({patch(0)}), kTarget, 2, 5, true,
       Owned(kBackup, "ファイル名が変更できません"), 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    m.InstallProgram(row.payload);
    if (row.folder) {
      m.fake.files.AddFolder(kTarget);
    } else {
      m.AddFile("Tega18.exe", v1);
    }
    if (row.held == kBackup) m.AddFile("Tega18.OLD", Content(10, 7));
    if (row.no_links) m.fake.files.DisableHardLinks();
    if (row.read_only) m.fake.files.SetAttributes(kTarget, platform::kAttributeReadOnly);
    if (row.calls) m.fake.files.Hold(row.held, row.calls, row.code);
    if (row.attributes_fail) {
      m.fake.recorder.FailAll("Attributes");
      m.fake.files.SetForcedErrorCode(row.attributes_fail);
    }

    EXPECT_EQ(m.Run(), row.box ? 1 : 0);
    EXPECT_EQ(m.Boxes(), std::vector<Box>{row.box.value_or(kFinishedBox)});
    EXPECT_EQ(m.Count("Sleep"), row.pauses);
    // Each pause is followed by a pump.
    auto calls = m.fake.recorder.Only({"Sleep", "PumpMessages"});
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].name == "Sleep") {
        EXPECT_EQ(calls[i].args, std::vector<std::string>{"100"});
        ASSERT_LT(i + 1, calls.size());
        EXPECT_EQ(calls[i + 1].name, "PumpMessages");
      }
    }
    auto target = m.File("Tega18.exe");
    if (row.folder) {
      EXPECT_TRUE(m.fake.files.IsFolder(kTarget));
    } else if (row.box) {
      EXPECT_EQ(target, std::optional<Bytes>(v1));
    } else if (row.payload == Payload({payload_writer::DeleteRecord("Tega18.exe")})) {
      EXPECT_FALSE(target);
    } else {
      EXPECT_EQ(target, std::optional<Bytes>(v2));
    }
  }
}

// A user who may write in the folder plants a link before the run: nothing
// outside the folder changes, and the run either completes (a new file of
// the name leaves the link harmless) or stops at the record's box.
TEST(PatchEngine, NoLinkPlantedInTheFolderReachesAFileOutsideIt) {
  const std::string outside_folder = "C:\\WINDOWS\\SYSTEM32";
  const std::string outside = outside_folder + "\\config.sys";
  // A time that none of the records sets. It shows a time stamp that went through the link even
  // where the content is unchanged.
  const platform::FileTime outside_time{0x01C0000000000000ull};
  const Bytes v1 = Content(300, 1), v2 = Content(300, 2);
  Record stamp = payload_writer::TimeStampOnlyRecord("Tega18.exe", v1, {2007, 6, 13, 13, 2, 6});
  // The outside folder gets a file of the same name below. If the deletion followed the folder
  // link it would find that file and remove it.
  Record deletion = payload_writer::DeleteRecord("gone.dat");
  deletion.destination_folder = "HELP";
  Record fresh = payload_writer::NewFileRecord("fresh.dat", v2);
  fresh.destination_folder = "HELP";
  struct Row {
    const char* name;
    Record record;
    std::function<void(fake::FakeFiles&)> plant;
    std::optional<Box> stop;  // none: the run completes
  };
  // A planted UPDATE.TMP does no harm, since the temporary file is made new and the link's name is
  // given up. A target with a second name, or a folder that is a link, cannot be replaced that
  // way, so those rows stop with the open box.
  const Row rows[] = {
      {"UPDATE.TMP as a second name of the outside file", payload_writer::PatchRecord("Tega18.exe", v1, v2, 0),
       [&](fake::FakeFiles& files) { files.AddHardLink(kTemp, outside); }, std::nullopt},
      {"UPDATE.TMP as a symbolic link to the outside file", payload_writer::PatchRecord("Tega18.exe", v1, v2, 0),
       [&](fake::FakeFiles& files) { files.AddSymbolicLink(kTemp, outside); }, std::nullopt},
      {"a time stamp's target as a second name of the outside file", stamp,
       [&](fake::FakeFiles& files) { files.AddHardLink(kTarget, outside); },
       Warning("0", kTarget, "ファイルがオープンできません")},
      {"a deletion's folder as a link to the outside folder", deletion,
       [&](fake::FakeFiles& files) { files.AddSymbolicLink(kFolder + "HELP", outside_folder); },
       Warning("0", kFolder + "HELP\\gone.dat", "ファイルがオープンできません")},
      {"a new file's folder as a link to the outside folder", fresh,
       [&](fake::FakeFiles& files) { files.AddSymbolicLink(kFolder + "HELP", outside_folder); },
       Warning("0", kFolder + "HELP\\fresh.dat", "ファイルがオープンできません")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    m.InstallProgram(Payload({row.record}));
    m.AddFile("Tega18.exe", v1);
    m.fake.files.AddFile(outside, v1);  // the source check passes
    m.fake.files.AddFile(outside_folder + "\\gone.dat", Of("kept"));
    m.fake.files.SetLastWrite(outside, outside_time);
    // Planting comes last, so that the link takes the place of the file just added under that name
    // and points at a file that exists.
    row.plant(m.fake.files);

    const int exit_code = m.Run();
    EXPECT_EQ(m.fake.files.Content(outside), v1);
    EXPECT_EQ(m.fake.files.LastWrite(outside), outside_time);
    EXPECT_EQ(m.fake.files.Content(outside_folder + "\\gone.dat"), Of("kept"));
    EXPECT_FALSE(m.fake.files.Exists(outside_folder + "\\fresh.dat"));
    if (row.stop) {
      EXPECT_NE(exit_code, 0);
      EXPECT_EQ(m.Boxes(), std::vector<Box>{*row.stop});
    } else {
      EXPECT_EQ(exit_code, 0);
      EXPECT_EQ(m.Boxes(), std::vector<Box>{kFinishedBox});
      // The finished target must hold the new bytes under its own name; the check above shows that
      // the outside file did not get them.
      EXPECT_EQ(m.File("Tega18.exe"), v2);
    }
    EXPECT_EQ(m.fake.files.OpenHandles(), 0u);
  }
}

// Another user renames a folder a record works in, to put a link to a
// folder outside in its place, at a chosen step of the record: the folders
// from the program's own down to the target's are held, so the rename is
// refused and the record completes inside. Between two records the folder
// is let go; the next record's hold finds the link and stops there.
TEST(PatchEngine, NoFolderARecordWorksInCanBeSwappedForALink) {
  const std::string sub = kFolder + "SUB";
  const std::string outside = "C:\\OUTSIDE";
  const Bytes v1 = Content(300, 1), v2 = Content(300, 2);
  const platform::FileTime outside_time{0x01C0000000000000ull};
  auto in_sub = [](Record record) {
    record.destination_folder = "SUB";
    return record;
  };
  const std::string missing = kFolder + "NONE";
  auto in_missing = [](Record record) {
    record.destination_folder = "NONE";
    return record;
  };
  const Record patch = in_sub(payload_writer::PatchRecord("BIG.BIN", v1, v2, 0));
  const Record fresh = in_sub(payload_writer::NewFileRecord("NEW.BIN", v2));
  const Record deletion = in_sub(payload_writer::DeleteRecord("BIG.BIN"));
  const Record stamp = in_sub(payload_writer::TimeStampOnlyRecord("BIG.BIN", v1, {2007, 6, 13, 13, 2, 6}));
  struct Row {
    const char* name;
    std::vector<Record> records;
    const char* call;  // the racer acts as its nth call begins
    std::size_t nth;
    std::string folder;  // what the racer renames
    std::uint32_t race_result;  // 32: refused while held; 0: moved, the link planted
  };
  const Row rows[] = {
      {"a patch, as its new file is made", {patch}, "CreateNew", 1, sub, 32},
      {"a patch, as its backup is made", {patch}, "Link", 1, sub, 32},
      {"a patch, as its new file takes the name", {patch}, "MoveReplacing", 1, sub, 32},
      {"a patch, the program's own folder", {patch}, "CreateNew", 1, kFolder.substr(0, kFolder.size() - 1), 32},
      {"a new file, as it is made", {fresh}, "CreateNew", 1, sub, 32},
      {"a new file, as it takes its name", {fresh}, "Move", 1, sub, 32},
      {"a deletion", {deletion}, "Delete", 1, sub, 32},
      {"a time stamp, as the target is opened", {stamp}, "OpenForWritingInPlace", 1, sub, 32},
      {"a time stamp, as it is set", {stamp}, "SetLastWriteTime", 1, sub, 32},
      // The second record holds the program's folder no more, then SUB.
      {"between two records", {fresh, patch}, "HoldFolder", 3, sub, 0},
      // A folder that is not there holds nothing, and the link made in its
      // place is not worked through.
      {"a new file in a missing folder", {in_missing(fresh)}, "Find", 1, missing, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    Bytes payload;
    for (const auto& record : row.records) {
      const Bytes encoded = payload_writer::EncodeRecord(record);
      payload.insert(payload.end(), encoded.begin(), encoded.end());
    }
    m.InstallProgram(payload);
    m.AddFile("SUB\\BIG.BIN", v1);
    m.fake.files.AddFile(outside + "\\BIG.BIN", v1);  // the source check would pass
    m.fake.files.SetLastWrite(outside + "\\BIG.BIN", outside_time);
    m.fake.files.RaceAt(row.call, row.nth, row.folder, outside);

    const int exit_code = m.Run();
    EXPECT_EQ(m.fake.files.RaceResult(), row.race_result);
    EXPECT_EQ(m.fake.files.Content(outside + "\\BIG.BIN"), v1);
    EXPECT_EQ(m.fake.files.LastWrite(outside + "\\BIG.BIN"), outside_time);
    for (const char* name : {"NEW.BIN", "BIG.OLD", "UPDATE.TMP"}) {
      EXPECT_FALSE(m.fake.files.Exists(outside + "\\" + name)) << name;
    }
    if (row.race_result == 0) {
      EXPECT_NE(exit_code, 0);
      EXPECT_EQ(m.Boxes().size(), 1u);
      EXPECT_EQ(m.Count("CreateNew") + m.Count("Delete") + m.Count("OpenForWritingInPlace"),
                row.records.size() - 1)
          << "only the records before the swap write";
    } else {
      EXPECT_EQ(exit_code, 0);
      EXPECT_EQ(m.Boxes(), std::vector<Box>{kFinishedBox});
    }
    EXPECT_EQ(m.fake.files.OpenHandles(), 0u);
  }
}

// A folder another program holds (a scanner, an indexer) is waited for as a
// held file is; one held past the wait stops the record before anything is
// written; a missing folder holds nothing, and the record's steps meet it as
// before (a deletion there has nothing to do).
TEST(PatchEngine, AHeldFolderIsWaitedForAndAMissingOneHoldsNothing) {
  const Bytes v1 = Content(300, 1), v2 = Content(300, 2);
  Record patch = payload_writer::PatchRecord("BIG.BIN", v1, v2, 0);
  patch.destination_folder = "SUB";
  Record deletion = payload_writer::DeleteRecord("GONE.BIN");
  deletion.destination_folder = "NONE\\DEEPER";
  Record missing_patch = patch;
  missing_patch.destination_folder = "NONE";
  struct Row {
    const char* name;
    Record record;
    int held_calls;
    bool completes;
  };
  const Row rows[] = {
      {"held a while", patch, 3, true},
      {"held past the wait", patch, 1000, false},
      {"a deletion in a missing folder", deletion, 0, true},
      {"a patch in a missing folder", missing_patch, 0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    m.InstallProgram(Payload({row.record}));
    m.AddFile("SUB\\BIG.BIN", v1);
    m.fake.files.Hold(kFolder + "SUB", row.held_calls);
    const int exit_code = m.Run();
    if (row.completes) {
      EXPECT_EQ(exit_code, 0);
      EXPECT_EQ(m.Boxes(), std::vector<Box>{kFinishedBox});
    } else {
      EXPECT_NE(exit_code, 0);
      const std::string target = kFolder + row.record.destination_folder + "\\BIG.BIN";
      EXPECT_EQ(m.Boxes(), std::vector<Box>{Warning("0", target, "ファイルがオープンできません")});
      EXPECT_EQ(m.File("SUB\\BIG.BIN"), v1);
      EXPECT_EQ(m.Count("CreateNew"), 0u);
    }
    EXPECT_EQ(m.Count("Sleep"), static_cast<std::size_t>(std::min(row.held_calls, 50)));
    EXPECT_EQ(m.fake.files.OpenHandles(), 0u);
  }
}

namespace {

// Payloads larger than a view of the program's own file. The program maps
// its file in views that begin at allocation boundaries and stop where the
// payload does, never the whole file, and reads headers, commands and the
// record magic across the views' ends as from one file.
struct View {
  // 64 bits, as they are offsets in a file and are read back from the recorder's text.
  std::uint64_t offset, size;
};
// The program's own views: the first file mapped is the program's, and its
// handle stays open for the run.
std::vector<View> ProgramViews(const Machine& m) {
  const auto maps = m.fake.recorder.Only({"MapForReading"});
  std::vector<View> views;
  for (const auto& call : maps) {
    // The first argument is the handle, the next two the offset and the size. Views of the target
    // and of the temporary file have other handles and are left out. With no mapping recorded the
    // loop does not run, so front() is not used on an empty list.
    if (call.args[0] == maps.front().args[0]) views.push_back({std::stoull(call.args[1]), std::stoull(call.args[2])});
  }
  return views;
}

// Two files larger than a view, then a patch and a deletion whose headers
// lie far beyond the first view.
struct BigPayload {
  // The records are built from the members above them, and members are set up in the order they
  // are declared, so these contents must stay before records. A later change to big or large does
  // not reach the records; a test that wants a wrong record changes the record itself.
  Bytes big = Content(patch::kProgramViewSize * 2 + 12345, 3);
  Bytes large = Content(patch::kProgramViewSize + 777, 4);
  Bytes v1 = Content(300, 1), v2 = Content(320, 2);
  std::vector<Record> records{payload_writer::NewFileRecord("big.dat", big),
                              payload_writer::NewFileRecord("large.dat", large),
                              payload_writer::PatchRecord("Tega18.exe", v1, v2, 0),
                              payload_writer::DeleteRecord("old.dat")};

  Bytes File(bool signable = false) const {
    Bytes payload;
    for (const auto& record : records) payload = payload + payload_writer::EncodeRecord(record);
    Bytes file;
    if (signable) {
      payload_writer::Assemble(testing_support::PeStandIn(patch::pe::kPe32Magic, 21000), payload, file,
                               payload_writer::Layout::kSignable);
    } else {
      payload_writer::Assemble(Of("MZ stand-in image"), payload, file);
    }
    return file;
  }
  // The file goes in as it is, with the payload already joined to the image, so a test can cut it
  // or sign it first. The two other files are what the patch and the deletion work on.
  void Install(Machine& m, const Bytes& file) const {
    m.fake.files.AddFile(kProgram, file);
    m.AddFile("Tega18.exe", v1);
    m.AddFile("old.dat", Of("o"));
  }
};

TEST(PatchViews, APayloadLargerThanAViewIsReadInViewsFromAllocationBoundaries) {
  const BigPayload payload;
  for (bool signed_file : {false, true}) {
    SCOPED_TRACE(signed_file ? "signed" : "unsigned");
    Bytes file = payload.File(signed_file);
    // Taken before the certificate table is added, so it marks the end of the payload and not that
    // of the signed file.
    const std::size_t payload_end = file.size();
    if (signed_file) testing_support::AppendCertificateTable(file);
    Machine m;
    payload.Install(m, file);

    EXPECT_EQ(m.Run(), 0);
    EXPECT_EQ(m.Boxes(), std::vector<Box>{kFinishedBox});
    EXPECT_EQ(m.File("big.dat"), payload.big);
    EXPECT_EQ(m.File("large.dat"), payload.large);
    EXPECT_EQ(m.File("Tega18.exe"), payload.v2);
    EXPECT_FALSE(m.File("old.dat"));
    EXPECT_EQ(m.fake.files.Mappings(), 0u);
    EXPECT_EQ(m.fake.files.OpenHandles(), 0u);

    const std::vector<View> views = ProgramViews(m);
    ASSERT_GE(views.size(), 4u);
    // The end of what the views have covered so far. A view must begin at or before it, so a gap
    // fails at once, while views may overlap. With 100 bytes covered, a view at 64 is fine and one
    // at 128 is not. At the end it must equal the payload's end.
    std::uint64_t covered = 0;
    for (const View& view : views) {
      EXPECT_EQ(view.offset % platform::kMapGranularity, 0u) << view.offset;
      // A view must start on a multiple of the granularity, so its start is moved back to the
      // boundary before the wanted byte. The part in front of that byte may add up to one
      // granularity to the size.
      EXPECT_LE(view.size, patch::kProgramViewSize + platform::kMapGranularity) << view.offset;
      EXPECT_LE(view.offset + view.size, payload_end) << "no view reaches into the signature";
      EXPECT_LE(view.offset, covered) << "the views leave nothing of the payload out";
      covered = std::max(covered, view.offset + view.size);
    }
    EXPECT_EQ(covered, payload_end);
  }
}

// A stream that the file cuts short, or whose new length says more than its
// commands give, is damage wherever the views end; one whose new length says
// less ends early and fails its result check. Nothing of the record takes
// the target's name.
TEST(PatchViews, TruncatedAndLyingStreamsAreDamageAcrossViews) {
  const BigPayload good;
  const Bytes file = good.File();
  // The offset just behind the first record, from which the cuts in the rows are measured
  // backwards.
  const std::size_t big_end = payload_writer::kFirstRecordOffset + payload_writer::EncodeRecord(good.records[0]).size();
  // Returns a function that builds a fresh payload, changes it and encodes it when its row runs.
  // The rows cannot disturb one another, and the good payload stays as it is.
  auto lying = [](std::function<void(BigPayload&)> change) {
    return [change] {
      BigPayload payload;
      change(payload);
      return payload.File();
    };
  };
  struct Row {
    const char* name;
    std::function<Bytes()> file;
    const char* damaged;  // the file that is not made
    std::optional<Box> box = std::nullopt;  // nullopt: the damage box
  };
  const Row rows[] = {
      {"cut inside the first file, past the first view",
       [&] { return Bytes(file.begin(), file.begin() + patch::kProgramViewSize + 1000); }, "big.dat"},
      {"cut inside the first file, in its last view", [&] { return Bytes(file.begin(), file.begin() + big_end - 5); },
       "big.dat"},
      {"cut in the middle of a command", [&] { return Bytes(file.begin(), file.begin() + big_end - 32770); },
       "big.dat"},
      {"a new length past what the last stream gives", lying([](BigPayload& p) {
         // The other records are dropped so that nothing follows the stream. Otherwise the missing
         // byte would be looked for in the next record, whose bytes would be read as a command.
         p.records.resize(1);
         p.records[0].new_length += 1;
       }),
       "big.dat"},
      {"a new length short of what the stream gives",
       lying([](BigPayload& p) { p.records[1].new_length -= 40000; }), "large.dat",
       Owned(kFolder + "large.dat", "CRCが一致しません")},
      {"a literal that runs past the payload's end", lying([](BigPayload& p) {
         p.records.resize(2);
         // The command announces 0x7FFF = 32,767 bytes and three follow. The new length is raised
         // by the same number, so the record itself asks for these bytes and the end of the
         // payload is what stops them.
         p.records[1].stream.insert(p.records[1].stream.end(), {0xFF, 0x7F, 1, 2, 3});
         p.records[1].new_length += 0x7FFF;
       }),
       "large.dat"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    good.Install(m, row.file());
    EXPECT_EQ(m.Run(), 1);
    EXPECT_EQ(m.Boxes(), std::vector<Box>{row.box.value_or(kDamagedBox)});
    EXPECT_FALSE(m.File(row.damaged));
    // The patch of this target stands behind the damaged record, so it must not have been reached.
    EXPECT_EQ(m.File("Tega18.exe"), good.v1);
    EXPECT_EQ(m.fake.files.Mappings(), 0u);
    EXPECT_EQ(m.fake.files.OpenHandles(), 0u);
    for (const View& view : ProgramViews(m)) EXPECT_LE(view.size, patch::kProgramViewSize + platform::kMapGranularity);
  }
}

// A view of the program's file that cannot be mapped in the middle of a
// record stops the run with the read box for the program's file; the
// record's temporary file is closed and nothing takes the target's name.
TEST(PatchViews, AViewThatCannotBeMappedStopsTheRun) {
  const BigPayload payload;
  Machine m;
  payload.Install(m, payload.File());
  m.fake.recorder.FailNth("MapForReading", 2);  // the first view after the start

  EXPECT_EQ(m.Run(), 1);
  // The box names the program's file, as that is the one that could not be read, and not the
  // target or UPDATE.TMP of the record under way.
  EXPECT_EQ(m.Boxes(), std::vector<Box>({Warning("0", kProgram, "ファイルが読めません")}));
  EXPECT_FALSE(m.File("big.dat"));
  EXPECT_EQ(m.fake.files.Mappings(), 0u);
  EXPECT_EQ(m.fake.files.OpenHandles(), 0u);
}

}  // namespace
