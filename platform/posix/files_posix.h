// Files on Linux, with the behaviour the logic relies on from the Win32
// calls: directories cannot be opened as files, MoveFileA refuses to
// overwrite, the last-write time alone can be set, a handle does only what
// it was opened for, an open or mapped file is shared as its handle's
// sharing mode allows, and failures give Windows error codes. Linux knows no
// sharing modes, so they hold among the handles and mappings of one
// PosixFiles only. Paths follow the rule of paths_posix.h.
#pragma once

#include <map>
#include <string>

#include "platform/file_sharing.h"
#include "platform/files.h"

namespace platform {

class PosixFiles : public Files {
 public:
  std::optional<FileHandle> OpenForReading(TextView path) override;
  std::optional<FileHandle> OpenForWritingInPlace(TextView path) override;
  std::optional<FileHandle> CreateNew(TextView path) override;
  std::optional<std::uint32_t> Size(FileHandle file) override;
  std::optional<std::uint32_t> Read(FileHandle file, std::span<std::uint8_t> into) override;
  bool Write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  bool SetLastWriteTime(FileHandle file, FileTime utc) override;
  bool Flush(FileHandle file) override;
  void Close(FileHandle file) override;
  bool Delete(TextView path) override;
  bool Move(TextView from, TextView to) override;
  bool MoveReplacing(TextView from, TextView to) override;
  bool Link(TextView existing, TextView link) override;
  std::optional<FoundEntry> Find(TextView path) override;
  bool ListFolder(TextView folder, FolderVisitor& visitor) override;
  std::optional<std::uint32_t> Attributes(TextView path) override;
  std::optional<FileIdentity> Identity(TextView path) override;
  std::optional<std::uint32_t> LinkCount(TextView path) override;
  // Held against moves among the handles of this PosixFiles only.
  std::optional<FileHandle> HoldFolder(TextView path) override;
  std::uint32_t LastError() override;
  std::optional<FileMapping> MapForReading(FileHandle file, std::uint32_t offset, std::uint32_t size) override;
  void Unmap(const FileMapping& mapping) override;

 private:
  struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(FileId, FileId) = default;
  };
  struct OpenFile {
    FileId file;
    FileAccess access;
  };

  std::optional<FileHandle> Open(TextView path, int flags, FileAccess access);
  // Whether the handle is open with the right asked for; if not, the error is set.
  bool Permits(FileHandle file, bool FileAccess::*right);
  bool CanOpenBeside(FileId file, FileAccess access) const;
  bool IsOpen(const std::string& native_path) const;
  bool Fail(std::uint32_t code);
  bool FailWithErrno();
  // A failure of a call on `native_path`, by errno.
  bool FailOnPath(const std::string& native_path);
  bool FailToMove(const std::string& native_from);

  // Whether any handle or mapping holds the file.
  bool Holds(FileId file) const;

  std::map<int, OpenFile> open_;  // by descriptor
  // Mappings hold their file as the handle they were made from did.
  std::map<const std::uint8_t*, OpenFile> mapped_;  // by address
  std::map<const std::uint8_t*, std::size_t> mapped_lengths_;  // as mapped, by address
  std::uint32_t last_error_ = 0;
};

// FILETIME ticks and Linux times, both ways.
FileTime FileTimeFromUnix(long long seconds, long nanoseconds);
void UnixFromFileTime(FileTime time, long long& seconds, long& nanoseconds);

}  // namespace platform
