// Files over the Win32 "A" calls, one call (or one fixed pairing) per member.
// Built for the patch program's image (PLATFORM_PATCH_IMAGE), which must stay
// small, the members it never calls, ListFolder, Identity and LinkCount, only
// fail.
#pragma once

#include "platform/files.h"

namespace platform {

class Win32Files : public Files {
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
  std::optional<FileHandle> HoldFolder(TextView path) override;
  std::uint32_t LastError() override;
  std::optional<FileMapping> MapForReading(FileHandle file, std::uint32_t offset, std::uint32_t size) override;
  void Unmap(const FileMapping& mapping) override;

  // MoveReplacing on the Windows 95 family, which has no working MoveFileExA:
  // the target moved aside (to its name followed by "~"), `from` moved in,
  // the old target deleted; on failure the target is put back and the call's
  // error kept.
  bool ReplaceBySteps(TextView from, TextView to);
};

}  // namespace platform
