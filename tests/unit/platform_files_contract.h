// The contract every implementation of platform::Files is held to: what an
// implementation under test gives the bodies of platform_files_contract_test.cc
// (a scratch folder of its own, set-up and inspection beside the interface,
// and what of the contract it serves), and the suite they run in. Each
// build instantiates the suite over its implementations: the host build over
// the fake, the Linux and the in-memory files
// (platform_files_contract_host.cc), the Windows builds over the Win32 files
// under Wine (tests/e2e/patch_program/win32_files_contract.cc).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace files_contract {

inline std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// What of the contract an implementation serves.
struct Serves {
  bool listing = true;       // ListFolder
  bool folder_moves = true;  // Move and MoveReplacing of a folder
  bool large_files = true;   // files of 4 GiB and more
  // Second names and links made beside the interface are known as such.
  bool links_made_beside = true;
  // Names compare as Windows compares them, without regard to case.
  bool names_without_case = true;
};

// One implementation with a scratch folder of its own, and set-up and
// inspection that do not go through the interface under test. Names are
// code page 932 with "\" between folders, relative to the scratch folder;
// set-up makes the folders a name needs.
class FilesUnderTest {
 public:
  virtual ~FilesUnderTest() = default;
  virtual platform::Files& files() = 0;
  virtual Serves serves() const { return {}; }
  // The path of `name` as the logic holds it.
  virtual std::string Path(std::string_view name) const = 0;
  virtual void MakeFolder(std::string_view name) = 0;
  virtual void MakeFile(std::string_view name, std::string_view bytes) = 0;
  // A file of `size` bytes, too many to write out: sparse where it can be.
  virtual void MakeLargeFile(std::string_view name, std::uint64_t size) = 0;
  // A second name of the file `existing`.
  virtual void MakeHardLink(std::string_view name, std::string_view existing) = 0;
  // A symbolic link to the file or folder `target`.
  virtual void MakeSymbolicLink(std::string_view name, std::string_view target) = 0;
  // The bytes of the file; nullopt when no file has that name.
  virtual std::optional<std::string> Content(std::string_view name) const = 0;
  virtual bool Exists(std::string_view name) const = 0;
  // Handles opened through the interface and not closed.
  virtual std::size_t OpenHandles() const = 0;
  // Views mapped through the interface and not unmapped.
  virtual std::size_t Mappings() const = 0;
};

struct Implementation {
  const char* name;
  std::unique_ptr<FilesUnderTest> (*make)();
};

inline void PrintTo(const Implementation& implementation, std::ostream* out) { *out << implementation.name; }

class FilesContract : public ::testing::TestWithParam<Implementation> {
 protected:
  void SetUp() override { under_test_ = GetParam().make(); }
  void TearDown() override {
    EXPECT_EQ(under_test_->OpenHandles(), 0u) << "a handle was left open";
    EXPECT_EQ(under_test_->Mappings(), 0u) << "a view was left mapped";
  }

  platform::Files& files() { return under_test_->files(); }
  std::string Path(std::string_view name) const { return under_test_->Path(name); }
  FilesUnderTest& scratch() { return *under_test_; }

  // The failure's code, or 0 when the call succeeded.
  std::uint32_t CodeOf(bool succeeded) { return succeeded ? 0 : files().LastError(); }

  std::unique_ptr<FilesUnderTest> under_test_;
};

}  // namespace files_contract
