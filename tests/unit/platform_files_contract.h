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
  // Second names (hard links) and symbolic links that set-up makes beside
  // the interface.
  bool second_names_made_beside = true;
  bool symbolic_links_made_beside = true;
  // A symbolic link to a folder that set-up makes beside the interface.
  bool folder_links_made_beside = true;
  // Folders held against moves (the Win32 files on the Windows 95 family
  // hold none).
  bool holds_folders = true;
  // Set-up's own reading of a file while a handle holds it unshared.
  bool inspection_beside_open_handles = true;
  // Names compare as Windows compares them, without regard to case.
  bool names_without_case = true;
  // Where Wine, which runs the Win32 files here, differs from Windows: a
  // view that holds its file against moves, deletes and other openings;
  // SetLastWriteTime refused through a handle that only reads; and the
  // codes of a few failures (Wine gives ERROR_INVALID_NAME for a Find below a
  // file, ERROR_NOT_ENOUGH_MEMORY for a view past the end).
  bool views_hold_their_file = true;
  bool stamping_needs_writing = true;
  bool windows_error_codes = true;
  // MoveReplacing in one step, as MoveFileExA does it. The Win32 files on
  // the Windows 95 family replace in steps, where a held target fails with
  // the code of the step that moves it aside, a file is not replaced by
  // itself, and a folder is replaced (and left beside under its name and "~").
  bool replaces_in_one_step = true;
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
  // Checks a failure's code where the implementation gives Windows's codes,
  // and only that it failed where it does not.
  void ExpectFailure(std::uint32_t code, std::uint32_t windows_code, const Serves& serves) {
    if (serves.windows_error_codes) {
      EXPECT_EQ(code, windows_code);
    } else {
      EXPECT_NE(code, 0u);
    }
  }

  std::unique_ptr<FilesUnderTest> under_test_;
};

}  // namespace files_contract
