// Where a payload goes as its records are made: new files on disk, or memory, each read back for the checks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/patch_maker/bytes.h"
#include "tools/patch_maker/new_file_beside.h"

namespace patch_maker {

// Where the records go, one behind the other, as they are made.
class PayloadSink {
 public:
  virtual ~PayloadSink() = default;
  virtual bool Append(ByteView record, std::string& error) = 0;
  // `into.size()` bytes of the payload from `offset`, as appended.
  virtual bool ReadBack(std::uint64_t offset, std::span<std::uint8_t> into, std::string& error) = 0;
  // Every record is in: proves that what holds the payload holds what was
  // appended, byte for byte.
  virtual bool Finish(std::string& error) = 0;
};

// The payload written into new files as it is made: into each behind what
// the file holds already (the image and its padding of a patch program
// file). The first file is the one read back.
class PayloadFiles : public PayloadSink {
 public:
  void Add(NewFileBeside& file) { files_.push_back({&file, file.size()}); }
  bool Append(ByteView record, std::string& error) override;
  bool ReadBack(std::uint64_t offset, std::span<std::uint8_t> into, std::string& error) override;
  bool Finish(std::string& error) override;

 private:
  struct Output {
    NewFileBeside* file;
    std::uint64_t payload_start;
  };
  std::vector<Output> files_;
};

// The payload made into memory.
class MemorySink : public PayloadSink {
 public:
  Bytes bytes;
  bool Append(ByteView record, std::string& error) override;
  bool ReadBack(std::uint64_t offset, std::span<std::uint8_t> into, std::string& error) override;
  bool Finish(std::string& error) override;
};

}  // namespace patch_maker
