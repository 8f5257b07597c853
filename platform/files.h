// Files, through the calls CreateFileA, ReadFile, WriteFile, GetFileSize,
// SetFileTime, CloseHandle, DeleteFileA, MoveFileA, FindFirstFileA,
// FindNextFileA, GetFileAttributesA, GetFileInformationByHandle(Ex),
// CreateFileMappingA and MapViewOfFile. Each member is one call (or one fixed
// pairing of calls).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/types.h"

namespace platform {

inline constexpr std::uint32_t kAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
// A symbolic link or a junction (a folder that is a link to another).
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;

struct FoundEntry {
  std::uint32_t attributes = 0;
  bool IsDirectory() const { return (attributes & kAttributeDirectory) != 0; }
};

// What tells one file from another at the same path: the volume and the
// file's number on it, with its size and last-write time. `links`, the
// number of names the file has, tells nothing about which file it is.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  FileTime last_write{};
  std::uint32_t links = 1;
  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.index == b.index && a.size == b.size && a.last_write == b.last_write;
  }
};

// What a folder listing hands each entry to.
class FolderVisitor {
 public:
  // `name` is the entry's name alone, `attributes` as FindFirstFileA gives
  // them. False ends the listing.
  virtual bool Visit(TextView name, std::uint32_t attributes) = 0;

 protected:
  ~FolderVisitor() = default;
};

// Where a view of a file may begin: at a multiple of the allocation
// granularity, 64 KiB on every Windows (and a multiple of the page size
// elsewhere).
inline constexpr std::uint32_t kMapGranularity = 0x10000;

// A read-only view of `size` bytes of a file, as MapForReading gives it;
// `data` is null when `size` is 0.
struct FileMapping {
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  std::span<const std::uint8_t> bytes() const { return {data, size}; }
};

class Files {
 public:
  virtual ~Files() = default;

  // CreateFileA(GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING).
  virtual std::optional<FileHandle> OpenForReading(TextView path) = 0;
  // CreateFileA(GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING,
  // FILE_FLAG_OPEN_REPARSE_POINT where the system has it), then
  // GetFileInformationByHandle: the existing file opened in place, its
  // content untouched. Only a plain file of its own is opened: a file with
  // more than one name, or a link (a reparse point), is closed again and
  // refused with ERROR_ACCESS_DENIED, so that nothing written or stamped
  // through the handle reaches a file by another name.
  virtual std::optional<FileHandle> OpenForWritingInPlace(TextView path) = 0;
  // DeleteFileA, then CreateFileA(GENERIC_READ | GENERIC_WRITE, no sharing,
  // CREATE_NEW, FILE_ATTRIBUTE_NORMAL): a new empty file. Whatever had the
  // name before (a file, a second name of another file, a link) loses it
  // first, and nothing is ever opened through it: when it cannot be deleted,
  // the call fails with the deletion's error, and CREATE_NEW fails where a
  // name is there again.
  virtual std::optional<FileHandle> CreateNew(TextView path) = 0;

  // GetFileSize; nullopt when it fails, and for a file of 0xFFFFFFFF bytes or
  // more, whose length a 32-bit count cannot hold.
  virtual std::optional<std::uint32_t> Size(FileHandle file) = 0;
  // ReadFile into the whole span; the count actually read, or nullopt.
  virtual std::optional<std::uint32_t> Read(FileHandle file, std::span<std::uint8_t> into) = 0;
  // WriteFile; true only when every byte was written.
  virtual bool Write(FileHandle file, std::span<const std::uint8_t> bytes) = 0;
  // SetFileTime with the last-write time only.
  virtual bool SetLastWriteTime(FileHandle file, FileTime utc) = 0;
  // FlushFileBuffers: what was written through the handle is on the disk.
  virtual bool Flush(FileHandle file) = 0;
  virtual void Close(FileHandle file) = 0;

  // DeleteFileA.
  virtual bool Delete(TextView path) = 0;
  // MoveFileA: fails when `to` exists.
  virtual bool Move(TextView from, TextView to) = 0;
  // MoveFileExA(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH): replaces
  // `to` in one step; other names of the file `to` named keep it.
  virtual bool MoveReplacing(TextView from, TextView to) = 0;
  // CreateHardLinkA: `link` becomes a second name of the file `existing`.
  // Fails where the system or the volume has no hard links (the Windows 95
  // family, FAT), and when `link` exists.
  virtual bool Link(TextView existing, TextView link) = 0;

  // FindFirstFileA, the handle closed at once; nullopt when nothing is found.
  virtual std::optional<FoundEntry> Find(TextView path) = 0;
  // FindFirstFileA of "<folder>\*", then FindNextFileA to the end or until
  // the visitor says stop: every entry but "." and "..", in the order the
  // system gives them. A link is listed as an entry and never entered. False
  // when the folder cannot be listed.
  virtual bool ListFolder(TextView folder, FolderVisitor& visitor) = 0;
  // GetFileAttributesA; nullopt when it fails.
  virtual std::optional<std::uint32_t> Attributes(TextView path) = 0;
  // The identity of the file at `path` (on Windows: CreateFileA with no
  // access and full sharing, then GetFileInformationByHandle), with its
  // number of names; nullopt when there is no such file or it cannot be
  // queried.
  virtual std::optional<FileIdentity> Identity(TextView path) = 0;
  // The number of names of the file at `path`, as Identity counts them, and
  // nothing else (on Windows: the same CreateFileA, then
  // GetFileInformationByHandleEx(FileStandardInfo), or
  // GetFileInformationByHandle where the system has no such call, before
  // Windows Vista). Much cheaper than Identity under Wine, where asking for
  // the volume, as Identity does, costs several times the opening; nullopt
  // as for Identity.
  virtual std::optional<std::uint32_t> LinkCount(TextView path) = 0;

  // CreateFileA(FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
  // OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT),
  // then GetFileInformationByHandle: the folder at `path` held in place until
  // the handle is closed. Files in it may be made, written, moved and deleted,
  // but the folder itself cannot be moved, deleted or replaced while held
  // (ERROR_SHARING_VIOLATION), so that a path through it keeps reaching it.
  // A link (a reparse point) is closed again and refused with
  // ERROR_ACCESS_DENIED; a name that is no folder with ERROR_PATH_NOT_FOUND,
  // as a path through it fails. On the Windows 95 family, which has neither
  // links nor folder handles, nothing is opened: the answer is an empty
  // handle, which Close ignores.
  virtual std::optional<FileHandle> HoldFolder(TextView path) = 0;

  // GetLastError, for the codes that messages show.
  virtual std::uint32_t LastError() = 0;

  // CreateFileMappingA(PAGE_READONLY) and MapViewOfFile(FILE_MAP_READ) of the
  // `size` bytes from `offset` on of a file opened for reading; the mapping
  // object is closed at once, as the view keeps it. `offset` is a multiple of
  // kMapGranularity, and `offset` + `size` stays below 4 GiB. The view outlives `file`; until it
  // is unmapped the file is held as by the handle it was made from (Windows
  // refuses to empty or delete a mapped file), so the logic unmaps a file
  // before it writes to, moves or deletes it. nullopt when either call fails,
  // also when the file ends before `offset` + `size`, or `offset` is not a
  // multiple of kMapGranularity (ERROR_MAPPED_ALIGNMENT). A size of 0 gives
  // an empty view without mapping anything: Windows cannot map an empty file.
  virtual std::optional<FileMapping> MapForReading(FileHandle file, std::uint32_t offset, std::uint32_t size) = 0;
  // UnmapViewOfFile; nothing for an empty view. The view is known by its
  // address: its size may have been cut since it was mapped.
  virtual void Unmap(const FileMapping& mapping) = 0;
};

// The folder-exists test: the attributes query succeeds and has the
// directory bit. A trailing backslash is allowed.
inline bool FolderExists(Files& files, TextView path) {
  auto attributes = files.Attributes(path);
  return attributes && (*attributes & kAttributeDirectory) != 0;
}

}  // namespace platform
