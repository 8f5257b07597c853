// What the maker says about a list: chains on which the patch program's
// engine stops, from any version an install may hold, are refused, a pair that looks unrelated is
// warned about.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/maker_memory_files.h"
#include "tools/patch_maker/payload_maker.h"
#include "tools/sample_product/random.h"
#include "tools/sample_product/sample_product.h"

namespace patch_maker {
namespace {

// Builds small record lists as text, runs them through ParseRecordList and MakePayload over files
// held in memory, and checks the error, warnings, payload and report that come back. Link writes
// one patch record and the tests join such records into chains; MakeList parses and makes a list
// over the fixed set from Versions, while tests needing further files add them to that set and
// call MakePayload themselves. The MakerChains tests cover lists that are refused and a pair that
// draws a warning; the MakerResume tests cover lists that are made but warn about a second run
// after a stop. The expected texts quote line numbers of the list, so they hold only while Link
// writes five lines per record.
Bytes Random(std::size_t size, std::uint64_t seed) {
  // The seed alone fixes the bytes, so a file is the same in each run, and different seeds stand
  // for files with nothing in common.
  sample_product::Random random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = random.Byte();
  return bytes;
}

// Four versions of one file, each an edit of the one before, and two of
// another edition of it.
MemorySourceFiles Versions() {
  // Built afresh on each call, so files a test adds to its copy do not reach another test.
  MemorySourceFiles files;
  Bytes version = Random(3000, 1);
  for (const char* name : {"a1", "a2", "a3", "a4"}) {
    files.files[name] = version;
    // The edit comes after the store, so a1 is the untouched 3000 bytes and each later name holds
    // one edit more than the name before it.
    version[version.size() / 2] ^= 0x5A;
    // The added byte makes the lengths 3000, 3001, 3002 and 3003, so no two versions are equal
    // whatever the flipped bytes come to.
    version.push_back(0x11);
  }
  files.files["b1"] = Random(3000, 2);
  files.files["b2"] = files.files["b1"];
  // b2 keeps b1's length and differs in byte 10 alone, so the two are told apart by content, not
  // by size.
  files.files["b2"][10] ^= 1;
  return files;
}

// The list made over Versions().
MadePayload MakeList(const std::string& text) {
  MemorySourceFiles files = Versions();
  const RecordList list = ParseRecordList(text);
  // A list that does not parse fails the test here, so a slip in a case's own text is not mistaken
  // for a refusal by MakePayload.
  EXPECT_EQ(list.error, "");
  return MakePayload(list, files);
}

// One record of five lines; its heading is the first.
std::string Link(const std::string& old_file, const std::string& new_file, const std::string& flags,
                 const std::string& target = "App.exe") {
  // Without an old file a "#" line takes the place of "old =", so the record keeps its five lines
  // and joined records start at 1, 6, 11 and 16. Such a record takes the new file of the link
  // before it as its old file.
  return "[patch]\ntarget = " + target + "\n" + (old_file.empty() ? "#\n" : "old = " + old_file + "\n") +
         "new = " + new_file + "\nflags = " + flags + "\n";
}

TEST(MakerChains, RefusesLinksThatCannotFollowEachOther) {
  struct Case {
    const char* name;
    std::string list;
    std::string error;  // empty: made
  };
  const std::vector<Case> cases = {
      // Chains the patch program walks to the end from every starting point.
      {"one chain, each old file the one before", Link("a1", "a2", "optional") + Link("", "a3", "optional") +
                                                     Link("", "a4", "none"), ""},
      {"the same with every old file named", Link("a1", "a2", "optional") + Link("a2", "a3", "optional") +
                                                Link("a3", "a4", "none"), ""},
      {"every version straight to the last, all optional",
       Link("a1", "a4", "optional") + Link("a2", "a4", "optional") + Link("a3", "a4", "optional"), ""},
      {"two editions side by side", Link("a1", "a2", "optional") + Link("b1", "b2", "optional"), ""},
      {"a delete ends the chain", Link("a1", "a2", "none") + "[delete]\ntarget = App.exe\n" + Link("b1", "b2", "none"), ""},
      {"another folder is another chain", Link("a1", "a2", "none") + Link("b1", "b2", "none") + "folder = Sub\n", ""},

      // Starting points that would stop the run, or never reach their link.
      {"every version straight to the last, the last link required",
       Link("a1", "a4", "optional") + Link("a2", "a4", "optional") + Link("a3", "a4", "none"),
       "line 11 (App.exe): the links of this chain cannot follow each other: an install holding a1 (the old file of "
       "line 1) gets here holding a4, and the patch program stops here with the box \"CRCが一致しません\""},
      {"an old file that no link leaves",
       Link("a1", "a2", "optional") + Link("", "a3", "optional") + Link("a2", "a4", "none"),
       "line 11 (App.exe): the links of this chain cannot follow each other: an install holding a1 (the old file of "
       "line 1) gets here holding a3, and the patch program stops here with the box \"CRCが一致しません\""},
      {"the same link optional: it is never used",
       Link("a1", "a2", "optional") + Link("", "a3", "optional") + Link("a2", "a4", "optional"),
       "line 11 (App.exe): the links of this chain cannot follow each other: an install holding its old file a2 never "
       "gets here with it: line 6 has made it a3 before"},
      {"links in the wrong order", Link("a2", "a3", "optional") + Link("a1", "a2", "optional") + Link("", "a4", "none"),
       "line 11 (App.exe): the links of this chain cannot follow each other: an install holding a2 (the old file of "
       "line 1) gets here holding a3"},
      {"a required link before a starting point", Link("a1", "a2", "none") + Link("b1", "b2", "optional"),
       "line 1 (App.exe): the links of this chain cannot follow each other: an install holding b1 (the old file of "
       "line 6) gets here holding b1, and the patch program stops here"},
      {"the target in other letters is the same file", Link("a1", "a2", "none") + Link("b1", "b2", "none", "APP.EXE"),
       "line 6 (APP.EXE): the links of this chain cannot follow each other: an install holding a1 (the old file of "
       "line 1) gets here holding a2, and the patch program stops here"},

      // A new-file record opens the chain of its target: the next link finds its file.
      {"a link that continues a new-file record", "[new-file]\ntarget = App.exe\nnew = a1\n" + Link("", "a2", "none"),
       ""},
      {"a required link that does not continue a new-file record",
       "[new-file]\ntarget = App.exe\nnew = b1\n" + Link("a1", "a2", "none"),
       "line 4 (App.exe): the links of this chain cannot follow each other: an install without App.exe gets here "
       "holding b1, and the patch program stops here with the box \"CRCが一致しません\""},

      // Delete records run alone.
      {"a new-file record whose path is too long", "[new-file]\ntarget = " + std::string(500, 'N') + "\nnew = b1\n",
       "an install without " + std::string(500, 'N') + ": the patch program stops here with the box"},
      {"a delete record whose path is too long", Link("a1", "a2", "none") + "[delete]\ntarget = " + std::string(500, 'D'),
       "line 6 (" + std::string(500, 'D') + "): an install holding " + std::string(500, 'D') +
           ": the patch program stops here with the box"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const MadePayload made = MakeList(test.list);
    if (test.error.empty()) {
      EXPECT_EQ(made.error, "");
      EXPECT_FALSE(made.payload.empty());
    } else {
      // The expected text is looked for anywhere in the error, so a case may give only its
      // beginning, as those ending in "stops here" do. The whole error is printed when it is not
      // found.
      EXPECT_NE(made.error.find(test.error), std::string::npos) << made.error;
      // A refusal must leave nothing usable behind: neither payload bytes nor a report.
      EXPECT_TRUE(made.payload.empty());
      EXPECT_TRUE(made.report.empty());
    }
  }
}

TEST(MakerChains, WarnsAboutAPairThatLooksUnrelated) {
  MemorySourceFiles files = Versions();
  // Seeds 3, 4 and 5 are used nowhere in Versions, so "other" shares nothing with b1, and the two
  // small files share nothing with each other.
  files.files["other"] = Random(3000, 3);
  files.files["small"] = Random(1000, 4);
  files.files["small other"] = Random(1000, 5);
  const RecordList list = ParseRecordList(Link("a1", "a2", "optional") + Link("b1", "other", "optional", "Lib.dll") +
                                          Link("small", "small other", "none", "Small.dat"));
  ASSERT_EQ(list.error, "");
  const MadePayload made = MakePayload(list, files);
  ASSERT_EQ(made.error, "");
  // The 1000-byte pair is as unrelated as the 3000-byte one, so a count of one shows that size
  // matters too. The assertion ends the test on an empty list, before element 0 is read.
  ASSERT_EQ(made.warnings.size(), 1u) << "small files are let be";
  EXPECT_NE(made.warnings[0].find("line 6 (Lib.dll): the command stream is 100% of the new file's size: the old file b1 "
                                  "looks unrelated to the new file other"),
            std::string::npos)
      << made.warnings[0];
}

// The main executable's chain: optional, optional, required (lines 1, 6, 11
// where it opens the list).
std::string MainChain() { return Link("a1", "a2", "optional") + Link("", "a3", "optional") + Link("", "a4", "none"); }

// The warnings about an update stopped part-way, and the suggestion after them.
struct ResumeWarnings {
  std::vector<std::string> named;  // "line N (target)" of each
  std::string suggestion;
};

ResumeWarnings ResumeWarningsOf(const MadePayload& made) {
  ResumeWarnings found;
  // The colons on both sides keep the summary warning, "stopped after any of these records", from
  // matching, so only warnings about a single record are collected.
  const std::string cannot = ": an update stopped after this record cannot be finished: ";
  for (const std::string& warning : made.warnings) {
    // What stands before the phrase is the record's "line N (target)", kept in the order of the
    // warnings.
    if (const auto at = warning.find(cannot); at != std::string::npos) found.named.push_back(warning.substr(0, at));
    if (warning.starts_with("to let a run again finish a stopped update")) found.suggestion = warning;
  }
  return found;
}

TEST(MakerResume, NamesEachRecordAfterWhichAStoppedUpdateCannotBeFinished) {
  struct Case {
    const char* name;
    std::string list;
    std::vector<std::string> named;
    std::string here;  // what the suggestion says of this list
  };
  const std::vector<Case> cases = {
      {"the library first, the main executable's last link last", Link("b1", "b2", "optional", "Lib.dll") + MainChain(),
       {}, ""},
      {"a new-file record is passed over once its file is there", "[new-file]\ntarget = New.dat\nnew = b1\n" + MainChain(),
       {}, ""},
      {"a show-document record after the last link", MainChain() + "[show-document]\ntarget = readme.txt\n", {}, ""},
      {"the library behind the main executable's last link", MainChain() + Link("b1", "b2", "optional", "Lib.dll"),
       {"line 11 (App.exe)"}, "(here: move line 11 (App.exe) behind line 16 (Lib.dll))"},
      {"a required record before the last", Link("b1", "b2", "none", "Lib.dll") + MainChain(), {"line 1 (Lib.dll)"},
       "(here: make line 1 (Lib.dll) optional)"},
      {"a required first link: a stop after either link before the last",
       Link("a1", "a2", "none") + Link("", "a3", "optional") + Link("", "a4", "none"),
       {"line 1 (App.exe)", "line 6 (App.exe)"}, "(here: make line 1 (App.exe) optional)"},
      {"a delete behind an optional patch of its target: the patch finds no file to open",
       Link("b1", "b2", "optional", "Old.dll") + "[delete]\ntarget = Old.dll\n" + MainChain(), {"line 6 (Old.dll)"},
       "changes a file"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const MadePayload made = MakeList(test.list);
    ASSERT_EQ(made.error, "");
    EXPECT_FALSE(made.payload.empty()) << "a warning, not a refusal";
    const ResumeWarnings found = ResumeWarningsOf(made);
    EXPECT_EQ(found.named, test.named);
    if (test.named.empty()) {
      EXPECT_EQ(found.suggestion, "");
    } else {
      // Only the end is compared, since the advice for this very list comes last. In the delete
      // case no such advice is given, so the general text's own ending is expected.
      EXPECT_TRUE(found.suggestion.ends_with(test.here)) << found.suggestion;
    }
  }
}

TEST(MakerResume, SaysWhyARunAgainGoesWrong) {
  const MadePayload made = MakeList(Link("b1", "b2", "none", "Lib.dll") + MainChain());
  // One warning for the required library record, and the suggestion after it.
  ASSERT_EQ(made.warnings.size(), 2u);
  EXPECT_EQ(made.warnings[0],
            "line 1 (Lib.dll): an update stopped after this record cannot be finished: an install holding b1 (the old "
            "file of line 1), run again, stops at line 1 (Lib.dll) with the box \"CRCが一致しません\": "
            "\"C:\\ZUZAROD\\TEGA18\\Lib.dll\" (no owner window), and no record after it is reached");
}

// The sample product's list, over the sample product's files.
TEST(MakerResume, TheSampleListCanBeFinishedFromEveryStop) {
  MemorySourceFiles files;
  // The keys are "folder/name", the form in which the sample list has to name its files.
  for (const auto& file : sample_product::BuildSampleProduct()) files.files[file.folder + "/" + file.name] = file.bytes;
  std::ifstream in(SAMPLE_RECORD_LIST);
  const RecordList list = ParseRecordList(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_EQ(list.error, "");
  const MadePayload made = MakePayload(list, files);
  ASSERT_EQ(made.error, "");
  // Comparing with an empty list rules out every kind of warning, not just those about a stopped
  // update, and prints any that appear.
  EXPECT_EQ(made.warnings, std::vector<std::string>{});
}

// A product of many files, each patched by an optional record, and a main
// executable whose chain comes last; then the same with that chain first,
// and with every record required.
TEST(MakerResume, ManyFiles) {
  constexpr int kFiles = 150;
  MemorySourceFiles files = Versions();
  std::string others, required;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(i);
    // Sizes run from 600 to 749 and seeds from 100 to 249, so each file has content of its own and
    // stays clear of the seeds in Versions.
    files.files[name + "old"] = Random(600 + i, 100 + i);
    files.files[name + "new"] = files.files[name + "old"];
    // The index i is at most 149, inside even the shortest file of 600 bytes.
    files.files[name + "new"][i] ^= 0x77;
    others += Link(name + "old", name + "new", "optional", "File" + std::to_string(i) + ".dat");
    required += Link(name + "old", name + "new", "none", "File" + std::to_string(i) + ".dat");
  }
  const int last_other_line = 5 * kFiles - 4;
  {
    SCOPED_TRACE("the main executable last");
    const MadePayload made = MakePayload(ParseRecordList(others + MainChain()), files);
    ASSERT_EQ(made.error, "");
    EXPECT_EQ(made.warnings, std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("the main executable first");
    const MadePayload made = MakePayload(ParseRecordList(MainChain() + others), files);
    ASSERT_EQ(made.error, "");
    const ResumeWarnings found = ResumeWarningsOf(made);
    EXPECT_EQ(found.named, std::vector<std::string>{"line 11 (App.exe)"});
    // The main chain now comes first and takes 15 lines, which moves the last file's heading from
    // 746 to 761.
    EXPECT_TRUE(found.suggestion.ends_with("(here: move line 11 (App.exe) behind line " +
                                           std::to_string(last_other_line + 15) + " (File" +
                                           std::to_string(kFiles - 1) + ".dat))"))
        << found.suggestion;
  }
  {
    SCOPED_TRACE("every record required: ten warnings say why, one names the rest");
    const MadePayload made = MakePayload(ParseRecordList(required + MainChain()), files);
    ASSERT_EQ(made.error, "");
    const ResumeWarnings found = ResumeWarningsOf(made);
    ASSERT_EQ(found.named.size(), 10u);
    EXPECT_EQ(found.named.front(), "line 1 (File0.dat)");
    // Ten warnings with a reason, one naming the rest, and the suggestion.
    ASSERT_EQ(made.warnings.size(), 12u);
    std::string rest = "an update stopped after any of these records cannot be finished either: lines 51";
    for (int line = 56; line <= last_other_line; line += 5) rest += ", " + std::to_string(line);
    EXPECT_EQ(made.warnings[10], rest);
    EXPECT_TRUE(found.suggestion.ends_with("(here: make the " + std::to_string(kFiles) +
                                           " required records named above optional)"))
        << found.suggestion;
  }
}

}  // namespace
}  // namespace patch_maker
