// The rule both programs wait by: which failed steps met another program's
// hold, over the fake's files, whose folders, read-only files and missing
// names answer the attributes asked as Windows does.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/held_file.h"
#include "tests/fake/fake_platform.h"

namespace {

using platform::FileStep;

TEST(HeldFile, WhichFailuresAreAHold) {
  const std::string kFile = "C:\\A\\file.exe", kMissing = "C:\\A\\missing.exe", kFolder = "C:\\A\\SUB";
  const std::function<void(fake::FakePatchPlatform&)> none;
  const auto refused = [](std::uint32_t code) {
    return [code](fake::FakePatchPlatform& p) {
      p.recorder.FailAll("Attributes");
      p.files.SetForcedErrorCode(code);
    };
  };
  const auto read_only = [&](fake::FakePatchPlatform& p) { p.files.SetAttributes(kFile, platform::kAttributeReadOnly); };
  struct Row {
    const char* name;
    std::string path;
    FileStep step;
    std::uint32_t error;
    std::function<void(fake::FakePatchPlatform&)> set_up;
    bool held;
  };
  const Row rows[] = {
      // Sharing and lock violations, whatever the step.
      {"sharing violation, opening", kFile, FileStep::kOpens, 32, none, true},
      {"lock violation, removing", kFile, FileStep::kRemovesName, 33, none, true},
      {"sharing violation, a name that is not there", kMissing, FileStep::kRemovesName, 32, none, true},
      // Access denied: a hold only where waiting can change it.
      {"access denied, opening", kFile, FileStep::kOpens, 5, none, false},
      {"access denied, removing a plain file", kFile, FileStep::kRemovesName, 5, none, true},
      {"access denied, removing a read-only file", kFile, FileStep::kRemovesName, 5, read_only, false},
      {"access denied, removing a folder", kFolder, FileStep::kRemovesName, 5, none, false},
      {"access denied, a name that is not there", kMissing, FileStep::kRemovesName, 5, none, false},
      {"access denied, attributes refused as a pending deletion's", kFile, FileStep::kRemovesName, 5, refused(5), true},
      {"access denied, attributes failing otherwise", kFile, FileStep::kRemovesName, 5, refused(31), false},
      // Every other error.
      {"file not found", kMissing, FileStep::kRemovesName, 2, none, false},
      {"disk full", kFile, FileStep::kRemovesName, 112, none, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fake::FakePatchPlatform p;
    p.files.AddFolder(kFolder);
    p.files.AddFile(kFile, "x");
    if (row.set_up) row.set_up(p);
    EXPECT_EQ(platform::HeldByAnotherProgram(p.files, row.path, row.step, row.error), row.held);
  }
}

}  // namespace
