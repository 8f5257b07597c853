// The files a record list names, read once and kept with their CRC while a record is made and checked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <string>

#include "tools/patch_maker/whole_file.h"
#include "tools/payload_writer/payload_writer.h"

namespace patch_maker {

// Where the maker gets the bytes and the last-write time of a file named in
// the record list; the command line reads the disk, tests hand in memory.
// A file is read once and kept, with its CRC once taken, until Release or
// until two other files have been asked for since: no more than a record's
// old and new file are ever kept, and what Get gave stays until then.
class SourceFiles {
 public:
  virtual ~SourceFiles() = default;
  // The file's bytes, or nullptr with `error` saying why.
  const Bytes* Get(const std::string& name, std::string& error);
  // The zero-seeded CRC-32 of bytes that Get gave.
  std::uint32_t Crc(const Bytes& bytes);
  // Forgets every file kept and its CRC: what Get gave before is gone.
  void Release() { kept_.clear(); }
  virtual std::optional<payload_writer::TimeStamp> LastWriteTime(const std::string& name) = 0;

 protected:
  virtual std::optional<Bytes> Read(const std::string& name, std::string& error) = 0;

 private:
  friend class WorkerSourceFiles;
  static constexpr std::size_t kKept = 2;
  struct Kept {
    std::string name;
    Bytes bytes;
    std::optional<std::uint32_t> crc;
  };
  std::list<Kept> kept_;  // the file asked for last, last
};

// One worker thread's files, read through source files that several workers
// share: each worker keeps its own record's files and their CRCs, and the
// reads of the shared files take turns.
class WorkerSourceFiles : public SourceFiles {
 public:
  WorkerSourceFiles(SourceFiles& shared, std::mutex& turn) : shared_(shared), turn_(turn) {}
  std::optional<payload_writer::TimeStamp> LastWriteTime(const std::string& name) override;

 protected:
  std::optional<Bytes> Read(const std::string& name, std::string& error) override;

 private:
  SourceFiles& shared_;
  std::mutex& turn_;
};

// Files on disk, relative names taken from `root`.
class DiskSourceFiles : public SourceFiles {
 public:
  explicit DiskSourceFiles(std::filesystem::path root) : root_(std::move(root)) {}
  std::optional<payload_writer::TimeStamp> LastWriteTime(const std::string& name) override;
  // Where the file named `name` in the record list is read from.
  std::filesystem::path PathOf(const std::string& name) const;

 protected:
  std::optional<Bytes> Read(const std::string& name, std::string& error) override;

 private:
  std::filesystem::path root_;
};

}  // namespace patch_maker
