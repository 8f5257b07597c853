// The engine tells its observer each record's fate and end as it decides
// them: one row per fate, each over the recording fake, with where every
// record the run reached begins and ends.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "patch_program/engine.h"
#include "patch_program/loader.h"
#include "patch_program/payload.h"
#include "tests/unit/patch_test_support.h"

namespace {

using patch::RecordFate;
using patch_test::Bytes;
using payload_writer::Record;

struct Told {
  std::size_t position;
  RecordFate fate;
  std::size_t end;
  friend bool operator==(const Told&, const Told&) = default;
};

std::ostream& operator<<(std::ostream& out, const Told& told) {
  return out << "{" << told.position << ", fate " << static_cast<int>(told.fate) << ", " << told.end << "}";
}

class Taking : public patch::RecordObserver {
 public:
  std::vector<Told> told;
  void Decided(std::size_t position, RecordFate fate, std::size_t end) override { told.push_back({position, fate, end}); }
};

// Runs the program as its start-up does, with an observer.
std::vector<Told> RunObserved(patch_test::Machine& machine) {
  auto platform = machine.fake.View();
  patch::RunState state;
  state.module_path.Assign(patch_test::kProgram);
  state.windows_folder.Assign("C:\\WINDOWS");
  Taking taking;
  if (patch::LoadProgramImage(platform, state) && patch::FindFirstRecord(platform, state)) {
    patch::ApplyRecords(platform, state, taking);
  }
  patch::ReleaseProgram(platform.files, state);
  return taking.told;
}

// What a row expects of record `record`: a fate, and an end that is the
// record's own end or, for the record that stopped or ended the run, its
// position.
struct Expected {
  std::size_t record;
  RecordFate fate;
  bool ends_at_own_position = false;
};

const Bytes kV1 = patch_test::Content(300, 1), kV2 = patch_test::Content(320, 2), kV3 = patch_test::Content(280, 3);

Record Optional(Record record) {
  record.flags |= patch::format::kOptionalFlag;
  return record;
}

TEST(PatchObserver, TellsEachRecordsFateAndEndAndTheWindowServicesEachFate) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Bytes>> files;
    std::vector<Record> records;
    Bytes tail;  // after the last record
    std::vector<Expected> expected;
  };
  const std::vector<Case> cases = {
      {"applied, then a chain's next link", {{"App.exe", kV1}},
       {payload_writer::PatchRecord("App.exe", kV1, kV2), payload_writer::PatchRecord("App.exe", kV2, kV3)}, {},
       {{0, RecordFate::kApplied}, {1, RecordFate::kApplied}}},
      {"an optional record for another version is passed over", {{"App.exe", kV2}},
       {Optional(payload_writer::PatchRecord("App.exe", kV1, kV2)), payload_writer::PatchRecord("App.exe", kV2, kV3)},
       {}, {{0, RecordFate::kPassedOver}, {1, RecordFate::kApplied}}},
      {"a required record for another version stops the run", {{"App.exe", kV3}},
       {payload_writer::PatchRecord("App.exe", kV1, kV2), payload_writer::NewFileRecord("New.dat", kV1)}, {},
       {{0, RecordFate::kStopped, true}}},
      {"a new file is created, and passed over once it is there", {{"Have.dat", kV3}},
       {payload_writer::NewFileRecord("New.dat", kV1), payload_writer::NewFileRecord("Have.dat", kV2)}, {},
       {{0, RecordFate::kCreated}, {1, RecordFate::kPassedOver}}},
      {"a delete, with and without its target", {{"Old.dll", kV1}},
       {payload_writer::DeleteRecord("Old.dll"), payload_writer::DeleteRecord("Gone.dll")}, {},
       {{0, RecordFate::kDeleted}, {1, RecordFate::kDeleted}}},
      {"a time-stamp-only record is applied", {{"App.exe", kV1}},
       {payload_writer::TimeStampOnlyRecord("App.exe", kV1, {2008, 3, 4})}, {}, {{0, RecordFate::kApplied}}},
      {"a show-document record ends the run", {{"App.exe", kV1}},
       {payload_writer::PatchRecord("App.exe", kV1, kV2), payload_writer::ShowDocumentRecord("readme.txt"),
        payload_writer::DeleteRecord("App.exe")},
       {}, {{0, RecordFate::kApplied}, {1, RecordFate::kEnded, true}}},
      {"a first show-document record ends the run quietly", {},
       {payload_writer::ShowDocumentRecord("readme.txt")}, {}, {{0, RecordFate::kEnded, true}}},
      {"damaged bytes after a record stop the run at that record", {{"App.exe", kV1}},
       {payload_writer::PatchRecord("App.exe", kV1, kV2)}, {'X', 'Y', 'Z'}, {{0, RecordFate::kStopped, true}}},
      {"a next record whose target is missing stops the run there", {{"App.exe", kV1}},
       {payload_writer::PatchRecord("App.exe", kV1, kV2), payload_writer::PatchRecord("Lib.dll", kV1, kV2)}, {},
       {{0, RecordFate::kApplied}, {1, RecordFate::kStopped, true}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Bytes payload;
    std::vector<std::size_t> starts;
    for (const Record& record : test.records) {
      starts.push_back(payload.size());
      const Bytes encoded = payload_writer::EncodeRecord(record);
      payload.insert(payload.end(), encoded.begin(), encoded.end());
    }
    starts.push_back(payload.size());
    payload.insert(payload.end(), test.tail.begin(), test.tail.end());
    patch_test::Machine machine, shipped;
    for (patch_test::Machine* m : {&machine, &shipped}) {
      m->InstallProgram(payload);
      for (const auto& [name, bytes] : test.files) m->AddFile(name, bytes);
    }
    const auto first = patch::FindFirstRecordPosition(*machine.fake.files.Content(patch_test::kProgram));
    ASSERT_TRUE(first);

    std::vector<Told> expected;
    std::vector<fake::FakePatchUi::Told> expected_by_ui;
    for (const Expected& row : test.expected) {
      const std::size_t position = *first + starts[row.record];
      expected.push_back({position, row.fate, row.ends_at_own_position ? position : *first + starts[row.record + 1]});
      expected_by_ui.push_back({static_cast<unsigned>(row.fate), patch_test::kFolder + test.records[row.record].target_name});
    }
    EXPECT_EQ(RunObserved(machine), expected);
    // The shipped run has no observer; its window services hear the same.
    shipped.Run();
    EXPECT_EQ(shipped.fake.ui.records, expected_by_ui);
  }
}

}  // namespace
