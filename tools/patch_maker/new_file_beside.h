// An output file written under a new name beside its place, proved by reading it back, and put in place last.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace patch_maker {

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

}  // namespace patch_maker
