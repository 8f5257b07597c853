// Making payloads from record lists, on one job or several, the in-memory check that refuses a
// payload that would not rebuild its files, scanning payloads against the
// format, inspect's verdicts for an install folder, and output files that are
// whole or absent.
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/sjis.h"
#include "tests/unit/patch_test_support.h"
#include "tests/unit/maker_memory_files.h"
#include "tools/patch_maker/inspect.h"
#include "tools/patch_maker/ordered_jobs.h"
#include "tools/patch_maker/payload_check.h"
#include "tools/patch_maker/payload_maker.h"
#include "tools/patch_maker/payload_scan.h"
#include "tools/patch_maker/program_limits.h"
#include "tools/sample_product/random.h"

namespace patch_maker {
namespace {

using testing_support::Sjis;

// Builds payloads from record lists whose source files are held in memory, then judges the bytes
// by scanning them, rebuilding the files, running them dry and, for some, running the patch
// program over a fake machine. Most tests start from kChain and ChainFiles: MakePayload turns them
// into a payload, and ScanPayload finds where its records stand so that a test can damage one
// chosen byte. ManyRecords gives the tests of parallel jobs a longer list, compared with the
// result of one job. The last tests write to a scratch folder and check that output files appear
// whole or not at all. Random bytes come from fixed seeds, so the same size and seed give the same
// file in every call.
Bytes Random(std::size_t size, std::uint64_t seed) {
  sample_product::Random random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = random.Byte();
  return bytes;
}

// Three versions of a file, each an edit of the one before.
struct Versions {
  Bytes v1 = Random(30000, 1);
  Bytes v2, v3;
  // v1 is filled by its initializer before this body runs. v2 is 30050 bytes, with 50 bytes put in
  // at 1000 so that all later bytes move; v3 differs from v2 in one bit at 20000 and is cut to
  // 29000.
  Versions() {
    v2 = v1;
    v2.insert(v2.begin() + 1000, 50, 0x55);
    v3 = v2;
    v3[20000] ^= 1;
    v3.resize(29000);
  }
};

// An install folder and a Windows folder in memory, where the dry run
// believes they stand; without the Windows folder, a look below it is noted.
class MemoryInstall : public FileSource {
 public:
  MemoryInstall(const std::map<std::string, Bytes>& install, const std::map<std::string, Bytes>& windows,
                bool has_windows = true)
      : has_windows_(has_windows) {
    // This folder is there even when no file is given below it, so the new-file record of kChain
    // finds its destination.
    files_.AddFolder(kInstall + Sjis("ソフト"));
    files_.AddFolder(kWindows);
    for (const auto& [name, bytes] : install) files_.AddFile(kInstall + name, bytes);
    // kWindows has no backslash at its end and kInstall has one, hence the separator only here.
    for (const auto& [name, bytes] : windows) files_.AddFile(kWindows + "\\" + name, bytes);
  }
  std::optional<SourceEntry> Look(std::string_view path) override {
    // The path is compared in the form Key gives it, not as the caller spelled it. A hit is
    // reported as absent, and the flag tells that this absence is not a known fact about the
    // folder.
    if (!has_windows_ && MemoryFiles::Key(path).starts_with(kWindows)) {
      reached_unknown = true;
      return std::nullopt;
    }
    return files_.Look(path);
  }
  Inspection Inspect(ByteView payload) {
    // The last member is a function and not a value, because the flag is only set by looks made
    // during the inspection.
    const InstallPlace place{*this, RunPlace{}, [this] { return reached_unknown; }};
    return InspectPayload(payload, &place);
  }
  // Set once and not cleared again, so one object serves for one inspection; the tests make a new
  // one for each case.
  bool reached_unknown = false;

 private:
  inline static const std::string kInstall = "C:\\ZUZAROD\\TEGA18\\";
  inline static const std::string kWindows = "C:\\WINDOWS";
  MemorySource files_;
  bool has_windows_;
};

// Needs an inspection that was given an install place, since run is dereferenced unchecked. The
// payload must be the one inspected, because its records are scanned again to pair them with the
// run.
std::vector<Verdict> Verdicts(const Inspection& inspection, ByteView payload) {
  std::vector<Verdict> verdicts;
  for (const RecordVerdict& row : VerdictsOf(*inspection.run, ScanPayload(payload, 0))) verdicts.push_back(row.verdict);
  return verdicts;
}

// The second patch names no old file: it goes on from the result of the first, v2. Other tests
// depend on this text as it stands: on the line numbers 2, 7 and 11 of its first three records,
// and on the words "new = doc" and "new = v3", which they replace to break the list.
const char kChain[] =
    "description = アップデート\n"
    "[patch]\ntarget = App.exe\nold = v1\nnew = v2\nflags = optional\n"
    "[patch]\ntarget = App.exe\nnew = v3\nflags = none\n"
    "[new-file]\ntarget = 表.txt\nfolder = ソフト\nnew = doc\n"
    "[delete]\ntarget = Old.dll\n"
    "[time-stamp]\ntarget = Sys.ini\nfolder = *\\SYSTEM\nold = ini\ntime = 2007-01-02 03:04:05\nflags = optional\n"
    "[show-document]\ntarget = 表.txt\nfolder = ソフト\n";

// Builds the files anew with fixed seeds, so payloads made from separate calls can be compared
// byte for byte.
MemorySourceFiles ChainFiles() {
  const Versions versions;
  MemorySourceFiles files;
  files.files = {{"v1", versions.v1}, {"v2", versions.v2}, {"v3", versions.v3},
                 {"doc", Random(500, 2)}, {"ini", Random(40, 3)}};
  return files;
}

TEST(MakerMake, MakesEveryKindOfRecordAndChecksIt) {
  MemorySourceFiles files = ChainFiles();
  const RecordList list = ParseRecordList(kChain);
  ASSERT_EQ(list.error, "");
  const MadePayload made = MakePayload(list, files);
  ASSERT_EQ(made.error, "");
  EXPECT_EQ(made.report.size(), 6u);

  const PayloadScan scan = ScanPayload(made.payload, 0);
  ASSERT_EQ(scan.problem, "");
  // The checks below index the records up to 5, so a wrong count must end the test.
  ASSERT_EQ(scan.records.size(), 6u);
  const auto& r = scan.records;
  EXPECT_EQ(r[0].kind, RecordKind::kPatch);
  EXPECT_EQ(r[0].header.flags, 0x01);
  EXPECT_EQ(r[0].header.description, Sjis("アップデート"));
  EXPECT_EQ(r[0].header.source_crc, payload_writer::FileCrc(files.files["v1"]));
  // The second record's source must be the first one's result in both CRC and length, or a run
  // could not go from v1 to v3.
  EXPECT_EQ(r[1].header.source_crc, r[0].header.result_crc) << "the chain";
  EXPECT_EQ(r[1].header.old_length, r[0].header.new_length);
  // The list gives this record no time, and MemorySourceFiles gives every file it holds a stamp in
  // 2007.
  EXPECT_EQ(r[1].header.time.year, 2007) << "taken from the new file";
  EXPECT_EQ(r[2].kind, RecordKind::kNewFile);
  EXPECT_EQ(r[2].header.flags, patch::format::kNewFileFlag);
  EXPECT_EQ(r[2].header.target_name, Sjis("表.txt"));
  EXPECT_EQ(r[2].header.destination_folder, Sjis("ソフト"));
  // A new-file record has no old file to copy from, so its stream may hold literal data only.
  EXPECT_EQ(r[2].stream.copies, 0u);
  EXPECT_EQ(r[3].kind, RecordKind::kDelete);
  EXPECT_EQ(r[3].end, r[3].header.stream_start) << "no stream";
  EXPECT_EQ(r[4].kind, RecordKind::kTimeStampOnly);
  EXPECT_EQ(r[4].header.source_crc, payload_writer::FileCrc(files.files["ini"]));
  // The list's own time ends in 05 seconds while the stamp of the source files ends in 26, so this
  // tells which of the two was used.
  EXPECT_EQ(r[4].header.time.second, 5);
  EXPECT_EQ(r[5].kind, RecordKind::kShowDocument);
  // The last record ends exactly where the payload does: nothing follows it.
  EXPECT_EQ(r[5].end, made.payload.size());
}

TEST(MakerMake, RefusesWhatItCannotMakeRight) {
  const std::string patch = "[patch]\ntarget = a.exe\nold = v1\nnew = v2\n";
  // Each of these lists parses without an error; the refusal comes only when make opens the files,
  // converts the text to Shift-JIS or compares the contents.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[patch]\ntarget = a.exe\nold = missing\nnew = v2\n", "line 1 (a.exe): missing: cannot be opened"},
      {"[patch]\ntarget = 😀.exe\nold = v1\nnew = v2\n", "the target \"😀.exe\" has no Shift-JIS form"},
      {patch + "description = ½\n", "the description \"½\" has no Shift-JIS form"},
      {"[new-file]\ntarget = a.exe\nnew = v2\nfolder = \xFF\n", "the folder"},
      {"[time-stamp]\ntarget = a.exe\nold = v1\nnew = v2\n", "the new file differs from the old one"},
  };
  MemorySourceFiles files = ChainFiles();
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    const RecordList list = ParseRecordList(text);
    ASSERT_EQ(list.error, "");
    const MadePayload made = MakePayload(list, files);
    EXPECT_NE(made.error.find(error), std::string::npos) << made.error;
    EXPECT_TRUE(made.payload.empty());
  }
}

TEST(MakerMake, TheCheckRefusesAPayloadThatDoesNotRebuildItsFiles) {
  MemorySourceFiles files = ChainFiles();
  const RecordList list = ParseRecordList(kChain);
  const MadePayload made = MakePayload(list, files);
  ASSERT_EQ(made.error, "");
  // The untouched payload must pass first, or the refusals below would prove nothing about the
  // damage.
  ASSERT_EQ(CheckPayload(made.payload, 0, list, files), "");
  const PayloadScan scan = ScanPayload(made.payload, 0);

  // One damaged byte: at is its offset in the payload and flip the bits turned over in it.
  struct Case {
    const char* name;
    std::size_t at;
    std::uint8_t flip;
    std::string error;
  };
  // Offsets count from the start of a record: the flags at 6, the source CRC at 8, the result CRC
  // at 12. The new-file flag is set in the third record, so flipping it clears it and the record
  // then reads as a patch.
  const std::vector<Case> cases = {
      // The last byte of the first literal command's data of record 1.
      {"a literal byte", [&] {
         // Walks the commands of the stream. Each starts with a 16-bit little-endian word: with
         // the top bit set it is a copy of 6 bytes in all, otherwise a literal of that many bytes
         // after the word. A literal of 50 at offset p has its data from p + 2 to p + 51, and p +
         // 2 + 50 - 1 is the byte returned. The loop has no bound of its own and relies on the
         // record holding a literal, which the 50 bytes put into v2 provide.
         for (std::size_t at = scan.records[0].header.stream_start;;) {
           const unsigned word = made.payload[at] | (made.payload[at + 1] << 8);
           if (!(word & 0x8000) && word > 0) return at + 2 + word - 1;
           at += (word & 0x8000) ? 6 : 2 + word;
         }
       }(), 0x01, "line 2 (App.exe): the command stream does not rebuild the new file"},
      {"the result CRC", scan.records[1].position + 12, 0x01, "line 7 (App.exe): the command stream does not rebuild"},
      {"the source CRC", scan.records[0].position + 8, 0x01, "line 2 (App.exe): the source CRC is not the old file's"},
      {"the new-file flag", scan.records[2].position + 6, patch::format::kNewFileFlag,
       "line 11 (表.txt): the payload holds a patch record here"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // Every case damages a fresh copy, so the flips do not add up.
    Bytes damaged = made.payload;
    damaged[test.at] ^= test.flip;
    const std::string error = CheckPayload(damaged, 0, list, files);
    EXPECT_NE(error.find(test.error), std::string::npos) << error;
  }
}

// The 32-bit patch program maps a record's old file, and then its new file,
// whole: a record with a file larger than it can map is warned about with
// the record, the size and the limit, whatever the size of the payload.
TEST(MakerMake, WarnsOfARecordWhoseFileIsTooLargeToMap) {
  constexpr std::uint32_t kLimit = patch_maker::kLargestMappedFile;
  // Only the two lengths in the header are raised; the file behind the record is one byte, so
  // sizes near the limit cost no memory.
  auto stamp = [](std::uint32_t old_length, std::uint32_t new_length) {
    payload_writer::Record record = payload_writer::TimeStampOnlyRecord("big.dat", Bytes(1, 0), {});
    record.old_length = old_length;
    record.new_length = new_length;
    return payload_writer::EncodeRecord(record);
  };
  Bytes small = payload_writer::EncodeRecord(payload_writer::NewFileRecord("small.dat", Bytes(10, 1)));
  EXPECT_FALSE(patch_maker::MappedFileWarning(small, 0));
  // A file of exactly the limit can still be mapped; the warning starts one byte above it.
  EXPECT_FALSE(patch_maker::MappedFileWarning(stamp(kLimit, kLimit), 0));
  // Each length alone must be enough for the warning, so one is too large while the other is 1.
  for (auto [old_length, new_length] : {std::pair{kLimit + 1, 1u}, std::pair{1u, kLimit + 1}}) {
    // The second argument is where these bytes stand in the whole payload. The record is at 0 in
    // its own bytes, so the offset in the warning must be the length of the small record before
    // it.
    const auto warning_made = patch_maker::MappedFileWarning(stamp(old_length, new_length), small.size());
    ASSERT_TRUE(warning_made);
    const std::string& warning = *warning_made;
    EXPECT_NE(warning.find("offset " + std::to_string(small.size()) + " (big.dat)"), std::string::npos) << warning;
    EXPECT_NE(warning.find(std::to_string(kLimit + 1) + " bytes"), std::string::npos) << warning;
    EXPECT_NE(warning.find("the " + std::to_string(kLimit) + " bytes"), std::string::npos) << warning;
    EXPECT_NE(warning.find("\"ファイルが読めません\""), std::string::npos) << warning;
  }
}

// Records of sizes far apart, so that the jobs finish them out of order: a
// large one early, patches of edited files, new files, a pair that looks
// unrelated (warned about), a chain and a delete.
RecordList ManyRecords(MemorySourceFiles& files) {
  std::string text = "description = アップデート\nflags = optional\n";
  for (int i = 0; i < 24; ++i) {
    const std::string name = "f" + std::to_string(i);
    // Item 1 is 1,500,000 bytes and the others at most 40,999; item 2, for example, has 1000 +
    // 15838 = 16838. With several jobs the items after the large one can be finished first.
    const Bytes old_file = Random(i == 1 ? 1500000 : 1000 + (i * 7919) % 40000, 100 + i);
    Bytes new_file = old_file;
    new_file[new_file.size() / 3] ^= 1;
    new_file.insert(new_file.begin() + new_file.size() / 2, 40, static_cast<std::uint8_t>(i));
    // True for items 3, 10 and 17. None of them is a new-file record, which are items 4, 9, 14 and
    // 19, so the list gives exactly three warnings of unrelated pairs.
    if (i % 7 == 3) new_file = Random(new_file.size(), 500 + i);
    // The old file is stored for new-file items too; a later test uses f9.old, although item 9 has
    // no patch here.
    files.files[name + ".old"] = old_file;
    files.files[name + ".new"] = new_file;
    text += i % 5 == 4 ? "[new-file]\ntarget = " + name + ".dll\nnew = " + name + ".new\n"
                       : "[patch]\ntarget = " + name + ".dll\nold = " + name + ".old\nnew = " + name + ".new\n";
  }
  const Versions versions;
  files.files["v1"] = versions.v1;
  files.files["v2"] = versions.v2;
  files.files["v3"] = versions.v3;
  text += "[patch]\ntarget = App.exe\nold = v1\nnew = v2\nflags = optional\n"
          "[patch]\ntarget = App.exe\nnew = v3\n[delete]\ntarget = Old.dll\n";
  return ParseRecordList(text);
}

// The report, but for the time each record took.
std::vector<std::string> Untimed(std::vector<std::string> report) {
  // Cuts an ending such as " in 0.12 s", which differs from run to run. The report is passed by
  // value, so the caller's lines stay as they are.
  for (std::string& line : report) line = std::regex_replace(line, std::regex(" in [0-9.]+ s$"), "");
  return report;
}

MakeOptions Jobs(unsigned jobs) {
  MakeOptions options;
  options.jobs = jobs;
  return options;
}

TEST(MakerJobs, ThePayloadIsTheSameForAnyNumberOfJobs) {
  MemorySourceFiles files;
  const RecordList list = ManyRecords(files);
  ASSERT_EQ(list.error, "");
  const MadePayload one = MakePayload(list, files, Jobs(1));
  ASSERT_EQ(one.error, "");
  ASSERT_EQ(one.report.size(), list.records.size());
  // One for each of the items 3, 10 and 17 of ManyRecords.
  ASSERT_EQ(one.warnings.size(), 3u);
  for (const std::string& warning : one.warnings) EXPECT_NE(warning.find("looks unrelated"), std::string::npos);
  for (unsigned jobs : {2u, 8u}) {
    SCOPED_TRACE(jobs);
    const MadePayload made = MakePayload(list, files, Jobs(jobs));
    ASSERT_EQ(made.error, "");
    // Compared inside EXPECT_TRUE so that a difference does not print two payloads of this size.
    EXPECT_TRUE(made.payload == one.payload) << "byte for byte";
    EXPECT_EQ(Untimed(made.report), Untimed(one.report));
    EXPECT_EQ(made.warnings, one.warnings);
  }
}

// However the jobs finish, the list is refused at its first bad record, with
// the warnings of the records before it and none of those after.
TEST(MakerJobs, RefusesAtTheFirstBadRecordOfTheList) {
  // The faults differ in when they can be noticed: a missing file at once, a changed file under a
  // time-stamp record only after both files are compared.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"two missing files", "[patch]\ntarget = f9.dll\nold = f9.old\nnew = gone\n"},
      {"a missing file, then an unrelated pair", "[new-file]\ntarget = f7.dll\nnew = gone\n"
                                                 "[patch]\ntarget = f10.dll\nold = f10.old\nnew = f17.new\n"},
      {"a time stamp of a file that changed", "[time-stamp]\ntarget = f2.dll\nold = f2.old\nnew = f2.new\n"},
  };
  for (const auto& [name, bad] : cases) {
    SCOPED_TRACE(name);
    MemorySourceFiles files;
    RecordList list = ManyRecords(files);
    // A second fault is placed after the first, so that with several jobs a later record may fail
    // before the first one does. Which of them is reported must still depend on the list alone.
    const RecordList more = ParseRecordList(bad + "[patch]\ntarget = x.dll\nold = f1.old\nnew = gone too\n");
    ASSERT_EQ(more.error, "");
    // Goes in after items 0 to 5. The unrelated pair of item 3 is then before the fault and its
    // warning stays, while those of items 10 and 17 come after it and must not appear.
    list.records.insert(list.records.begin() + 6, more.records.begin(), more.records.end());
    const MadePayload one = MakePayload(list, files, Jobs(1));
    // The bad records were parsed as a list of their own, so the line in the message counts from
    // the start of that short text.
    EXPECT_NE(one.error.find("line " + std::to_string(more.records.front().line) + " ("), std::string::npos)
        << one.error;
    for (unsigned jobs : {2u, 8u}) {
      SCOPED_TRACE(jobs);
      const MadePayload made = MakePayload(list, files, Jobs(jobs));
      EXPECT_EQ(made.error, one.error);
      EXPECT_EQ(made.warnings, one.warnings);
      EXPECT_TRUE(made.report.empty());
    }
  }
}

// What a progress display is told: how many records are made, up to all of
// them, then the check.
class RecordedProgress : public MakeProgress {
 public:
  // The counts as they were told, in the order of the calls.
  std::vector<std::size_t> made;
  std::vector<std::string> events;
  void Made(std::size_t count_made, std::size_t count) override {
    made.push_back(count_made);
    events.push_back("of " + std::to_string(count));
  }
  void Checking() override { events.push_back("checking"); }
};

TEST(MakerProgress, TellsHowManyRecordsAreMadeThenTheCheck) {
  MemorySourceFiles files;
  const RecordList list = ManyRecords(files);
  for (unsigned jobs : {1u, 8u}) {
    SCOPED_TRACE(jobs);
    RecordedProgress progress;
    ASSERT_EQ(MakePayload(list, files, Jobs(jobs), &progress).error, "");
    ASSERT_FALSE(progress.made.empty());
    EXPECT_TRUE(std::is_sorted(progress.made.begin(), progress.made.end()));
    // Sorted and without equal neighbours means strictly rising. Counts may be skipped, but none
    // is told twice.
    EXPECT_EQ(std::adjacent_find(progress.made.begin(), progress.made.end()), progress.made.end()) << "each once";
    EXPECT_EQ(progress.made.back(), list.records.size());
    // One event for each count and one more. As the last is "checking" and the others are counts,
    // the check is told once, after all the records.
    ASSERT_EQ(progress.events.size(), progress.made.size() + 1);
    EXPECT_EQ(progress.events.back(), "checking");
    EXPECT_EQ(progress.events.front(), "of " + std::to_string(list.records.size()));
  }
}

// Items handed out in order and their results taken in order, however the
// threads finish them; while one is still being made, those made after it
// wait within the budget, and taking stops when asked to.
TEST(MakerJobs, OrderedJobsTakeResultsInOrderWithinTheBudget) {
  constexpr std::size_t kCount = 200;
  constexpr unsigned kThreads = 4;
  constexpr std::uint64_t kBudget = 10;  // results of one byte each
  // Guards the counters and the list below, since make runs on several threads at the same time.
  std::mutex mutex;
  std::condition_variable first_may_end;
  std::size_t made_so_far = 0, furthest_started = 0, furthest_before_first = 0;
  std::vector<std::size_t> taken;
  auto make = [&](std::size_t index, unsigned worker) {
    std::unique_lock lock(mutex);
    EXPECT_LT(worker, kThreads);
    furthest_started = std::max(furthest_started, index);
    // The first item ends only once the budget is full, so that the rest must wait.
    if (index == 0) first_may_end.wait(lock, [&] { return made_so_far >= kBudget; });
    return index * 3;
  };
  auto take = [&](std::size_t index, std::size_t& result) {
    std::lock_guard lock(mutex);
    // Item 0 is the first taken, so this keeps how far the workers had come while nothing could be
    // taken.
    if (index == 0) furthest_before_first = furthest_started;
    EXPECT_EQ(result, index * 3);
    taken.push_back(index);
    // False for the first time at index 150, which ends the taking. That item has been taken by
    // then, so 0 to 150 are 151 items, kCount - 49.
    return index < kCount - 50;
  };
  // Notifies under the mutex the waiting worker uses, so the new count cannot slip in between its
  // test and its sleep.
  auto made = [&](std::size_t count) {
    std::lock_guard lock(mutex);
    made_so_far = count;
    first_may_end.notify_all();
  };
  // Every result counts as one byte, so the budget of 10 is ten waiting results.
  MakeInOrder<std::size_t>(kCount, {kThreads, kBudget}, make, [](const std::size_t&) { return std::uint64_t{1}; },
                           take, made);
  // Ten results besides item 0 were finished before it ended, so an item of index 10 or higher
  // must have been started.
  EXPECT_GE(furthest_before_first, kBudget);
  // Item 0 holds one of the four threads. With results 1 to 9 waiting the budget still has room,
  // so the other three threads may each have started one more: 10, 11 and 12, which is 10 + 4 - 2.
  EXPECT_LE(furthest_before_first, kBudget + kThreads - 2) << "the waiting results stay within the budget";
  ASSERT_EQ(taken.size(), kCount - 49) << "taken up to where taking was stopped";
  for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], i);
}

TEST(MakerScan, FindsWhereAPayloadBreaksTheFormat) {
  payload_writer::Record patch = payload_writer::PatchRecord("a", Bytes(100, 1), Bytes(100, 2));
  patch.old_length = 100;
  const Bytes good = payload_writer::EncodeRecord(patch);
  // Takes the record by value and returns it with the given bytes behind it, leaving good
  // unchanged for the other cases.
  auto with = [](Bytes bytes, std::initializer_list<std::uint8_t> tail) {
    bytes.insert(bytes.end(), tail);
    return bytes;
  };
  // Changes a copy of the record's fields and encodes it again, so that only the chosen field is
  // at odds with the format.
  auto record_with = [&](auto change) {
    payload_writer::Record r = patch;
    change(r);
    return payload_writer::EncodeRecord(r);
  };
  auto stream = [](auto build) {
    payload_writer::CommandStream s;
    build(s);
    return s.bytes();
  };
  // What stops every run is a problem; what the patch program walks past,
  // or trips over only when it applies the record, is a warning.
  struct Case {
    const char* name;
    Bytes payload;
    std::string problem, warning;
  };
  // The numbers sit just over a limit: Copy(1, 100) ends at 101 with an old length of 100, and two
  // copies of 60 make 120 for a new length of 100. Cuts at 20 and 32 bytes fall in the header and
  // in a string after it.
  const std::vector<Case> cases = {
      {"sound", good, "", ""},
      {"one byte after the last record is never read", with(good, {0x00}), "", ""},
      {"two bytes after it are neither a record nor the end", with(good, {0x00, 0x00}), "neither a record nor the end", ""},
      {"a header cut short", Bytes(good.begin(), good.begin() + 20), "the record header runs past the end", ""},
      {"a string cut short", Bytes(good.begin(), good.begin() + 32), "a string of the record runs past the end", ""},
      {"a stream cut short", Bytes(good.begin(), good.end() - 40), "past the end of the file", ""},
      {"format version 105", record_with([](auto& r) { r.minor = 5; }), "format version 105 is above 104", ""},
      {"a copy past the old length", record_with([&](auto& r) { r.stream = stream([](auto& s) { s.Copy(1, 100); }); }),
       "", "reaches past the old length 100"},
      {"a copy in a new-file record",
       record_with([&](auto& r) { r.flags = patch::format::kNewFileFlag; r.stream = stream([](auto& s) { s.Copy(0, 100); }); }),
       "", "a copy command in a new-file record"},
      {"commands past the new length", record_with([&](auto& r) { r.stream = stream([](auto& s) { s.Copy(0, 60).Copy(0, 60); }); }),
       "", "add up to 120 bytes, more than the new length 100"},
      {"a new-file record whose stream is the time-stamp-only marker",
       record_with([&](auto& r) { r.flags = patch::format::kNewFileFlag; r.stream = stream([](auto& s) { s.TimeStampOnly(); }); }),
       "", "the stream of this new-file record is the time-stamp-only marker"},
      {"a time-stamp-only marker cut short at the file's end",
       [&] {
         Bytes cut = record_with([&](auto& r) { r.stream = stream([](auto& s) { s.TimeStampOnly(); }); });
         // Leaves the marker begun but without its last three bytes, so the file ends inside it.
         cut.resize(cut.size() - 3);
         return cut;
       }(),
       "", "the time-stamp-only marker runs past the end of the file"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const PayloadScan scan = ScanPayload(test.payload, 0);
    // The empty text needs a branch of its own: find("") succeeds in any string, so a problem
    // nobody expected would pass unseen.
    if (test.problem.empty()) {
      EXPECT_EQ(scan.problem, "");
    } else {
      EXPECT_NE(scan.problem.find(test.problem), std::string::npos) << scan.problem;
    }
    // Gathers the warnings of all the records, so a sound payload must have none anywhere.
    std::string warnings;
    for (const ScannedRecord& record : scan.records) {
      for (const std::string& warning : record.warnings) warnings += warning + "\n";
    }
    if (test.warning.empty()) {
      EXPECT_EQ(warnings, "");
    } else {
      EXPECT_NE(warnings.find(test.warning), std::string::npos) << warnings;
    }
  }
}

TEST(MakerInspect, TellsWhatThePatchProgramWouldDoInAFolder) {
  MemorySourceFiles files = ChainFiles();
  const MadePayload made = MakePayload(ParseRecordList(kChain), files);
  ASSERT_EQ(made.error, "");
  const PayloadScan scan = ScanPayload(made.payload, 0);
  ASSERT_EQ(scan.problem, "");
  const Bytes& v1 = files.files["v1"];
  const Bytes& v2 = files.files["v2"];
  const Bytes& v3 = files.files["v3"];
  const Bytes& ini = files.files["ini"];
  // In Shift-JIS the second byte of both ソ and 表 is 0x5C, the code of the backslash. Code that
  // splits this path byte by byte would cut it inside a character.
  const std::string doc = Sjis("ソフト\\表.txt");

  using enum Verdict;
  struct Case {
    const char* name;
    std::map<std::string, Bytes> install, windows;
    bool has_windows;
    std::vector<Verdict> verdicts;
  };
  // The flags in kChain decide the rows. With v2 installed the first patch is optional and is
  // passed over, and the second applies. With v3 the second, which is not optional, stops the run
  // and the rest is not reached. A missing App.exe stops even the optional patch, while a missing
  // Old.dll does not stop the delete. Without a Windows folder the records from the time stamp on
  // are not judged.
  const std::vector<Case> cases = {
      {"at the first version", {{"App.exe", v1}, {"Old.dll", v1}}, {{"SYSTEM\\Sys.ini", ini}}, true,
       {kApply, kApply, kApply, kApply, kApply, kEnd}},
      {"at the second version", {{"App.exe", v2}}, {{"SYSTEM\\Sys.ini", ini}}, true,
       {kPassOver, kApply, kApply, kApply, kApply, kEnd}},
      {"already updated", {{"App.exe", v3}}, {}, true,
       {kPassOver, kStop, kNotReached, kNotReached, kNotReached, kNotReached}},
      {"target missing", {}, {}, true, {kStop, kNotReached, kNotReached, kNotReached, kNotReached, kNotReached}},
      {"new file exists, other system file", {{"App.exe", v1}, {doc, v1}}, {{"SYSTEM\\Sys.ini", v1}}, true,
       {kApply, kApply, kPassOver, kApply, kPassOver, kEnd}},
      {"no Windows folder given", {{"App.exe", v1}}, {}, false,
       {kApply, kApply, kApply, kApply, kNotJudged, kNotJudged}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    MemoryInstall install(test.install, test.windows, test.has_windows);
    const Inspection inspection = install.Inspect(made.payload);
    EXPECT_EQ(Verdicts(inspection, made.payload), test.verdicts) << inspection.text;
    // A run ends at its first stop, so a row holds one kStop or none, and run_stops must agree
    // with that.
    EXPECT_EQ(inspection.run_stops, std::count(test.verdicts.begin(), test.verdicts.end(), kStop) == 1);
  }
}

TEST(MakerInspect, StopsAtADamagedRecordOrAWrongResult) {
  MemorySourceFiles files = ChainFiles();
  const MadePayload made = MakePayload(ParseRecordList(kChain), files);
  ASSERT_EQ(made.error, "");
  Bytes wrong_result = made.payload;
  // Offset 12 of the second record is in its result CRC: the commands still run, but the file they
  // make no longer matches.
  wrong_result[ScanPayload(made.payload, 0).records[1].position + 12] ^= 1;
  Bytes cut = made.payload;
  // The first record stays whole and the second loses the last 10 bytes of its stream.
  cut.resize(ScanPayload(made.payload, 0).records[1].end - 10);

  for (const auto& [name, payload, last] : std::vector<std::tuple<const char*, Bytes, std::string>>{
           {"result CRC differs", wrong_result, "CRCが一致しません"},
           {"stream cut short", cut, "差分情報に問題があります"}}) {
    SCOPED_TRACE(name);
    // Only App.exe is needed, because both payloads stop at the second record, before any other
    // file matters.
    MemoryInstall install({{"App.exe", files.files["v1"]}}, {});
    const Inspection inspection = install.Inspect(payload);
    const std::vector<Verdict> verdicts = Verdicts(inspection, payload);
    // Both entries are read next, and the cut payload has fewer records than the whole one.
    ASSERT_GE(verdicts.size(), 2u);
    EXPECT_EQ(verdicts[0], Verdict::kApply);
    EXPECT_EQ(verdicts[1], Verdict::kStop);
    EXPECT_NE(inspection.text.find(last), std::string::npos) << inspection.text;
  }
}

// Inspect says what the patch program does: each payload here holds a
// finding that is only a warning, and inspect's verdict in the folder is what
// the program, run over the fake on the same files, then does.
TEST(MakerInspect, AgreesWithThePatchProgramWhereTheFormatIsOnlyWarnedAbout) {
  const Bytes old_file = Random(100, 7);
  // Puts two ranges of the old file one after the other, each given as start and length.
  auto join = [&](std::size_t a, std::size_t a_length, std::size_t b, std::size_t b_length) {
    Bytes bytes(old_file.begin() + a, old_file.begin() + a + a_length);
    bytes.insert(bytes.end(), old_file.begin() + b, old_file.begin() + b + b_length);
    return bytes;
  };
  // The first is the opening 60 bytes twice, 120 in all; the second is the file with its halves
  // exchanged, still 100 bytes.
  const Bytes doubled = join(0, 60, 0, 60), swapped = join(50, 50, 0, 50);
  // The record is first made for the true result, so its CRCs are right. Then the lengths and the
  // stream are replaced, which lets a case state a length its commands do not keep.
  auto patch = [&](std::uint32_t old_length, std::uint32_t new_length, const Bytes& result, auto build) {
    payload_writer::Record r = payload_writer::PatchRecord("Tega18.exe", old_file, result);
    r.old_length = old_length;
    r.new_length = new_length;
    payload_writer::CommandStream stream;
    build(stream);
    r.stream = stream.bytes();
    return r;
  };
  auto new_file = [&](auto build) {
    payload_writer::Record r = payload_writer::NewFileRecord("Tega18.exe", old_file);
    payload_writer::CommandStream stream;
    build(stream);
    r.stream = stream.bytes();
    return r;
  };
  // Both judges are held to one row: action and box apply to inspect and to the run on the
  // machine, while target_after is compared with the machine's file only.
  struct Case {
    const char* name;
    payload_writer::Record record;
    bool target_there;
    std::string warning;
    Verdict action;
    std::string box;                 // the caption or text the program stops with
    std::optional<Bytes> target_after;  // the target when the run has ended
  };
  // A stated length that is too small does not stop the program as long as the CRC of the result
  // is right: 120 bytes are written for a length of 100. What stops it is a copy past the real end
  // of the old file, as with 101 bytes out of 100, or a copy with no old file at all. An absent
  // target_after means that the stopped run left no target behind.
  const std::vector<Case> cases = {
      {"commands past the new length are all written",
       patch(100, 100, doubled, [](auto& s) { s.Copy(0, 60).Copy(0, 60); }), true, "add up to 120 bytes",
       Verdict::kApply, "", doubled},
      {"a copy past the stated old length, inside the old file",
       patch(50, 100, swapped, [](auto& s) { s.Copy(50, 50).Copy(0, 50); }), true, "reaches past the old length 50",
       Verdict::kApply, "", swapped},
      {"a copy past the old file", patch(100, 101, old_file, [](auto& s) { s.Copy(0, 101); }), true,
       "reaches past the old length 100", Verdict::kStop, "差分情報に問題があります", old_file},
      {"a copy in a new-file record", new_file([](auto& s) { s.Copy(0, 100); }), false,
       "a copy command in a new-file record", Verdict::kStop, "差分情報に問題があります", std::nullopt},
      {"a new-file record with the time-stamp-only marker", new_file([](auto& s) { s.TimeStampOnly(); }), false,
       "time-stamp-only marker", Verdict::kStop, "ファイルがオープンできません", std::nullopt},
      {"the same with its target there", new_file([](auto& s) { s.TimeStampOnly(); }), true,
       "time-stamp-only marker", Verdict::kPassOver, "", old_file},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const Bytes payload = payload_writer::EncodeRecord(test.record);
    MemoryInstall install(test.target_there ? std::map<std::string, Bytes>{{"Tega18.exe", old_file}}
                                            : std::map<std::string, Bytes>{},
                          {});
    const Inspection inspection = install.Inspect(payload);
    const std::string& text = inspection.text;
    // Sound in spite of the warning: a warning alone does not make inspect reject the payload.
    EXPECT_TRUE(inspection.sound) << text;
    EXPECT_EQ(inspection.run_stops, test.action == Verdict::kStop) << text;
    EXPECT_NE(text.find("warning: "), std::string::npos) << text;
    EXPECT_NE(text.find(test.warning), std::string::npos) << text;
    EXPECT_EQ(Verdicts(inspection, payload), std::vector<Verdict>{test.action}) << text;
    if (!test.box.empty()) {
      EXPECT_NE(text.find(test.box), std::string::npos) << text;
    }

    // From here the same payload and the same target go to the patch program itself, on a fresh
    // machine for each case.
    patch_test::Machine m;
    m.InstallProgram(payload);
    if (test.target_there) m.AddFile("Tega18.exe", old_file);
    const int exit_code = m.Run();
    EXPECT_EQ(exit_code == 0, test.action != Verdict::kStop);
    EXPECT_EQ(m.File("Tega18.exe"), test.target_after);
    if (!test.box.empty()) {
      const auto boxes = m.Boxes();
      ASSERT_FALSE(boxes.empty());
      // Some of the expected words are the caption of the box and others its text, so either place
      // counts.
      EXPECT_TRUE(boxes.back().body == Sjis(test.box) || boxes.back().caption == Sjis(test.box));
    }
  }
}

}  // namespace
}  // namespace patch_maker

namespace patch_maker {
namespace {

// A scratch folder of this process, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() : path_(std::filesystem::temp_directory_path() / ("maker_output_test_" + std::to_string(::getpid()))) {
    // Removes what a former process with the same id may have left, since tests list everything in
    // this folder.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    // A directory is listed in no promised order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

// Drops the error text: a file that cannot be read gives no value, which a test can compare with
// std::nullopt.
std::optional<Bytes> Read(const std::filesystem::path& path) {
  std::string error;
  return ReadWholeFile(path, error);
}

void Write(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
}

// An output is made new under a name of its own and put in place whole, or
// the name keeps what it had; a name that stands already, even a link to
// another file, is never written through.
TEST(MakerOutput, PutsNewFilesInPlaceWholeOrNotAtAll) {
  ScratchFolder folder;
  const std::filesystem::path& at = folder.path();
  const Bytes before(1000, 0x11), piece1(10, 0x22), piece2(5, 0x33);
  Bytes whole = piece1;
  whole.insert(whole.end(), piece2.begin(), piece2.end());
  Write(at / "existing.bin", before);
  Write(at / "other.bin", before);
  // A link stands on the name the writer would try first for taken.bin. Opening it for writing
  // would change other.bin, so the writer has to use another name and leave the link alone.
  std::filesystem::create_symlink(at / "other.bin", at / "taken.bin.partial");

  struct Case {
    const char* name;
    std::string file;
    bool put_in_place;
    std::optional<Bytes> after;  // under the name when done
  };
  // The rows share one folder and run in this order: the last expects the new bytes in
  // existing.bin because the second row put them there.
  const std::vector<Case> cases = {
      {"a new file", "new.bin", true, whole},
      {"an existing file is replaced whole", "existing.bin", true, whole},
      {"the first temporary name is taken by a link", "taken.bin", true, whole},
      {"a file never put in place leaves nothing", "dropped.bin", false, std::nullopt},
      {"nor does it touch the file it would replace", "existing.bin", false, whole},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    std::string error;
    {
      // The inner block ends the life of the file object before the folder is looked at, so what
      // was not committed must be gone by then.
      NewFileBeside file(at / test.file);
      ASSERT_TRUE(file.Create(error)) << error;
      ASSERT_TRUE(file.Write(piece1, error) && file.Write(piece2, error)) << error;
      EXPECT_EQ(file.size(), whole.size());
      // Verified before it is put in place, so bytes that were written wrongly would not come to
      // stand under the final name.
      ASSERT_TRUE(file.Verify(error)) << error;
      if (test.put_in_place) {
        ASSERT_TRUE(file.Commit(error)) << error;
      }
    }
    EXPECT_EQ(Read(at / test.file), test.after);
    EXPECT_EQ(Read(at / "other.bin"), before) << "written through the link";
    std::vector<std::string> temporary;
    for (const std::string& name : folder.Names()) {
      if (name.find(".partial") != std::string::npos) temporary.push_back(name);
    }
    // The link made above is the one temporary name that may remain; the writer's own are gone
    // after a commit and after a drop alike.
    EXPECT_EQ(temporary, std::vector<std::string>{"taken.bin.partial"});
    EXPECT_TRUE(std::filesystem::is_symlink(at / "taken.bin.partial"));
  }
  {
    // The parent folder does not exist, so the failure already shows in Create.
    NewFileBeside file(at / "missing" / "out.bin");
    std::string error;
    EXPECT_FALSE(file.Create(error));
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
  }
}

// What was written is read back: a byte changed behind the writer's back,
// or bytes added after the last piece, are found.
TEST(MakerOutput, VerifyFindsBytesThatAreNotThoseWritten) {
  ScratchFolder folder;
  // The first change keeps the length at 100, so only reading the contents finds it; the second
  // leaves the 100 bytes as written and makes the file 101 long.
  const std::vector<std::pair<const char*, std::function<void(std::fstream&)>>> cases = {
      {"a byte changed", [](std::fstream& file) { file.seekp(3); file.put('x'); }},
      {"a byte added", [](std::fstream& file) { file.seekp(0, std::ios::end); file.put('x'); }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    NewFileBeside file(folder.path() / "out.bin");
    std::string error;
    ASSERT_TRUE(file.Create(error) && file.Write(Bytes(100, 0x44), error)) << error;
    // Opening for both reading and writing keeps the contents; for writing alone it would empty
    // the file.
    std::fstream other(file.temporary(), std::ios::in | std::ios::out | std::ios::binary);
    change(other);
    // Closing puts the buffered byte into the file; without it Verify could read the file before
    // the change.
    other.close();
    EXPECT_FALSE(file.Verify(error));
    EXPECT_NE(error.find(file.temporary().string()), std::string::npos) << error;
  }
  // No file was committed, so each was removed at the end of its turn and the next turn could use
  // the same name.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{});
}

// make writes the payload into its files as the records are made: the
// payload file and the patch program file hold, byte for byte, what making
// into memory gives; a list refused midway leaves nothing behind.
TEST(MakerOutput, WritesThePayloadAsItIsMade) {
  ScratchFolder folder;
  const RecordList list = ParseRecordList(kChain);
  ASSERT_EQ(list.error, "");
  MemorySourceFiles memory_files = ChainFiles();
  const MadePayload in_memory = MakePayload(list, memory_files);
  ASSERT_EQ(in_memory.error, "");
  const Bytes image(3000, 0x90);
  Bytes program;
  // The program file made in one step, as the measure for the one written piece by piece below.
  ASSERT_EQ(payload_writer::Assemble(image, in_memory.payload, program), payload_writer::AssembleStatus::kAssembled);

  // The program file first: the chain's earlier link is read back from it.
  auto make = [&](const RecordList& made_list, MadePayload& made) {
    NewFileBeside program_file(folder.path() / "program.bin"), payload_file(folder.path() / "payload.bin");
    Bytes head;
    std::string error;
    // Makes what stands before the payload in the program file. The sink then adds the payload
    // behind it, and the sum must equal what Assemble gave.
    ASSERT_EQ(payload_writer::AssembleHead(image, 0, patch::format::kMagicBytes, head),
              payload_writer::AssembleStatus::kAssembled);
    // Only the program file gets the head, so one stream of payload bytes lands at different
    // offsets in the two files.
    ASSERT_TRUE(program_file.Create(error) && program_file.Write(head, error) && payload_file.Create(error)) << error;
    PayloadFiles sink;
    sink.Add(program_file);
    sink.Add(payload_file);
    MemorySourceFiles files = ChainFiles();
    made = MakePayload(made_list, files, sink);
    // After a refusal neither file is committed, and both are removed when this function returns.
    // The result goes out through made because ASSERT macros need a function that returns nothing.
    if (made.error.empty()) {
      ASSERT_TRUE(program_file.Commit(error) && payload_file.Commit(error)) << error;
    }
  };
  MadePayload made;
  make(list, made);
  ASSERT_EQ(made.error, "");
  EXPECT_EQ(made.report.size(), in_memory.report.size());
  EXPECT_EQ(made.size, in_memory.payload.size());
  EXPECT_EQ(Read(folder.path() / "payload.bin"), in_memory.payload);
  EXPECT_EQ(Read(folder.path() / "program.bin"), program);

  // The good outputs are taken away so that the loop can ask for an empty folder.
  std::filesystem::remove(folder.path() / "payload.bin");
  std::filesystem::remove(folder.path() / "program.bin");
  // In the first list two records are already written when the missing file is met. In the second
  // the App.exe chain has reached v2, but the next link states v1 as its old file.
  for (const auto& [name, broken] : std::vector<std::pair<const char*, std::string>>{
           {"a file missing at the third record", std::regex_replace(kChain, std::regex("new = doc"), "new = gone")},
           {"a chain refused at its second link", std::regex_replace(kChain, std::regex("new = v3"), "old = v1\nnew = v3")}}) {
    SCOPED_TRACE(name);
    const RecordList broken_list = ParseRecordList(broken);
    ASSERT_EQ(broken_list.error, "");
    make(broken_list, made);
    EXPECT_NE(made.error, "");
    // made still held the good result of the call before, so an empty report shows that the
    // refusal replaced it.
    EXPECT_TRUE(made.report.empty());
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});
  }
}

// A dry run whose idle files are all laid aside in a file gives the same run,
// file for file, as one that keeps them in memory.
TEST(MakerInspect, LaysIdleFilesAsideWithoutChangingTheRun) {
  MemorySourceFiles files = ChainFiles();
  const MadePayload made = MakePayload(ParseRecordList(kChain), files);
  ASSERT_EQ(made.error, "");
  const Bytes& v1 = files.files["v1"];
  // Writes a whole run as one text: the outcome, the fate and changes of each record, then the
  // size and CRC of each file known at the end. Two runs are equal when their texts are.
  auto run = [&](std::uint64_t idle_bytes_in_memory) {
    MemoryInstall install({{"App.exe", v1}, {"Old.dll", v1}}, {{"SYSTEM\\Sys.ini", files.files["ini"]}});
    auto memory = std::make_unique<MemoryFiles>(install, idle_bytes_in_memory);
    const DryRunResult result = DryRun(made.payload, 0, *memory);
    std::string text = std::to_string(static_cast<int>(result.outcome)) + "\n";
    for (const RecordRun& record : result.records) {
      text += std::to_string(static_cast<int>(record.fate)) + " " + std::to_string(record.boxes.size()) + "\n";
      for (const FileChange& change : record.changes) {
        text += change.name + (change.gone ? " gone " : " ") + change.was + " " + std::to_string(change.size) + " " +
                std::to_string(change.crc) + "\n";
      }
    }
    for (const auto& [key, named] : memory->Known()) {
      // Passes over names known to be absent and folders, neither of which has contents to read.
      if (named.body && !named.body->folder) {
        // Asks for the contents again after the run, so files laid aside must also come back
        // unharmed.
        const auto content = memory->Content(*named.body);
        text += key + " " + std::to_string(content->size()) + " " + std::to_string(payload_writer::FileCrc(*content)) + "\n";
      }
    }
    return text;
  };
  const std::string kept = run(MemoryFiles::kIdleBytesInMemory);
  // The CRC of v3 shows that the run went through both patches; two runs that had done nothing
  // would be equal as well.
  EXPECT_NE(kept.find(std::to_string(payload_writer::FileCrc(files.files["v3"]))), std::string::npos) << kept;
  // With a limit of 0 bytes no idle file may stay in memory.
  EXPECT_EQ(run(0), kept);
}

}  // namespace
}  // namespace patch_maker
