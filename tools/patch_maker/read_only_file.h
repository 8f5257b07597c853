// A file's bytes for reading, mapped where the system can, with its pages let go once they are passed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "tools/patch_maker/whole_file.h"

namespace patch_maker {

// A file's bytes for reading: mapped where the system can, so that only the
// pages read stand in memory, and only until ReleasePages; read whole where
// it cannot.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  bool Open(const std::filesystem::path& path, std::string& error);
  // The first `size` bytes (at least one) of the file open as `descriptor`,
  // which stays the caller's: mapped, or read whole where the system cannot
  // map them. False when they can be neither.
  bool Map(int descriptor, std::uint64_t size);
  std::span<const std::uint8_t> bytes() const { return view_; }
  // Lets go of the pages that `passed`, a part of bytes(), stands on; they
  // are read again when next used.
  void ReleasePages(std::span<const std::uint8_t> passed);

 private:
  std::span<const std::uint8_t> view_;
  void* mapped_ = nullptr;
  Bytes read_;  // where nothing is mapped
};

}  // namespace patch_maker
