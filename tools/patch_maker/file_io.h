#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/payload_writer/payload_writer.h"

namespace patch_maker {

using Bytes = std::vector<std::uint8_t>;

// The whole file, or nothing with `error` saying why.
std::optional<Bytes> ReadWholeFile(const std::filesystem::path& path, std::string& error);

// The file's last-write time as a local wall-clock time, in the time zone of
// this process.
std::optional<payload_writer::TimeStamp> LastWriteLocalTime(const std::filesystem::path& path);

// A file written piece by piece under a name of its own beside `path`, made
// new (never an existing file, whatever stands there), and put in place under
// `path` by Commit: until then `path` is left as it was, and a file not put
// in place is removed when this ends. Each piece's CRC is kept, so that
// Verify can read the file back and prove it holds what was written.
class NewFileBeside {
 public:
  explicit NewFileBeside(std::filesystem::path path) : path_(std::move(path)) {}
  ~NewFileBeside();
  NewFileBeside(const NewFileBeside&) = delete;
  NewFileBeside& operator=(const NewFileBeside&) = delete;

  bool Create(std::string& error);
  bool Write(std::span<const std::uint8_t> piece, std::string& error);
  // `into.size()` bytes written before, from `offset`.
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> into, std::string& error);
  // Reads the whole file back: every piece must be there, byte for byte, and
  // nothing after the last.
  bool Verify(std::string& error);
  bool Commit(std::string& error);

  std::uint64_t size() const { return size_; }
  const std::filesystem::path& temporary() const { return temporary_; }

 private:
  struct Piece {
    std::uint64_t size;
    std::uint32_t crc;
  };
  void Close();

  std::filesystem::path path_;
  std::filesystem::path temporary_;
  int descriptor_ = -1;
  bool made_ = false;  // the temporary file stands and is this one's
  std::uint64_t size_ = 0;
  std::vector<Piece> pieces_;
};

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
