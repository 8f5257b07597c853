// The recording fake is what every other unit test stands on: its failure
// switches must hit exactly the calls they name. What its files share with
// the Windows ones is checked in platform_files_contract_test.cc; here only
// what the fake alone does, such as names without regard to case.
#include <gtest/gtest.h>

#include "tests/fake/fake_platform.h"
#include "tests/support/sjis.h"

namespace {

using testing_support::Sjis;

TEST(FakeFiles, NamesCompareWithoutCaseButTrailBytesStayApart) {
  fake::FakePatchPlatform p;
  p.files.AddFile("C:\\ZUZAROD\\TEGA18\\Tega18.OLD", "x");
  EXPECT_TRUE(p.files.Exists("c:\\zuzarod\\tega18\\TEGA18.old"));
  // ソ is 0x83 0x5C, マ is 0x83 0x7D: a folder ending in ソ is not a separator.
  p.files.AddFolder("C:\\" + Sjis("ソ"));
  EXPECT_TRUE(p.files.IsFolder("C:\\" + Sjis("ソ") + "\\"));
  EXPECT_FALSE(p.files.Exists("C:\\" + Sjis("マ")));
}

// What Windows does and the Linux files cannot show: read-only files, hard
// links that share sharing, and volumes without hard links.
TEST(FakeFiles, ReadOnlyFilesAndHardLinks) {
  fake::FakePatchPlatform p;
  const std::string a = "C:\\A\\a.txt", b = "C:\\A\\b.txt", c = "C:\\A\\c.txt";
  p.files.AddFile(a, "a");
  p.files.AddFile(c, "c");
  p.files.SetAttributes(a, platform::kAttributeReadOnly);
  EXPECT_FALSE(p.files.Delete(a));
  EXPECT_EQ(p.files.LastError(), 5u);
  EXPECT_FALSE(p.files.MoveReplacing(c, a));
  EXPECT_EQ(p.files.LastError(), 5u);
  EXPECT_TRUE(p.files.Link(a, b)) << "a read-only file takes a second name";
  EXPECT_FALSE(p.files.Delete(b)) << "and that name is read-only too";
  EXPECT_TRUE(p.files.Move(b, "C:\\A\\moved.txt")) << "a read-only file can be renamed";

  p.files.SetAttributes(a, 0x80);
  auto held = p.files.OpenForReading(a);
  ASSERT_TRUE(held);
  EXPECT_FALSE(p.files.Delete("C:\\A\\moved.txt")) << "sharing holds for every name of the file";
  EXPECT_EQ(p.files.LastError(), 32u);
  p.files.Close(*held);

  p.files.DisableHardLinks();
  EXPECT_FALSE(p.files.Link(c, b));
  EXPECT_EQ(p.files.LastError(), 1u);
  EXPECT_FALSE(p.files.Exists(b));
}

TEST(Recorder, FailsTheNamedTheNthAndTheNumberedCall) {
  fake::FakePatchPlatform p;
  p.files.AddFile("C:\\A\\x", "abc");
  p.recorder.FailNth("Find", 2);
  EXPECT_TRUE(p.files.Find("C:\\A\\x"));
  EXPECT_FALSE(p.files.Find("C:\\A\\x"));
  EXPECT_TRUE(p.files.Find("C:\\A\\x"));

  p.recorder.Heal();
  p.recorder.FailCallNumber(p.recorder.failable_calls() + 2);
  EXPECT_TRUE(p.files.Attributes("C:\\A\\x"));
  EXPECT_FALSE(p.files.Find("C:\\A\\x"));
  EXPECT_TRUE(p.files.Find("C:\\A\\x"));

  p.recorder.Heal();
  p.recorder.FailAll("Delete");
  EXPECT_FALSE(p.files.Delete("C:\\A\\x"));
  EXPECT_TRUE(p.files.Exists("C:\\A\\x"));
  EXPECT_TRUE(p.recorder.calls().back().failed);
}

TEST(FakeClock, ConvertsLocalTimeByTheOffset) {
  fake::FakePatchPlatform p;
  p.clock.SetUtcOffsetMinutes(540);
  auto utc = p.clock.LocalToUtc({2007, 10, 0, 24, 14, 48, 26, 0});
  ASSERT_TRUE(utc);
  EXPECT_EQ(*utc, *fake::FakeClock::ToFileTime({2007, 10, 0, 24, 5, 48, 26, 0}));
  EXPECT_FALSE(p.clock.LocalToUtc({2007, 2, 0, 30, 0, 0, 0, 0}));
}

TEST(FakePatchUi, RecordsEveryTextInOrder) {
  fake::FakePatchPlatform p;
  auto window = p.ui.CreateProgressWindow();
  p.ui.SetItemText(window, 901, "0%");
  p.ui.MessageBox(window, Sjis("正常終了"), Sjis("ファイルアップデート"), platform::kBoxPlain);
  auto boxes = p.recorder.Only({"MessageBox"});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].args, (std::vector<std::string>{"1", "\x90\xb3\x8f\xed\x8f\x49\x97\xb9", Sjis("ファイルアップデート"), "0"}));
}

}  // namespace
