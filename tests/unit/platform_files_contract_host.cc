// The files contract in the host build: over the recording fake, the Linux
// files in a scratch folder, and the patch maker's in-memory files.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "platform/posix/files_posix.h"
#include "platform/posix/paths_posix.h"
#include "tests/fake/fake_files.h"
#include "tests/unit/platform_files_contract.h"
#include "tools/patch_maker/memory_files.h"

namespace files_contract {
namespace {

class FakeFilesUnderTest : public FilesUnderTest {
 public:
  FakeFilesUnderTest() { files_.AddFolder(kRoot); }
  platform::Files& files() override { return files_; }
  std::string Path(std::string_view name) const override { return std::string(kRoot) + "\\" + std::string(name); }
  void MakeFolder(std::string_view name) override { files_.AddFolder(Path(name)); }
  void MakeFile(std::string_view name, std::string_view bytes) override { files_.AddFile(Path(name), bytes); }
  void MakeLargeFile(std::string_view name, std::uint64_t size) override { files_.AddLargeFile(Path(name), size); }
  void MakeHardLink(std::string_view name, std::string_view existing) override {
    files_.AddHardLink(Path(name), Path(existing));
  }
  void MakeSymbolicLink(std::string_view name, std::string_view target) override {
    files_.AddSymbolicLink(Path(name), Path(target));
  }
  std::optional<std::string> Content(std::string_view name) const override {
    auto bytes = files_.Content(Path(name));
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }
  bool Exists(std::string_view name) const override { return files_.Exists(Path(name)); }
  std::size_t OpenHandles() const override { return files_.OpenHandles(); }
  std::size_t Mappings() const override { return files_.Mappings(); }

 private:
  static constexpr const char* kRoot = "C:\\WORK";
  fake::Recorder recorder_;
  fake::FakeFiles files_{recorder_};
};

class PosixFilesUnderTest : public FilesUnderTest {
 public:
  PosixFilesUnderTest() {
    char name[] = "/tmp/files-contract-XXXXXX";
    folder_ = mkdtemp(name);
    root_ = platform::WindowsStylePath(folder_.string());
    descriptors_before_ = OpenDescriptors();
  }
  ~PosixFilesUnderTest() override { std::filesystem::remove_all(folder_); }
  platform::Files& files() override { return files_; }
  Serves serves() const override { return {.names_without_case = false}; }
  std::string Path(std::string_view name) const override { return root_ + "\\" + std::string(name); }
  void MakeFolder(std::string_view name) override { std::filesystem::create_directories(Native(name)); }
  void MakeFile(std::string_view name, std::string_view bytes) override {
    std::filesystem::create_directories(std::filesystem::path(Native(name)).parent_path());
    std::ofstream(Native(name), std::ios::binary) << bytes;
  }
  void MakeLargeFile(std::string_view name, std::uint64_t size) override {
    MakeFile(name, "");
    std::filesystem::resize_file(Native(name), size);
  }
  void MakeHardLink(std::string_view name, std::string_view existing) override {
    std::filesystem::create_hard_link(Native(existing), Native(name));
  }
  void MakeSymbolicLink(std::string_view name, std::string_view target) override {
    std::filesystem::create_symlink(Native(target), Native(name));
  }
  std::optional<std::string> Content(std::string_view name) const override {
    if (!std::filesystem::is_regular_file(Native(name))) return std::nullopt;
    std::ifstream in(Native(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(std::string_view name) const override {
    struct stat status;
    return lstat(Native(name).c_str(), &status) == 0;
  }
  // Counted as descriptors of this process, so that a handle the
  // implementation forgets to track is counted too.
  std::size_t OpenHandles() const override { return OpenDescriptors() - descriptors_before_; }
  // Counted as the process's mappings of files in the scratch folder.
  std::size_t Mappings() const override {
    std::ifstream maps("/proc/self/maps");
    std::size_t count = 0;
    for (std::string line; std::getline(maps, line);) count += line.find(folder_.string() + "/") != std::string::npos;
    return count;
  }

 private:
  std::string Native(std::string_view name) const { return *platform::NativePath(Path(name)); }
  static std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
  }

  std::filesystem::path folder_;
  std::string root_;
  std::size_t descriptors_before_ = 0;
  platform::PosixFiles files_;
};

// The in-memory files over a source of files handed in. A path's entry is
// taken from the source when the files first meet it, so set-up comes before
// the first call that names a path.
class MemoryFilesUnderTest : public FilesUnderTest {
 public:
  MemoryFilesUnderTest() { source_.AddFolder(kRoot); }
  platform::Files& files() override { return files_; }
  // The source hands out paths one by one: no listing, no folder to move
  // with what is in it, and no telling which paths name one file.
  Serves serves() const override {
    return {.listing = false,
            .folder_moves = false,
            .large_files = false,
            .second_names_made_beside = false,
            .folder_links_made_beside = false};
  }
  std::string Path(std::string_view name) const override { return std::string(kRoot) + "\\" + std::string(name); }
  void MakeFolder(std::string_view name) override { source_.AddFolder(Path(name)); }
  void MakeFile(std::string_view name, std::string_view bytes) override {
    source_.AddFile(Path(name), Bytes(bytes));
  }
  void MakeLargeFile(std::string_view, std::uint64_t) override { ADD_FAILURE() << "not served"; }
  void MakeHardLink(std::string_view, std::string_view) override { ADD_FAILURE() << "not served"; }
  // As the install folder on disk shows a link: a reparse point.
  void MakeSymbolicLink(std::string_view name, std::string_view target) override {
    const auto to = source_.Look(Path(target));
    ASSERT_TRUE(to && !to->folder) << "only a link to a file is served";
    source_.AddFile(Path(name), to->bytes, to->attributes | platform::kAttributeReparsePoint);
  }
  std::optional<std::string> Content(std::string_view name) const override {
    auto body = files_.At(Path(name));
    if (!body || body->folder) return std::nullopt;
    auto bytes = files_.Content(*body);
    return std::string(bytes->begin(), bytes->end());
  }
  bool Exists(std::string_view name) const override { return files_.At(Path(name)) != nullptr; }
  std::size_t OpenHandles() const override { return files_.OpenHandles(); }
  std::size_t Mappings() const override { return files_.Views(); }

 private:
  static constexpr const char* kRoot = "C:\\WORK";
  patch_maker::MemorySource source_;
  // Looking at a path reads the source on first sight, even from a const
  // inspection.
  mutable patch_maker::MemoryFiles files_{source_};
};

std::unique_ptr<FilesUnderTest> MakeFake() { return std::make_unique<FakeFilesUnderTest>(); }
std::unique_ptr<FilesUnderTest> MakePosix() { return std::make_unique<PosixFilesUnderTest>(); }
std::unique_ptr<FilesUnderTest> MakeMemory() { return std::make_unique<MemoryFilesUnderTest>(); }

INSTANTIATE_TEST_SUITE_P(Files, FilesContract,
                         ::testing::Values(Implementation{"Fake", &MakeFake}, Implementation{"Posix", &MakePosix},
                                           Implementation{"Memory", &MakeMemory}),
                         [](const ::testing::TestParamInfo<Implementation>& row) { return row.param.name; });


}  // namespace
}  // namespace files_contract
