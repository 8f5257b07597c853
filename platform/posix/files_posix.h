// Files on Linux, with the behaviour the logic relies on from the Win32
// calls: directories cannot be opened as files, MoveFileA refuses to
// overwrite, the last-write time alone can be set, and failures give
// Windows error codes. Paths follow the rule of paths_posix.h.
#pragma once

#include "platform/files.h"

namespace platform {

class PosixFiles : public Files {
 public:
  std::optional<FileHandle> OpenForReading(TextView path) override;
  std::optional<FileHandle> OpenForWritingInPlace(TextView path) override;
  std::optional<FileHandle> CreateAlways(TextView path) override;
  std::optional<std::uint32_t> Size(FileHandle file) override;
  std::optional<std::uint32_t> Read(FileHandle file, std::span<std::uint8_t> into) override;
  bool Write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  bool SetLastWriteTime(FileHandle file, FileTime utc) override;
  void Close(FileHandle file) override;
  bool Delete(TextView path) override;
  bool Move(TextView from, TextView to) override;
  bool MoveReplacing(TextView from, TextView to) override;
  std::optional<FoundEntry> Find(TextView path) override;
  std::optional<std::uint32_t> Attributes(TextView path) override;
  std::optional<FileIdentity> Identity(TextView path) override;
  std::uint32_t LastError() override;

 private:
  std::optional<FileHandle> Open(TextView path, int flags);
  bool Fail(std::uint32_t code);
  bool FailWithErrno();

  std::uint32_t last_error_ = 0;
};

// FILETIME ticks and Linux times, both ways.
FileTime FileTimeFromUnix(long long seconds, long nanoseconds);
void UnixFromFileTime(FileTime time, long long& seconds, long& nanoseconds);

}  // namespace platform
