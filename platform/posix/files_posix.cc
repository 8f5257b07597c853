#include "platform/posix/files_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/error_codes.h"
#include "platform/posix/paths_posix.h"

namespace platform {
namespace {

using namespace platform::error_codes;

// The Windows error codes that failures report.

constexpr std::uint32_t kAttributeNormal = 0x80;

// FILETIME counts 100 ns from 1601-01-01; Linux counts seconds from 1970-01-01.
constexpr long long kSecondsFrom1601To1970 = 11644473600LL;
constexpr long long kTicksPerSecond = 10'000'000;

std::uint32_t WindowsCode(int error) {
  switch (error) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EBUSY:
    case ELOOP: return kErrorAccessDenied;  // ELOOP: a link opened with O_NOFOLLOW
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case ENAMETOOLONG: return kErrorInvalidName;
    case EEXIST:
    case ENOTEMPTY: return kErrorAlreadyExists;
    default: return kErrorGeneralFailure;
  }
}

int Descriptor(FileHandle file) { return static_cast<int>(file.value) - 1; }

std::uint32_t AttributesOf(const struct stat& status) {
  return S_ISDIR(status.st_mode) ? kAttributeDirectory : kAttributeNormal;
}

// As Wine shows them: a symbolic link to a folder is a reparse point, one to
// a file looks like the file.
std::optional<std::uint32_t> LinkAttributes(const std::string& native_path) {
  struct stat status;
  if (::stat(native_path.c_str(), &status) != 0) return std::nullopt;
  struct stat own;
  const bool link = ::lstat(native_path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
  return AttributesOf(status) | (link && S_ISDIR(status.st_mode) ? kAttributeReparsePoint : 0);
}

bool IsFolder(const std::string& native_path) {
  struct stat status;
  return ::stat(native_path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool Exists(const std::string& native_path) {
  struct stat status;
  return ::lstat(native_path.c_str(), &status) == 0;
}

std::string FolderOf(const std::string& native_path) {
  auto last = native_path.rfind('/');
  if (last == std::string::npos) return ".";
  return last == 0 ? "/" : native_path.substr(0, last);
}

// Starts putting the `count` bytes just written before the file position on
// the disk, without waiting for them: the disk writes while the caller goes
// on, and a later fsync finds little left to do. Failures are left to fsync
// to report.
void StartWriteback(int descriptor, std::size_t count) {
  if (count == 0) return;
  off_t end = ::lseek(descriptor, 0, SEEK_CUR);
  if (end < static_cast<off_t>(count)) return;
  ::sync_file_range(descriptor, end - static_cast<off_t>(count), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
}

}  // namespace

FileTime FileTimeFromUnix(long long seconds, long nanoseconds) {
  return FileTime{static_cast<std::uint64_t>((seconds + kSecondsFrom1601To1970) * kTicksPerSecond +
                                             nanoseconds / 100)};
}

void UnixFromFileTime(FileTime time, long long& seconds, long& nanoseconds) {
  auto ticks = static_cast<long long>(time.ticks);
  seconds = ticks / kTicksPerSecond - kSecondsFrom1601To1970;
  nanoseconds = static_cast<long>(ticks % kTicksPerSecond) * 100;
}

bool PosixFiles::Fail(std::uint32_t code) {
  last_error_ = code;
  return false;
}

bool PosixFiles::FailWithErrno() { return Fail(WindowsCode(errno)); }

// Windows tells a missing file (its folder is there) from a missing folder.
bool PosixFiles::FailOnPath(const std::string& native_path) {
  if (errno != ENOENT) return FailWithErrno();
  return Fail(IsFolder(FolderOf(native_path)) ? kErrorFileNotFound : kErrorPathNotFound);
}

// Each handle or mapping must allow what the other does.
bool PosixFiles::CanOpenBeside(FileId file, FileAccess access) const {
  auto compatible = [&](const OpenFile& open) { return open.file != file || platform::CanOpenBeside(open.access, access); };
  for (const auto& [descriptor, open] : open_) {
    if (!compatible(open)) return false;
  }
  for (const auto& [address, open] : mapped_) {
    if (!compatible(open)) return false;
  }
  return true;
}

bool PosixFiles::Holds(FileId file) const {
  for (const auto& [descriptor, open] : open_) {
    if (open.file == file) return true;
  }
  for (const auto& [address, open] : mapped_) {
    if (open.file == file) return true;
  }
  return false;
}

bool PosixFiles::IsOpen(const std::string& native_path) const {
  struct stat status;
  if (::stat(native_path.c_str(), &status) != 0) return false;
  return Holds(FileId{status.st_dev, status.st_ino});
}

bool PosixFiles::Permits(FileHandle file, bool FileAccess::*right) {
  auto it = open_.find(Descriptor(file));
  if (it == open_.end()) return Fail(kErrorInvalidHandle);
  return it->second.access.*right || Fail(kErrorAccessDenied);
}

// Handles are descriptors plus one, so that descriptor 0 is not "none".
std::optional<FileHandle> PosixFiles::Open(TextView path, int flags, FileAccess access) {
  auto native = NativePath(path);
  if (!native) return Fail(kErrorInvalidName), std::nullopt;
  struct stat status;
  // CreateFileA refuses a file that is open beside before it empties it.
  if ((flags & O_TRUNC) != 0 && ::stat(native->c_str(), &status) == 0 && !S_ISDIR(status.st_mode) &&
      !CanOpenBeside({status.st_dev, status.st_ino}, access))
    return Fail(kErrorSharingViolation), std::nullopt;
  int descriptor = ::open(native->c_str(), flags | O_CLOEXEC, 0666);
  if (descriptor < 0) return FailOnPath(*native), std::nullopt;
  if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    return Fail(kErrorAccessDenied), std::nullopt;  // as CreateFileA on a folder
  }
  const FileId file{status.st_dev, status.st_ino};
  if (!CanOpenBeside(file, access)) {
    ::close(descriptor);
    return Fail(kErrorSharingViolation), std::nullopt;
  }
  open_[descriptor] = OpenFile{file, access};
  return FileHandle{static_cast<std::uintptr_t>(descriptor) + 1};
}

std::optional<FileHandle> PosixFiles::OpenForReading(TextView path) {
  return Open(path, O_RDONLY, kReadingAccess);
}

// A symbolic link is not followed, and a file with a second name is refused.
std::optional<FileHandle> PosixFiles::OpenForWritingInPlace(TextView path) {
  auto file = Open(path, O_WRONLY | O_NOFOLLOW, kWritingInPlaceAccess);
  if (!file) return file;
  struct stat status;
  if (::fstat(Descriptor(*file), &status) == 0 && status.st_nlink == 1) return file;
  Close(*file);
  return Fail(kErrorAccessDenied), std::nullopt;
}

// What had the name loses it first, and O_EXCL never follows a link.
std::optional<FileHandle> PosixFiles::CreateNew(TextView path) {
  if (!Delete(path) && last_error_ != kErrorFileNotFound) return std::nullopt;
  return Open(path, O_RDWR | O_CREAT | O_EXCL, kCreatingAccess);
}

std::optional<std::uint32_t> PosixFiles::Size(FileHandle file) {
  struct stat status;
  if (::fstat(Descriptor(file), &status) != 0) return FailWithErrno(), std::nullopt;
  // GetFileSize answers 0xFFFFFFFF for failure; a file that large cannot be told apart.
  if (status.st_size >= static_cast<off_t>(std::numeric_limits<std::uint32_t>::max()))
    return Fail(kErrorGeneralFailure), std::nullopt;
  return static_cast<std::uint32_t>(status.st_size);
}

std::optional<std::uint32_t> PosixFiles::Read(FileHandle file, std::span<std::uint8_t> into) {
  if (!Permits(file, &FileAccess::reads)) return std::nullopt;
  // read() may return less than asked (large requests, signals); go on until
  // the span is full or the file ends, like one ReadFile on a disk file.
  std::size_t total = 0;
  while (total < into.size()) {
    ssize_t count = ::read(Descriptor(file), into.data() + total, into.size() - total);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return FailWithErrno(), std::nullopt;
    if (count == 0) break;
    total += static_cast<std::size_t>(count);
  }
  return static_cast<std::uint32_t>(total);
}

bool PosixFiles::Write(FileHandle file, std::span<const std::uint8_t> bytes) {
  if (!Permits(file, &FileAccess::writes)) return false;
  std::size_t total = 0;
  while (total < bytes.size()) {
    ssize_t count = ::write(Descriptor(file), bytes.data() + total, bytes.size() - total);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return count == 0 ? Fail(kErrorDiskFull) : FailWithErrno();
    total += static_cast<std::size_t>(count);
  }
  StartWriteback(Descriptor(file), bytes.size());
  return true;
}

bool PosixFiles::SetLastWriteTime(FileHandle file, FileTime utc) {
  // SetFileTime needs a handle with the right to write attributes.
  if (!Permits(file, &FileAccess::writes)) return false;
  long long seconds = 0;
  long nanoseconds = 0;
  UnixFromFileTime(utc, seconds, nanoseconds);
  struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
  return ::futimens(Descriptor(file), times) == 0 || FailWithErrno();
}

bool PosixFiles::Flush(FileHandle file) {
  // FlushFileBuffers needs a handle that may write.
  if (!Permits(file, &FileAccess::writes)) return false;
  return ::fsync(Descriptor(file)) == 0 || FailWithErrno();
}

void PosixFiles::Close(FileHandle file) {
  open_.erase(Descriptor(file));
  ::close(Descriptor(file));
}

bool PosixFiles::Delete(TextView path) {
  auto native = NativePath(path);
  if (!native) return Fail(kErrorInvalidName);
  if (IsOpen(*native)) return Fail(kErrorSharingViolation);
  return ::unlink(native->c_str()) == 0 || FailOnPath(*native);
}

// A rename or a link that found no path: the file, its folder, or the new
// name's folder is missing.
bool PosixFiles::FailToMove(const std::string& native_from) {
  const int error = errno;
  if (error == ENOENT && Exists(native_from)) return Fail(kErrorPathNotFound);
  errno = error;
  return FailOnPath(native_from);
}

bool PosixFiles::Move(TextView from, TextView to) {
  auto native_from = NativePath(from);
  auto native_to = NativePath(to);
  if (!native_from || !native_to) return Fail(kErrorInvalidName);
  if (IsOpen(*native_from)) return Fail(kErrorSharingViolation);
  // A move to the file's own name changes nothing and succeeds.
  if (*native_from == *native_to) {
    return ::rename(native_from->c_str(), native_to->c_str()) == 0 || FailToMove(*native_from);
  }
  if (::renameat2(AT_FDCWD, native_from->c_str(), AT_FDCWD, native_to->c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return FailToMove(*native_from);
  // A file system without the no-replace rename: test first, then rename.
  if (Exists(*native_to)) return Fail(kErrorAlreadyExists);
  return ::rename(native_from->c_str(), native_to->c_str()) == 0 || FailToMove(*native_from);
}

bool PosixFiles::MoveReplacing(TextView from, TextView to) {
  auto native_from = NativePath(from);
  auto native_to = NativePath(to);
  if (!native_from || !native_to) return Fail(kErrorInvalidName);
  if (*native_from != *native_to && IsOpen(*native_to)) return Fail(kErrorAccessDenied);
  if (IsOpen(*native_from)) return Fail(kErrorSharingViolation);
  return ::rename(native_from->c_str(), native_to->c_str()) == 0 || FailToMove(*native_from);
}

bool PosixFiles::Link(TextView existing, TextView link) {
  auto native_existing = NativePath(existing);
  auto native_link = NativePath(link);
  if (!native_existing || !native_link) return Fail(kErrorInvalidName);
  // CreateHardLinkA, like DeleteFileA, refuses folders with access denied.
  if (IsFolder(*native_existing)) return Fail(kErrorAccessDenied);
  return ::link(native_existing->c_str(), native_link->c_str()) == 0 || FailToMove(*native_existing);
}

std::optional<FoundEntry> PosixFiles::Find(TextView path) {
  auto attributes = Attributes(path);
  if (!attributes) return std::nullopt;
  return FoundEntry{*attributes};
}

bool PosixFiles::ListFolder(TextView folder, FolderVisitor& visitor) {
  auto native = NativePath(folder);
  if (!native) return Fail(kErrorInvalidName);
  DIR* listing = ::opendir(native->c_str());
  if (listing == nullptr) return FailOnPath(*native);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // A link whose target is gone still has its name.
    auto attributes = LinkAttributes(*native + "/" + name).value_or(kAttributeNormal | kAttributeReparsePoint);
    if (!visitor.Visit(WindowsStylePath(name), attributes)) break;
  }
  ::closedir(listing);
  return true;
}

std::optional<std::uint32_t> PosixFiles::Attributes(TextView path) {
  auto native = NativePath(path);
  if (!native) return Fail(kErrorInvalidName), std::nullopt;
  auto attributes = LinkAttributes(*native);
  if (!attributes) return FailOnPath(*native), std::nullopt;
  return attributes;
}

std::optional<FileIdentity> PosixFiles::Identity(TextView path) {
  auto native = NativePath(path);
  if (!native) return Fail(kErrorInvalidName), std::nullopt;
  struct stat status;
  if (::stat(native->c_str(), &status) != 0) return FailOnPath(*native), std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                      static_cast<std::uint64_t>(status.st_size),
                      FileTimeFromUnix(status.st_mtim.tv_sec, status.st_mtim.tv_nsec),
                      static_cast<std::uint32_t>(status.st_nlink)};
}

std::optional<std::uint32_t> PosixFiles::LinkCount(TextView path) {
  auto identity = Identity(path);
  if (!identity) return std::nullopt;
  return identity->links;
}

// O_NOFOLLOW and O_DIRECTORY refuse a link and a file, both with ENOTDIR.
std::optional<FileHandle> PosixFiles::HoldFolder(TextView path) {
  auto native = NativePath(path);
  if (!native) return Fail(kErrorInvalidName), std::nullopt;
  int descriptor = ::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat status;
  if (descriptor < 0 && errno == ENOTDIR && ::lstat(native->c_str(), &status) == 0 && S_ISLNK(status.st_mode))
    return Fail(kErrorAccessDenied), std::nullopt;
  if (descriptor < 0) return FailOnPath(*native), std::nullopt;
  if (::fstat(descriptor, &status) != 0) {
    ::close(descriptor);
    return FailWithErrno(), std::nullopt;
  }
  open_[descriptor] = OpenFile{FileId{status.st_dev, status.st_ino}, kFolderHoldingAccess};
  return FileHandle{static_cast<std::uintptr_t>(descriptor) + 1};
}

std::uint32_t PosixFiles::LastError() { return last_error_; }

std::optional<FileMapping> PosixFiles::MapForReading(FileHandle file, std::uint32_t offset, std::uint32_t size) {
  if (!Permits(file, &FileAccess::reads)) return std::nullopt;
  if (offset % kMapGranularity != 0) return Fail(kErrorMappedAlignment), std::nullopt;
  struct stat status;
  if (::fstat(Descriptor(file), &status) != 0) return FailWithErrno(), std::nullopt;
  // Past the end of the file the view would have no pages behind it.
  if (static_cast<std::uint64_t>(status.st_size) < std::uint64_t{offset} + size) return Fail(kErrorAccessDenied), std::nullopt;
  if (size == 0) return FileMapping{};
  void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, Descriptor(file), static_cast<off_t>(offset));
  if (view == MAP_FAILED) return FailWithErrno(), std::nullopt;
  const auto* data = static_cast<const std::uint8_t*>(view);
  mapped_[data] = open_.at(Descriptor(file));
  mapped_lengths_[data] = size;
  return FileMapping{data, size};
}

void PosixFiles::Unmap(const FileMapping& mapping) {
  auto length = mapped_lengths_.find(mapping.data);
  if (length == mapped_lengths_.end()) return;
  mapped_.erase(mapping.data);
  ::munmap(const_cast<std::uint8_t*>(mapping.data), length->second);
  mapped_lengths_.erase(length);
}

}  // namespace platform
