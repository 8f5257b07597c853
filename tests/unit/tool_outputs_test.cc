// The tools that write files, run as scripts run them: an output that is the
// same file as one of the inputs, however the path reaches it, is refused
// with a message and a non-zero exit code, and nothing in the folder changes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// Every entry of a folder: a file's size and a hash of its bytes, or where a
// symbolic link points.
using Snapshot = std::map<std::string, std::string>;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

Snapshot Take(const fs::path& folder) {
  Snapshot snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_symlink()) {
      snapshot[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      const std::string bytes = ReadAll(entry.path());
      snapshot[name] = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
    } else {
      snapshot[name] = "folder";
    }
  }
  return snapshot;
}

// The inputs both tools read, and links of each kind to them.
void MakeFixture(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder / "sub");
  std::string old_file(3000, '\x07');
  std::string new_file = old_file;
  new_file[1500] = '\x08';
  WriteAll(folder / "old.bin", old_file);
  WriteAll(folder / "new.bin", new_file);
  WriteAll(folder / "list.records",
           "[patch]\ntarget = Tega18.exe\nold = old.bin\nnew = new.bin\ntime = 2007-06-13 13:02:06\n");
  WriteAll(folder / "image.bin", "MZ image");
  WriteAll(folder / "record.bin", "record bytes");
  fs::create_hard_link(folder / "old.bin", folder / "old_hard.bin");
  fs::create_hard_link(folder / "new.bin", folder / "new_hard.bin");
  fs::create_symlink("new.bin", folder / "new_link.bin");
  fs::create_symlink("record.bin", folder / "record_link.bin");
}

struct Outcome {
  int exit_code;
  std::string errors;
};

// Runs a command line in `folder`, so that relative paths are taken from it.
Outcome RunIn(const fs::path& folder, const std::string& command) {
  const fs::path errors = folder.string() + ".errors";
  const std::string line = "cd '" + folder.string() + "' && " + command + " >/dev/null 2>'" + errors.string() + "'";
  const int status = std::system(line.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(errors)};
}

const std::string kMaker = PATCH_MAKER_CLI;
const std::string kWriter = PAYLOAD_WRITER_CLI;

struct Case {
  const char* name;
  std::string command;
};

TEST(ToolOutputs, AnOutputThatIsAnInputIsRefusedAndNothingChanges) {
  const fs::path folder = fs::path(testing::TempDir()) / "tool_outputs";
  const Case cases[] = {
      // patch_maker make: the record list, the image, the old and new files
      {"--payload is the record list", kMaker + " make list.records --payload list.records"},
      {"--payload is the old file after ./", kMaker + " make list.records --payload ./old.bin"},
      {"--payload is a hard link to the old file", kMaker + " make list.records --payload old_hard.bin"},
      {"--payload is a symbolic link to the new file", kMaker + " make list.records --payload new_link.bin"},
      {"--program is the image; --payload is not written either",
       kMaker + " make list.records --payload fresh.bin --image image.bin --program image.bin"},
      {"--program is the record list through sub/..",
       kMaker + " make list.records --image image.bin --program sub/../list.records"},
      // payload_writer record: --old and --new
      {"record --out is --old", kWriter + " record --out old.bin --target t --old old.bin --new new.bin"},
      {"record --out is a hard link to --new",
       kWriter + " record --out new_hard.bin --target t --old old.bin --new new.bin"},
      // payload_writer assemble: --image and the record files
      {"assemble --out is the image after ./", kWriter + " assemble --image image.bin --out ./image.bin record.bin"},
      {"assemble --out is a symbolic link to a record file",
       kWriter + " assemble --image image.bin --out record_link.bin record.bin"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    MakeFixture(folder);
    const Snapshot before = Take(folder);
    const Outcome run = RunIn(folder, row.command);
    EXPECT_NE(run.exit_code, 0);
    EXPECT_NE(run.errors.find("is the same file as the input"), std::string::npos) << run.errors;
    EXPECT_EQ(Take(folder), before);
  }

  // The same command lines with outputs of their own are written.
  MakeFixture(folder);
  EXPECT_EQ(RunIn(folder, kMaker + " make list.records --payload out.bin --image image.bin --program program.bin")
                .exit_code,
            0);
  EXPECT_EQ(RunIn(folder, kWriter + " record --out out_record.bin --target t --old old.bin --new new.bin").exit_code,
            0);
  EXPECT_EQ(RunIn(folder, kWriter + " assemble --image image.bin --out out_file.bin record.bin").exit_code, 0);
  for (const char* written : {"out.bin", "program.bin", "out_record.bin", "out_file.bin"}) {
    EXPECT_TRUE(fs::is_regular_file(folder / written)) << written;
  }
}

}  // namespace
