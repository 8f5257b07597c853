// The record list: what a well-formed list gives, chains included, and the
// error (with its line) for each way a list can be wrong.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/patch_maker/record_list.h"

namespace patch_maker {
namespace {

// Feeds lists written as string literals to ParseRecordList and checks what comes back: records
// for a good list, an error text and no records for a bad one. The first test takes one list
// through defaults, chains and quoting, the second walks a table of bad lists, and the last
// follows default flags into records of each kind. Lines count from 1 and include comments and
// blanks, so a line added to a literal shifts the numbers expected below it.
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
  // Both checks are ASSERTs because the code below indexes r[0] to r[5]; a refused list would
  // leave nothing there to index.
  ASSERT_EQ(list.error, "");
  ASSERT_EQ(list.records.size(), 6u);
  const auto& r = list.records;
  // The heading's line stands for the record: a comment, three defaults and a blank line come
  // before the first [patch].
  EXPECT_EQ(r[0].line, 6);
  EXPECT_EQ(r[0].kind, RecordKind::kPatch);
  EXPECT_EQ(r[0].description, "アップデート");
  // This record has no flags key of its own, so the list's "flags = optional" reaches it as 0x01.
  EXPECT_EQ(r[0].flags, 0x01);
  ASSERT_TRUE(r[0].time);
  EXPECT_EQ(r[0].time->year, 2007);
  EXPECT_EQ(r[0].time->second, 6);
  // The chain: without `old`, a record takes what the one before left, for
  // the same target in any case of letters.
  EXPECT_EQ(r[1].old_file, "v2/Tega18.exe");
  // "flags = none" is a value, not a missing key: it overrides the default optional instead of
  // letting it through.
  EXPECT_EQ(r[1].flags, 0x00);
  EXPECT_FALSE(r[1].time) << "defaults to the new file's time";
  EXPECT_EQ(r[2].kind, RecordKind::kTimeStampOnly);
  // The chain crosses kinds: a time-stamp record also starts from the new file of the patch before
  // it.
  EXPECT_EQ(r[2].old_file, "v3/Tega18.exe");
  EXPECT_EQ(r[3].folder, "HELP");
  // Quotes keep the outer spaces, which are otherwise trimmed along with a carriage return, as the
  // second record's target line needs for its chain to match.
  EXPECT_EQ(r[3].description, "  spaced  ");
  EXPECT_EQ(r[3].flags, 0x00) << "a new-file record takes no default flags";
  EXPECT_EQ(r[4].kind, RecordKind::kDelete);
  EXPECT_EQ(r[5].kind, RecordKind::kShowDocument);
  // The version given once at the top, 1.4, holds down to the last record: 1 * 100 + 4 = 104.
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
    // A substring is enough, so an entry may leave out the line or the end of the message.
    EXPECT_NE(list.error.find(error), std::string::npos) << list.error;
    // An error leaves no records, not even the good ones read before it, so half a list cannot be
    // built by mistake.
    EXPECT_TRUE(list.records.empty());
  }
}

// Default flags reach each record as far as they mean something to its kind;
// one warning names the records that could not take them, so none is lost
// unseen. A record's own flags that mean nothing to it refuse the list.
TEST(MakerRecordList, DefaultFlagsApplyWhereTheyMeanSomethingAndNameTheRest) {
  // The line numbers noted here allow for the one line of defaults that each row puts in front.
  const std::string records =
      "[patch]\ntarget = a.exe\nold = a1\nnew = a2\n"            // line 2
      "[time-stamp]\ntarget = a.exe\ntime = 2007-01-01 00:00:00\n"  // line 6
      "[new-file]\ntarget = b.dll\nnew = b2\n"                     // line 9
      "[delete]\ntarget = c.dll\n"                                  // line 12
      "[show-document]\ntarget = read.txt\n";                       // line 14
  struct Row {
    const char* defaults;
    std::vector<std::uint8_t> flags;  // of the five records, kind bits aside
    const char* warning;              // empty: none
  };
  // Optional is 0x01 and no-backup 0x02, so the patch takes both as 0x03 while the time-stamp
  // record keeps only 0x01. With optional alone the time-stamp record drops nothing, so the
  // warning no longer names it.
  const std::vector<Row> rows = {
      {"flags = optional, no-backup\n", {0x03, 0x01, 0, 0, 0},
       "line 1: the default flags mean nothing to the records of line 6 (time-stamp: no-backup), line 9 (new-file: "
       "optional, no-backup), line 12 (delete: optional, no-backup), line 14 (show-document: optional, no-backup), "
       "which are made without them; a time-stamp record replaces no file, so it keeps no backup; a new-file record "
       "passes over a file that is there and replaces none; a delete record passes over a missing file and keeps no "
       "backup; a show-document record only ends the run"},
      {"flags = optional\n", {0x01, 0x01, 0, 0, 0},
       "line 1: the default flags mean nothing to the records of line 9 (new-file: optional), line 12 (delete: "
       "optional), line 14 (show-document: optional)"},
      {"flags = none\n", {0, 0, 0, 0, 0}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.defaults);
    const RecordList list = ParseRecordList(std::string(row.defaults) + records);
    ASSERT_EQ(list.error, "");
    // Stops here on a different count, since the loop below indexes the records by the row's
    // flags.
    ASSERT_EQ(list.records.size(), row.flags.size());
    for (std::size_t i = 0; i < row.flags.size(); ++i) EXPECT_EQ(list.records[i].flags, row.flags[i]) << "record " << i;
    if (*row.warning == 0) {
      EXPECT_TRUE(list.warnings.empty());
    } else {
      // Up to four records drop flags, yet they share a single warning.
      ASSERT_EQ(list.warnings.size(), 1u);
      // Only the beginning is compared; the second row stops before the explanations that follow
      // the list of records.
      EXPECT_TRUE(list.warnings[0].starts_with(row.warning)) << list.warnings[0];
    }
  }
  // The record's own flags take the place of the defaults'.
  const RecordList own = ParseRecordList("flags = no-backup\n[time-stamp]\ntarget = a\nold = a1\n"
                                         "time = 2007-01-01 00:00:00\nflags = optional\n");
  ASSERT_EQ(own.error, "");
  // Replaced, not combined: no-backup (0x02) with optional (0x01) would give 0x03. The default
  // never reaches the record, so there is nothing to warn about either.
  EXPECT_EQ(own.records[0].flags, 0x01);
  EXPECT_TRUE(own.warnings.empty());
  // A misspelt default is refused at its own line, even though the only record is a deletion,
  // which takes no flags.
  EXPECT_NE(ParseRecordList("flags = optinal\n[delete]\ntarget = c\n").error.find("line 1: flags: unknown flag"),
            std::string::npos);
}

}  // namespace
}  // namespace patch_maker
