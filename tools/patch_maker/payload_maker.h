#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/patch_maker/delta_search.h"
#include "tools/patch_maker/file_io.h"
#include "tools/patch_maker/record_list.h"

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
  static constexpr std::size_t kKept = 2;
  struct Kept {
    std::string name;
    Bytes bytes;
    std::optional<std::uint32_t> crc;
  };
  std::list<Kept> kept_;  // the file asked for last, last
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

struct MadePayload {
  Bytes payload;                      // made into memory: the payload, empty when refused
  std::uint64_t size = 0;             // the payload's bytes
  std::vector<std::string> report;    // one line per record
  std::vector<std::string> warnings;  // what looks wrong but is made all the same
  std::string error;                  // why it was refused
};

// Told how the making goes, for a display of progress.
class MakeProgress {
 public:
  virtual ~MakeProgress() = default;
  // Record `index` (from 0) of `count` is being made.
  virtual void Record(std::size_t index, std::size_t count, const ListedRecord& listed) = 0;
  // Within a patch record: `done` bytes of the new file's `total` have their commands.
  virtual void Within(std::uint64_t done, std::uint64_t total) = 0;
  // Every record is made; the payload is being proved.
  virtual void Checking() = 0;
};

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

// Makes every record of the list and puts it into `sink` as soon as it is
// made and proved, keeping a record's files only while it makes and checks
// that record. Each record is walked as the patch program walks it and
// rebuilt in memory from its old file, and must give the new file (as
// CheckPayload does); once the last link of a chain is made, the chain runs
// through the patch program's engine from each version an install may hold
// (chain_check.h), and a list on which the engine would stop is refused; at
// the end, what the sink holds is read back. On refusal the sink holds part
// of the payload: it is for the caller to throw away.
MadePayload MakePayload(const RecordList& list, SourceFiles& files, PayloadSink& sink, const DeltaOptions& options = {},
                        MakeProgress* progress = nullptr);
// The same, into memory: the payload is in the result.
MadePayload MakePayload(const RecordList& list, SourceFiles& files, const DeltaOptions& options = {},
                        MakeProgress* progress = nullptr);

// The largest file that the 32-bit patch program can map whole: a record's
// old file while it applies the record, its new file while it checks it.
// Measured under Wine with a 32-bit program that maps ever larger views of
// one file mapping: 585 MB without the large-address-aware mark, 2048 MB with
// it (the programs carry it); 256 MB of that stays for the program, its view
// of its own file (a few MB; it never maps its file whole) and its output.
inline constexpr std::uint64_t kLargestMappedFile = std::uint64_t{1792} << 20;
// The patch program image and its padding in front of the payload.
inline constexpr std::uint64_t kPatchProgramArea = 20000;

// A warning for a made record, at `offset` in its payload, that the 32-bit
// patch program could not apply for its size: its old or new file is larger
// than it can map, naming the record and the limit.
std::optional<std::string> MappedFileWarning(ByteView record, std::uint64_t offset);
// A warning for a payload of `payload_size` bytes whose patch program file
// reaches 4 GiB, whose size no patch program takes.
std::optional<std::string> PatchFileSizeWarning(std::uint64_t payload_size);

}  // namespace patch_maker
