// inspect --install is a dry run of the patch program's engine: over
// generated payloads and install folders its prediction is what the engine
// does over the recording fake, box for box and file for file; the folder it
// reads is left as it was; and a target named like its own backup is
// predicted to stop, and refused by make.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/sjis.h"
#include "tests/unit/maker_memory_files.h"
#include "tests/unit/patch_test_support.h"
#include "tools/patch_maker/disk_folders.h"
#include "tools/patch_maker/inspect.h"
#include "tools/patch_maker/payload_maker.h"
#include "tools/shift_jis/shift_jis.h"
#include "tools/sample_product/random.h"

namespace patch_maker {
namespace {

namespace fs = std::filesystem;
using patch_test::kFolder;
using testing_support::Sjis;

const std::string kWindows = "C:\\WINDOWS\\";

// A folder of its own under the system's temporary folder, removed after.
class TempFolder {
 public:
  TempFolder() : path_(fs::temp_directory_path() / ("maker_dry_run_" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

fs::path OnDisk(const fs::path& root, const std::string& cp932) {
  const std::string utf8 = shift_jis::Cp932ToUtf8(cp932);
  std::string relative = utf8;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return root / fs::path(std::u8string(relative.begin(), relative.end()));
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Every entry below a folder: its bytes (empty for folders) and last-write time.
std::map<fs::path, std::pair<Bytes, fs::file_time_type>> Everything(const fs::path& root) {
  std::map<fs::path, std::pair<Bytes, fs::file_time_type>> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    Bytes bytes;
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    entries[entry.path()] = {bytes, fs::last_write_time(entry.path())};
  }
  return entries;
}

// inspect --install over folders on disk; the folders' source lives as long
// as the inspection's files.
struct DiskInspection {
  std::unique_ptr<DiskFolders> folders;
  Inspection inspection;
};

DiskInspection InspectOnDisk(ByteView file, const fs::path& install, const fs::path& windows) {
  const RunPlace place;
  DiskInspection result{std::make_unique<DiskFolders>(place, install, windows), {}};
  DiskFolders* folders = result.folders.get();
  const InstallPlace at{*folders, place, [folders] { return folders->reached_unknown; }};
  result.inspection = InspectPayload(file, &at);
  return result;
}

// One generated case: files of an install folder and of the Windows folder,
// and a payload of records of every kind and flag over them.
struct Case {
  std::map<std::string, Bytes> files;  // whole Windows path -> bytes
  std::vector<std::string> folders;    // whole Windows paths
  std::vector<std::string> read_only;
  Bytes payload;
};

// Any combination of the flags a record list may give.
std::uint8_t ListedFlags(sample_product::Random& random) {
  return static_cast<std::uint8_t>(random.Below(256) & patch::format::kListedFlagBits);
}

Case Generate(std::uint64_t seed) {
  sample_product::Random random(seed);
  auto content = [&](std::uint32_t version) { return patch_test::Content(200 + version * 37, version + 1); };
  // Targets, backups and targets named like a backup; some in a folder.
  const std::vector<std::pair<std::string, std::string>> places = {
      {"", "APP.EXE"}, {"", "App.OLD"}, {"", "DATA.OLD"}, {"", "data.bin"}, {"", "Lib.dll"},
      {"SUB", "x.txt"}, {"SUB", "X.OLD"}, {"*", "Sys.ini"}, {"", Sjis("表.txt")}, {"", "NOEXT"}};
  auto path_of = [&](const std::pair<std::string, std::string>& at) {
    if (at.first == "*") return kWindows + at.second;
    return kFolder + (at.first.empty() ? "" : at.first + "\\") + at.second;
  };
  Case made;
  if (random.Chance(70)) made.folders.push_back(kFolder + "SUB");
  for (const auto& at : places) {
    if (at.first == "SUB" && made.folders.empty()) continue;
    if (random.Chance(60)) made.files[path_of(at)] = content(random.Below(4));
    if (random.Chance(5) && made.files.contains(path_of(at))) made.read_only.push_back(path_of(at));
  }
  std::vector<payload_writer::Record> records;
  const std::uint32_t count = random.Between(1, 5);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto& at = places[random.Below(static_cast<std::uint32_t>(places.size()))];
    const Bytes old_file = content(random.Below(4)), new_file = content(random.Below(4));
    payload_writer::Record record;
    switch (random.Below(10)) {
      case 0: case 1: case 2: case 3:
        record = payload_writer::PatchRecord(at.second, old_file, new_file, ListedFlags(random));
        break;
      case 4:
        record = payload_writer::TimeStampOnlyRecord(at.second, old_file,
                                                     {2007, static_cast<std::int8_t>(random.Chance(20) ? 13 : 5), 1});
        // No-backup means nothing to a time-stamp record.
        record.flags = static_cast<std::uint8_t>(ListedFlags(random) & patch::format::kOptionalFlag);
        break;
      case 5: case 6:
        record = payload_writer::NewFileRecord(at.second, new_file);
        break;
      case 7: case 8:
        record = payload_writer::DeleteRecord(at.second);
        break;
      default:
        record = payload_writer::ShowDocumentRecord(at.second);
        break;
    }
    record.destination_folder = at.first;
    if (random.Chance(10) && !record.stream.empty()) {
      record.stream = payload_writer::CommandStream().Copy(0, record.new_length + 50).bytes();  // past the old file
    }
    records.push_back(record);
    if (patch::format::KindOfFlags(record.flags) == patch::format::RecordKind::kShowDocument) break;
  }
  for (const auto& record : records) {
    const Bytes encoded = payload_writer::EncodeRecord(record);
    made.payload.insert(made.payload.end(), encoded.begin(), encoded.end());
  }
  return made;
}

TEST(MakerDryRun, PredictsWhatTheEngineDoesOverTheFake) {
  std::set<RecordFate> fates;
  std::set<std::string> captions;
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const Case test = Generate(seed);

    patch_test::Machine machine;
    machine.InstallProgram(test.payload);
    machine.fake.files.AddFolder(kWindows);
    for (const std::string& folder : test.folders) machine.fake.files.AddFolder(folder);
    for (const auto& [path, bytes] : test.files) machine.fake.files.AddFile(path, bytes);
    for (const std::string& path : test.read_only) machine.fake.files.SetAttributes(path, platform::kAttributeReadOnly);
    const int exit_code = machine.Run();

    TempFolder temp;
    const fs::path install = temp.path() / "install", windows = temp.path() / "windows";
    fs::create_directories(install);
    fs::create_directories(windows);
    for (const std::string& folder : test.folders) fs::create_directories(OnDisk(install, folder.substr(kFolder.size())));
    auto disk_path = [&](const std::string& path) {
      return path.starts_with(kWindows) ? OnDisk(windows, path.substr(kWindows.size()))
                                        : OnDisk(install, path.substr(kFolder.size()));
    };
    for (const auto& [path, bytes] : test.files) WriteFile(disk_path(path), bytes);
    for (const std::string& path : test.read_only) {
      fs::permissions(disk_path(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    }
    const Bytes program = *machine.fake.files.Content(patch_test::kProgram);
    const DiskInspection dry = InspectOnDisk(program, install, windows);
    const Inspection& inspection = dry.inspection;
    ASSERT_TRUE(inspection.run);
    const DryRunResult& run = *inspection.run;
    for (const RecordRun& record : run.records) fates.insert(record.fate);
    // Each record the run reached begins where the engine said the one before ends.
    for (std::size_t i = 1; i < run.records.size(); ++i) {
      EXPECT_EQ(run.records[i].position, run.records[i - 1].end) << inspection.text;
    }
    for (const ShownBox& box : run.boxes) captions.insert(box.caption);

    EXPECT_EQ(run.outcome == patch::RunOutcome::kStopped ? 1 : 0, exit_code) << inspection.text;
    EXPECT_EQ(inspection.run_stops, exit_code == 1) << inspection.text;
    std::vector<patch_test::Box> predicted;
    for (const ShownBox& box : run.boxes) {
      predicted.push_back({box.owned ? "1" : "0", box.body, box.caption, std::to_string(box.type)});
    }
    EXPECT_EQ(predicted, machine.Boxes()) << inspection.text;

    // File for file: what the engine left over the fake, and the dry run.
    std::map<std::string, Bytes> left = machine.fake.files.Snapshot();
    left.erase(patch_test::kProgram);
    for (const auto& [name, bytes] : left) {
      const auto body = inspection.files->At(name);
      ASSERT_TRUE(body && !body->folder) << shift_jis::Cp932ToUtf8(name) << "\n" << inspection.text;
      EXPECT_TRUE(*inspection.files->Content(*body) == bytes) << shift_jis::Cp932ToUtf8(name) << "\n" << inspection.text;
    }
    for (const auto& [key, named] : inspection.files->Known()) {
      if (named.body && !named.body->folder) {
        EXPECT_TRUE(machine.fake.files.Content(named.name)) << shift_jis::Cp932ToUtf8(named.name) << "\n" << inspection.text;
      }
    }
    if (HasFatalFailure() || HasFailure()) return;
  }
  // The cases reach every fate of a record and the boxes that matter.
  EXPECT_EQ(fates, (std::set<RecordFate>{RecordFate::kApplied, RecordFate::kPassedOver, RecordFate::kCreated,
                                         RecordFate::kDeleted, RecordFate::kStopped, RecordFate::kEnded}));
  for (patch::Box box : {patch::Box::kSourceCrcMismatch, patch::Box::kOpenFailed, patch::Box::kBackupRenameFailed,
                         patch::Box::kTimeStampFailed, patch::Box::kPayloadDamaged, patch::Box::kFinished,
                         patch::Box::kShowingDocument, patch::Box::kTargetDeleteFailed}) {
    EXPECT_TRUE(captions.contains(CatalogueBox(box).caption)) << static_cast<int>(box);
  }
}

// Three files, each with a time of its own, and a payload that rebuilds,
// stamps, deletes and creates: the folder is as it was after the dry run.
TEST(MakerDryRun, LeavesTheFolderItReadsAlone) {
  TempFolder temp;
  const Bytes v1 = patch_test::Content(5000, 1), v2 = patch_test::Content(5200, 2), ini = patch_test::Content(40, 3);
  WriteFile(temp.path() / "App.exe", v1);
  WriteFile(temp.path() / "Old.dll", v1);
  WriteFile(temp.path() / "sub" / "Sys.ini", ini);
  fs::last_write_time(temp.path() / "App.exe", fs::file_time_type::clock::now() - std::chrono::hours(100));
  fs::last_write_time(temp.path() / "Old.dll", fs::file_time_type::clock::now() - std::chrono::hours(200));
  payload_writer::Record stamp = payload_writer::TimeStampOnlyRecord("Sys.ini", ini, {2008, 2, 3});
  stamp.destination_folder = "SUB";
  const Bytes payload = patch_test::Payload({payload_writer::PatchRecord("App.exe", v1, v2), stamp,
                                             payload_writer::DeleteRecord("Old.dll"),
                                             payload_writer::NewFileRecord("New.txt", ini)});
  const auto before = Everything(temp.path());
  const DiskInspection dry = InspectOnDisk(payload, temp.path(), temp.path() / "no windows");
  const Inspection& inspection = dry.inspection;
  EXPECT_EQ(Everything(temp.path()), before);
  EXPECT_FALSE(inspection.run_stops) << inspection.text;
  for (const char* expected :
       {"record 1: apply", "\"C:\\ZUZAROD\\TEGA18\\App.exe\": new content, 5200 bytes",
        "\"C:\\ZUZAROD\\TEGA18\\App.OLD\": the file that was \"C:\\ZUZAROD\\TEGA18\\App.exe\"",
        "\"C:\\ZUZAROD\\TEGA18\\SUB\\Sys.ini\": last-write time 2008-02-03 00:00:00",
        "\"C:\\ZUZAROD\\TEGA18\\Old.dll\": gone", "\"C:\\ZUZAROD\\TEGA18\\New.txt\": new content, 40 bytes",
        "the run ends with \"正常終了\" (exit code 0)"}) {
    EXPECT_NE(inspection.text.find(expected), std::string::npos) << expected << "\n" << inspection.text;
  }
}

// A target named like its own backup: the engine stops at it with its box,
// leaving its temporary file; inspect says so, and make refuses the list.
TEST(MakerDryRun, ATargetNamedLikeItsBackupStopsTheRun) {
  const Bytes old_file = patch_test::Content(3000, 1);
  Bytes new_file = old_file;
  new_file[100] ^= 1;
  MemorySourceFiles files;
  files.files = {{"old.bin", old_file}, {"new.bin", new_file}};
  const RecordList list = ParseRecordList("[patch]\ntarget = DATA.OLD\nold = old.bin\nnew = new.bin\n");
  ASSERT_EQ(list.error, "");
  const MadePayload made = MakePayload(list, files);
  EXPECT_NE(made.error.find("line 1 (DATA.OLD)"), std::string::npos) << made.error;
  EXPECT_NE(made.error.find("the box \"ファイル名が変更できません\": \"C:\\ZUZAROD\\TEGA18\\DATA.OLD\""), std::string::npos)
      << made.error;
  EXPECT_TRUE(made.payload.empty());

  const Bytes payload = patch_test::Payload({payload_writer::PatchRecord("DATA.OLD", old_file, new_file)});
  TempFolder temp;
  WriteFile(temp.path() / "DATA.OLD", old_file);
  const DiskInspection dry = InspectOnDisk(payload, temp.path(), temp.path());
  const Inspection& inspection = dry.inspection;
  EXPECT_TRUE(inspection.run_stops);
  for (const char* expected : {"record 1: stop", "the box \"ファイル名が変更できません\": \"C:\\ZUZAROD\\TEGA18\\DATA.OLD\"",
                               "\"C:\\ZUZAROD\\TEGA18\\UPDATE.TMP\": new content", "the run stops there (exit code 1)"}) {
    EXPECT_NE(inspection.text.find(expected), std::string::npos) << expected << "\n" << inspection.text;
  }
}

}  // namespace
}  // namespace patch_maker
