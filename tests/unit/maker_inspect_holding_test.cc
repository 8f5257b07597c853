// inspect of a front end's packed resource unpacks into a temporary file
// with no name (nothing is left in the folder, whatever happens), lists the
// patch program file exactly as it lists the file itself, and tells a
// damaged resource (a problem of the payload) from a temporary file that
// cannot be made or written (an error of the inspection). Letting go of the
// pages read changes nothing in the listing or the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "patch_resource/patch_file_pieces.h"
#include "tests/support/pe_resource_stand_in.h"
#include "tools/patch_maker/inspect.h"
#include "tools/payload_writer/payload_writer.h"

namespace patch_maker {
namespace {

namespace fs = std::filesystem;
namespace writer = payload_writer;

class TempFolder {
 public:
  explicit TempFolder(const std::string& name)
      : path_(fs::temp_directory_path() / ("maker_holding_" + name + "_" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_ / "inflate");
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  fs::path inflate() const { return path_ / "inflate"; }
  bool InflateFolderIsEmpty() const { return fs::is_empty(inflate()); }

 private:
  fs::path path_;
};

const std::string kInstall = "C:\\ZUZAROD\\TEGA18\\";

// A patch program file of a new file, a patch of a file larger than a page,
// and a delete; the files it patches, for a run.
struct Fixture {
  Bytes program;
  MemorySource install;
};

Fixture MakeFixture() {
  Bytes old_file(300000), new_file(300000);
  for (std::size_t i = 0; i < old_file.size(); ++i) old_file[i] = static_cast<std::uint8_t>(i * 31 + i / 977);
  new_file = old_file;
  for (std::size_t i = 0; i < new_file.size(); i += 5000) new_file[i] ^= 0x5A;
  Bytes payload;
  for (const writer::Record& record : {writer::NewFileRecord("README.TXT", Bytes(70000, 'r')),
                                       writer::PatchRecord("Tega18.exe", old_file, new_file),
                                       writer::DeleteRecord("OLD.DLL")}) {
    const Bytes bytes = writer::EncodeRecord(record);
    payload.insert(payload.end(), bytes.begin(), bytes.end());
  }
  Fixture fixture;
  EXPECT_EQ(writer::Assemble(testing_support::PeStandIn(), payload, fixture.program), writer::AssembleStatus::kAssembled);
  fixture.install.AddFile(kInstall + "Tega18.exe", old_file);
  fixture.install.AddFile(kInstall + "OLD.DLL", Bytes(10, 'o'));
  return fixture;
}

Bytes Resource(const Bytes& carried) { return testing_support::PeWithNamedResource("PATCHDAT", "PATCH", carried); }

// The listing from the line after `line` on.
std::string After(const std::string& text, const std::string& line) {
  const auto at = text.find(line);
  return at == std::string::npos ? "(no line " + line + ")" : text.substr(text.find('\n', at) + 1);
}

TEST(MakerInspectHolding, ListsAndRunsACarriedPatchProgramFileAsTheFileItself) {
  Fixture fixture = MakeFixture();
  const InstallPlace place{fixture.install, {}, {}};
  const Inspection direct = InspectPayload(fixture.program, &place);
  ASSERT_TRUE(direct.sound && !direct.run_stops) << direct.text;
  const std::string listing = After(direct.text, "file: ");
  TempFolder temp("carried");
  struct Case {
    const char* name;
    Bytes carried;
    std::string line;  // the line that tells the resource
  };
  const Case cases[] = {
      {"stored", fixture.program, "in its resource PATCHDAT/PATCH: "},
      {"packed", patch_resource::PackPatchFile(fixture.program),
       "packed in its resource PATCHDAT/PATCH: " +
           std::to_string(patch_resource::PackPatchFile(fixture.program).size()) + " bytes, unpacked " +
           std::to_string(fixture.program.size()) + " bytes"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    InspectHolding holding;
    holding.temporary_folder = temp.inflate();
    const Inspection carried = InspectPayload(Resource(test.carried), &place, holding);
    EXPECT_TRUE(carried.error.empty()) << carried.error;
    EXPECT_TRUE(carried.sound && !carried.run_stops) << carried.text;
    EXPECT_EQ(After(carried.text, test.line), listing);
    EXPECT_TRUE(temp.InflateFolderIsEmpty()) << "the temporary file has no name";
  }
}

// Each damage of the packed data is the payload's problem, as the front end
// would meet it; nothing is left in the temporary folder.
TEST(MakerInspectHolding, ADamagedPackedResourceIsAProblemOfThePayload) {
  const Bytes program = MakeFixture().program;
  const Bytes deflated = patch_resource::PackPatchFile(program);
  auto announcing = [&](std::uint64_t length) {
    Bytes lying = deflated;
    for (int i = 0; i < 8; ++i) lying[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return lying;
  };
  struct Case {
    const char* name;
    Bytes resource;
    const char* reason;
  };
  const Case cases[] = {
      {"cut short", Bytes(deflated.begin(), deflated.end() - 100), "a piece runs past its end"},
      {"header cut short", Bytes(deflated.begin(), deflated.begin() + 12), "its header is cut short"},
      {"announces more", announcing(program.size() + 1), "a piece does not give its length"},
      {"announces less", announcing(program.size() - 1), "a piece does not give its length"},
      {"deflated pieces of an earlier build", [&] { Bytes earlier = deflated; earlier[5] = 'Z', earlier[7] = '2'; return earlier; }(),
       "it holds the deflated pieces of an earlier build"},
      {"bytes after its end", [&] { Bytes more = deflated; more.push_back(0); return more; }(),
       "data after its last piece"},
  };
  TempFolder temp("damaged");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    InspectHolding holding;
    holding.temporary_folder = temp.inflate();
    const Inspection inspection = InspectPayload(Resource(test.resource), nullptr, holding);
    EXPECT_TRUE(inspection.error.empty()) << inspection.error;
    EXPECT_FALSE(inspection.sound);
    EXPECT_NE(inspection.text.find(std::string("PROBLEM: The patch program resource is damaged: ") + test.reason),
              std::string::npos)
        << inspection.text;
    EXPECT_TRUE(temp.InflateFolderIsEmpty());
  }
}

// Writes beyond this many bytes fail (EFBIG) while it stands.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, before_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    signal(SIGXFSZ, SIG_DFL);
  }

 private:
  rlimit before_{};
};

TEST(MakerInspectHolding, ATemporaryFileThatCannotBeMadeOrWrittenIsAnErrorNotAProblem) {
  const Bytes resource = Resource(patch_resource::PackPatchFile(MakeFixture().program));
  TempFolder temp("unmade");
  fs::create_directory_symlink(temp.inflate(), temp.path() / "link");
  struct Case {
    const char* name;
    fs::path folder;
    bool limited;
    const char* says;
  };
  const Case cases[] = {
      {"no such folder", temp.path() / "missing", false, "not a folder, or a link"},
      {"a link to a folder", temp.path() / "link", false, "not a folder, or a link"},
      {"a file, not a folder", temp.path() / "file", false, "not a folder, or a link"},
      {"the file cannot grow", temp.inflate(), true, "cannot be written after "},
  };
  std::ofstream(temp.path() / "file") << "x";
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    InspectHolding holding;
    holding.temporary_folder = test.folder;
    Inspection inspection;
    {
      std::optional<FileSizeLimit> limit;
      if (test.limited) limit.emplace(4096);
      inspection = InspectPayload(resource, nullptr, holding);
    }
    EXPECT_NE(inspection.error.find("the temporary file for the unpacked patch program file"), std::string::npos)
        << inspection.error;
    EXPECT_NE(inspection.error.find(test.says), std::string::npos) << inspection.error;
    EXPECT_EQ(inspection.text.find("PROBLEM"), std::string::npos) << inspection.text;
    EXPECT_FALSE(inspection.sound);
    EXPECT_TRUE(temp.InflateFolderIsEmpty());
  }
}

// The listing and the run of a mapped file whose pages are let go as they
// are read are those of the same bytes held in memory.
TEST(MakerInspectHolding, LettingGoOfPagesLeavesTheListingAndTheRunAsTheyAre) {
  Fixture fixture = MakeFixture();
  TempFolder temp("pages");
  for (const auto& [name, bytes] : {std::pair{"program.exe", fixture.program},
                                    std::pair{"Update.exe", Resource(patch_resource::PackPatchFile(fixture.program))}}) {
    SCOPED_TRACE(name);
    std::ofstream(temp.path() / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ReadOnlyFile mapped;
    std::string error;
    ASSERT_TRUE(mapped.Open(temp.path() / name, error)) << error;
    InspectHolding holding;
    holding.temporary_folder = temp.inflate();
    holding.release = [&mapped](ByteView passed) { mapped.ReleasePages(passed); };
    for (const bool with_run : {false, true}) {
      const InstallPlace place{fixture.install, {}, {}};
      const Inspection held = InspectPayload(bytes, with_run ? &place : nullptr, {{}, temp.inflate()});
      const Inspection released = InspectPayload(mapped.bytes(), with_run ? &place : nullptr, holding);
      EXPECT_TRUE(held.sound) << held.text;
      EXPECT_EQ(released.text, held.text);
    }
  }
}

// patch_maker inspect as scripts run it: the exit code is 0 only for a
// listing of a sound payload; a temporary file that cannot be made is said on
// standard error.
TEST(MakerInspectHolding, TheCommandLineSaysWhyAnInflationFailsAndExitsWithOne) {
  TempFolder temp("cli");
  const Bytes deflated = patch_resource::PackPatchFile(MakeFixture().program);
  struct Case {
    const char* name;
    Bytes file;
    std::string tmpdir;
    int exit_code;
    const char* out;  // in standard output
    const char* err;  // in standard error
  };
  const Case cases[] = {
      {"sound", Resource(deflated), temp.inflate().string(), 0, "the payload follows the format: 3 records", ""},
      {"damaged", Resource(Bytes(deflated.begin(), deflated.end() - 9)), temp.inflate().string(), 1,
       "PROBLEM: The patch program resource is damaged", ""},
      {"no temporary folder", Resource(deflated), (temp.path() / "missing").string(), 1, "file: ",
       "no temporary folder to unpack the patch program file into"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path file = temp.path() / "Update.exe";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(test.file.data()), test.file.size());
    const std::string command = "TMPDIR='" + test.tmpdir + "' " + PATCH_MAKER_CLI + " inspect '" + file.string() +
                                "' >'" + (temp.path() / "out").string() + "' 2>'" + (temp.path() / "err").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), test.exit_code);
    auto read = [&](const char* name) {
      std::ifstream in(temp.path() / name);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_NE(read("out").find(test.out), std::string::npos) << read("out");
    EXPECT_NE(read("err").find(test.err), std::string::npos) << read("err");
    EXPECT_TRUE(temp.InflateFolderIsEmpty());
  }
}

}  // namespace
}  // namespace patch_maker
