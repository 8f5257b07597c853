// The record list: what a well-formed list gives, chains included, and the
// error (with its line) for each way a list can be wrong.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/patch_maker/record_list.h"

namespace patch_maker {
namespace {

TEST(MakerRecordList, ReadsDefaultsKindsAndChains) {
  const RecordList list = ParseRecordList(
      "\xEF\xBB\xBF# comment\n"
      "description = アップデート\n"
      "version = 1.4\n"
      "flags = optional\n"
      "\n"
      "[patch]\n"
      "target = Tega18.exe\n"
      "old = v1/Tega18.exe\n"
      "new = v2/Tega18.exe\n"
      "time = 2007-06-13 13:02:06\n"
      "[patch]\n"
      "  target = TEGA18.EXE  \r\n"
      "new = v3/Tega18.exe\n"
      "flags = none\n"
      "[time-stamp]\n"
      "target = Tega18.exe\n"
      "time = 2008-02-29 00:00:00\n"
      "[new-file]\n"
      "target = read me.txt\n"
      "folder = HELP\n"
      "new = readme.txt\n"
      "description = \"  spaced  \"\n"
      "[delete]\n"
      "target = old.dll\n"
      "[show-document]\n"
      "target = read me.txt\n"
      "folder = HELP\n");
  // A refused list has no records, so the error and the count are checked with ASSERT before r is
  // indexed.
  ASSERT_EQ(list.error, "");
  ASSERT_EQ(list.records.size(), 6u);
  const auto& r = list.records;
  EXPECT_EQ(r[0].line, 6);
  EXPECT_EQ(r[0].kind, RecordKind::kPatch);
  EXPECT_EQ(r[0].description, "アップデート");
  // The flags line above the first heading is the default for a patch record without its own:
  // optional gives 0x01 here, while flags = none in the second record gives 0x00.
  EXPECT_EQ(r[0].flags, 0x01);
  ASSERT_TRUE(r[0].time);
  EXPECT_EQ(r[0].time->year, 2007);
  EXPECT_EQ(r[0].time->second, 6);
  // The chain: without `old`, a record takes what the one before left, for
  // the same target in any case of letters.
  EXPECT_EQ(r[1].old_file, "v2/Tega18.exe");
  EXPECT_EQ(r[1].flags, 0x00);
  EXPECT_FALSE(r[1].time) << "defaults to the new file's time";
  EXPECT_EQ(r[2].kind, RecordKind::kTimeStampOnly);
  // A time-stamp record reads the chain too. The second patch left v3/Tega18.exe, although it
  // wrote the target in capitals, with spaces around it and a carriage return behind.
  EXPECT_EQ(r[2].old_file, "v3/Tega18.exe");
  EXPECT_EQ(r[3].folder, "HELP");
  // Quotes keep the outer spaces that are trimmed from a plain value.
  EXPECT_EQ(r[3].description, "  spaced  ");
  EXPECT_EQ(r[3].flags, 0x00) << "a new-file record takes no default flags";
  EXPECT_EQ(r[4].kind, RecordKind::kDelete);
  EXPECT_EQ(r[5].kind, RecordKind::kShowDocument);
  // Version 1.4 from the head of the list reaches the last record as 1 * 100 + 4 = 104.
  EXPECT_EQ(r[5].major * 100 + r[5].minor, 104);
}

TEST(MakerRecordList, RefusesBadListsWithTheirLine) {
  const std::string patch = "[patch]\ntarget = a.exe\nold = a1\nnew = a2\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "holds no record"},
      {"# only a comment\n", "holds no record"},
      {"target = a.exe\n", "line 1: \"target\" belongs to a record"},
      {"[patch]\ntarget a.exe\n", "line 2: expected key = value"},
      {"[patch\n", "line 1: a heading must end with ]"},
      {"[copy]\n", "line 1: unknown record kind [copy]"},
      {patch + "colour = red\n", "line 5: unknown key \"colour\""},
      {patch + "new = a3\n", "line 5: \"new\" is given twice"},
      {"[patch]\nold = a1\nnew = a2\n", "line 1: the record has no target"},
      {"[patch]\ntarget = a.exe\nold = a1\n", "line 1: the record has no new file"},
      {"[patch]\ntarget = a.exe\nnew = a2\n", "line 1: the record has no old file"},
      {patch + "[delete]\ntarget = a.exe\n[patch]\ntarget = a.exe\nnew = a3\n", "line 7: the record has no old file"},
      {"[delete]\ntarget = a.exe\nold = a1\n", "line 3: a delete record takes no \"old\""},
      {"[new-file]\ntarget = a.exe\nnew = a1\nflags = optional\n", "line 4: a new-file record takes no \"flags\""},
      {"[show-document]\ntarget = a.txt\n" + patch, "line 3: no record may follow a show-document record"},
      // Flags.
      {patch + "flags = optinal\n", "line 5: flags: unknown flag \"optinal\""},
      {patch + "flags = \n", "line 5: flags: empty"},
      {patch + "flags = 0x20\n", "line 5: flags: only optional (0x01) and no-backup (0x02)"},
      {patch + "flags = 0x1FF\n", "line 5: flags: \"0x1FF\" is not a byte"},
      {"[time-stamp]\ntarget = a.exe\nold = a1\ntime = 2007-01-01 00:00:00\nflags = no-backup\n",
       "line 5: flags: no-backup has no effect"},
      // Times.
      {patch + "time = yesterday\n", "line 5: time: \"yesterday\" is neither new nor"},
      {patch + "time = 2007-02-29 00:00:00\n", "line 5: time: \"2007-02-29 00:00:00\" is not a valid date"},
      {patch + "time = 2007-12-31 24:00:00\n", "is not a valid date"},
      {"[time-stamp]\ntarget = a.exe\nold = a1\n", "line 1: a time-stamp record needs a time"},
      // Versions and folders.
      {patch + "version = 1.5\n", "line 5: version: format version 105 is above 104"},
      {patch + "version = 0.104\n" + "[delete]\ntarget = b\nversion = 1\n", "line 8: version: \"1\" is not major.minor"},
      {patch + "version = 1.0\nfolder = HELP\n", "line 1: a folder needs format version 1.1 or higher"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    const RecordList list = ParseRecordList(text);
    EXPECT_NE(list.error.find(error), std::string::npos) << list.error;
    // One bad line empties the whole list, also where complete records stood before it, so a
    // caller cannot take half a list for a good one.
    EXPECT_TRUE(list.records.empty());
  }
}

}  // namespace
}  // namespace patch_maker
