#include "platform/win32/files_win32.h"

#include <windows.h>

#include "platform/win32/c_text_win32.h"
#include "platform/win32/system_win32.h"

namespace platform {
namespace {

HANDLE Native(FileHandle file) { return reinterpret_cast<HANDLE>(file.value); }

std::optional<FileHandle> Wrap(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return std::nullopt;
  return FileHandle{reinterpret_cast<std::uintptr_t>(handle)};
}

// CREATE_NEW goes with the deletion of whatever had the name (CreateNew).
std::optional<FileHandle> Create(TextView path, DWORD access, DWORD sharing, DWORD disposition,
                                 DWORD attributes) {
  const CText name = CText::Path(path);
  if (disposition == CREATE_NEW && !DeleteFileA(name.get()) && GetLastError() != ERROR_FILE_NOT_FOUND)
    return std::nullopt;
  return Wrap(CreateFileA(name.get(), access, sharing, nullptr, disposition, attributes, nullptr));
}

[[maybe_unused]] std::uint64_t Join(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

}  // namespace

std::optional<FileHandle> Win32Files::OpenForReading(TextView path) {
  return Create(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
}

std::optional<FileHandle> Win32Files::OpenForWritingInPlace(TextView path) {
  // A link is opened as itself, so that it shows as a reparse point; the
  // Windows 95 family has no links and no such flag.
  DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT;
#if defined(__i386__)
  if (Win32PlatformId() == kPlatformWindows95Family) flags = 0;
#endif
  auto file = Create(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, flags);
  if (!file) return file;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(Native(*file), &info) && info.nNumberOfLinks == 1 &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return file;
  Close(*file);
  SetLastError(ERROR_ACCESS_DENIED);
  return std::nullopt;
}

std::optional<FileHandle> Win32Files::CreateNew(TextView path) {
  return Create(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
}

std::optional<std::uint32_t> Win32Files::Size(FileHandle file) {
  // A file past 32 bits is refused: its low part alone would read it cut.
  DWORD high = 0;
  DWORD size = GetFileSize(Native(file), &high);
  if (size == INVALID_FILE_SIZE || high != 0) return std::nullopt;
  return size;
}

std::optional<std::uint32_t> Win32Files::Read(FileHandle file, std::span<std::uint8_t> into) {
  DWORD count = 0;
  if (!ReadFile(Native(file), into.data(), static_cast<DWORD>(into.size()), &count, nullptr)) return std::nullopt;
  return count;
}

bool Win32Files::Write(FileHandle file, std::span<const std::uint8_t> bytes) {
  DWORD count = 0;
  if (!WriteFile(Native(file), bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr)) return false;
  if (count == bytes.size()) return true;
  // A write the system completes short has met a full disk, and leaves no
  // error of its own to report.
  SetLastError(ERROR_DISK_FULL);
  return false;
}

bool Win32Files::SetLastWriteTime(FileHandle file, FileTime utc) {
  FILETIME time{static_cast<DWORD>(utc.ticks), static_cast<DWORD>(utc.ticks >> 32)};
  return SetFileTime(Native(file), nullptr, nullptr, &time) != 0;
}

bool Win32Files::Flush(FileHandle file) { return FlushFileBuffers(Native(file)) != 0; }

void Win32Files::Close(FileHandle file) { CloseHandle(Native(file)); }

bool Win32Files::Delete(TextView path) { return DeleteFileA(CText::Path(path).get()) != 0; }

bool Win32Files::Move(TextView from, TextView to) {
  return MoveFileA(CText::Path(from).get(), CText::Path(to).get()) != 0;
}

bool Win32Files::MoveReplacing(TextView from, TextView to) {
  // The Windows 95 family exports MoveFileExA only as a stub that fails. It
  // is recognised by its platform identifier, as the front end does, rather
  // than by the stub's error code. No 64-bit Windows is of that family.
#if defined(__i386__)
  if (Win32PlatformId() == kPlatformWindows95Family) return ReplaceBySteps(from, to);
#endif
  return MoveFileExA(CText::Path(from).get(), CText::Path(to).get(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// The Windows 95 family has no CreateHardLinkA, so the 32-bit build looks
// it up when called; every 64-bit Windows has it.
bool Win32Files::Link(TextView existing, TextView link) {
#if !defined(__i386__)
  return CreateHardLinkA(CText::Path(link).get(), CText::Path(existing).get(), nullptr) != 0;
#else
  using CreateHardLinkCall = BOOL(WINAPI*)(LPCSTR, LPCSTR, LPSECURITY_ATTRIBUTES);
  auto create_hard_link = reinterpret_cast<CreateHardLinkCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateHardLinkA")));
  if (create_hard_link == nullptr) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
  }
  return create_hard_link(CText::Path(link).get(), CText::Path(existing).get(), nullptr) != 0;
#endif
}

// The Windows 95 family has no MoveFileExA. The target steps aside under a
// name of its own, the file takes its place, and only then is the old one
// deleted; if the file cannot take its place, the target comes back.
bool Win32Files::ReplaceBySteps(TextView from, TextView to) {
  const CText source = CText::Path(from);
  const CText target = CText::Path(to);
  const CText aside = CText::Path(to, "~");
  if (GetFileAttributesA(target.get()) == INVALID_FILE_ATTRIBUTES) return MoveFileA(source.get(), target.get()) != 0;
  if (!MoveFileA(target.get(), aside.get())) return false;
  if (MoveFileA(source.get(), target.get())) {
    DeleteFileA(aside.get());
    return true;
  }
  DWORD error = GetLastError();
  MoveFileA(aside.get(), target.get());
  SetLastError(error);
  return false;
}

std::optional<FoundEntry> Win32Files::Find(TextView path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(CText::Path(path).get(), &found);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(search);
  return FoundEntry{found.dwFileAttributes};
}

// The patch program calls neither ListFolder, Identity nor LinkCount; its
// build leaves them out (see files_win32.h).
bool Win32Files::ListFolder([[maybe_unused]] TextView folder, [[maybe_unused]] FolderVisitor& visitor) {
#if defined(PLATFORM_PATCH_IMAGE)
  return false;
#else
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(CText::Path(folder, "\\*").get(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    const TextView name = found.cFileName;
    if (name == "." || name == "..") continue;
    if (!visitor.Visit(name, found.dwFileAttributes)) break;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
#endif
}

std::optional<std::uint32_t> Win32Files::Attributes(TextView path) {
  DWORD attributes = GetFileAttributesA(CText::Path(path).get());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return attributes;
}

#if !defined(PLATFORM_PATCH_IMAGE)
namespace {

// The file at `path` opened only to be asked about. No access rights are
// needed to read a file's information, and full sharing lets the query
// succeed while others have the file open. The backup-semantics flag lets a
// folder be opened as well.
std::optional<FileHandle> OpenToQuery(TextView path) {
  auto file = Create(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS);
#if defined(__i386__)
  // The Windows 95 family knows no FILE_SHARE_DELETE and refuses the call.
  if (!file && GetLastError() == ERROR_INVALID_PARAMETER)
    file = Create(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
#endif
  return file;
}

// The file's number of names alone. GetFileInformationByHandleEx came with
// Windows Vista and is looked up when called; before it, the whole
// information gives the count.
std::optional<std::uint32_t> NumberOfNames(HANDLE file) {
  using QueryCall = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
  auto query = reinterpret_cast<QueryCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFileInformationByHandleEx")));
  if (query != nullptr) {
    FILE_STANDARD_INFO standard;
    if (!query(file, FileStandardInfo, &standard, sizeof standard)) return std::nullopt;
    return standard.NumberOfLinks;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  return info.nNumberOfLinks;
}

}  // namespace
#endif

std::optional<FileIdentity> Win32Files::Identity([[maybe_unused]] TextView path) {
#if defined(PLATFORM_PATCH_IMAGE)
  return std::nullopt;
#else
  auto file = OpenToQuery(path);
  if (!file) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  BOOL ok = GetFileInformationByHandle(Native(*file), &info);
  Close(*file);
  if (!ok) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber, Join(info.nFileIndexHigh, info.nFileIndexLow),
                      Join(info.nFileSizeHigh, info.nFileSizeLow),
                      FileTime{Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)},
                      info.nNumberOfLinks};
#endif
}

std::optional<std::uint32_t> Win32Files::LinkCount([[maybe_unused]] TextView path) {
#if defined(PLATFORM_PATCH_IMAGE)
  return std::nullopt;
#else
  auto file = OpenToQuery(path);
  if (!file) return std::nullopt;
  auto names = NumberOfNames(Native(*file));
  Close(*file);
  return names;
#endif
}

std::optional<FileHandle> Win32Files::HoldFolder(TextView path) {
#if defined(__i386__)
  if (Win32PlatformId() == kPlatformWindows95Family) return FileHandle{};
#endif
  // The link itself is opened where the name is one. What the handle holds
  // keeps its name, so the name's attributes, asked next, are its own: the
  // handle's information would not do, as Wine opens a Unix link to a folder
  // as the folder it leads to (and shows no reparse point on that handle).
  auto folder = Create(path, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (!folder) return folder;
  const DWORD attributes = GetFileAttributesA(CText::Path(path).get());
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY)
    return folder;
  Close(*folder);
  SetLastError((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
  return std::nullopt;
}

std::uint32_t Win32Files::LastError() { return GetLastError(); }

std::optional<FileMapping> Win32Files::MapForReading(FileHandle file, std::uint32_t offset, std::uint32_t size) {
  if (size == 0) return FileMapping{};
  // A maximum size past the end of a file opened for reading fails, so a file
  // that shrank since its size was taken is not mapped.
  HANDLE mapping = CreateFileMappingA(Native(file), nullptr, PAGE_READONLY, 0, offset + size, nullptr);
  if (mapping == nullptr) return std::nullopt;
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, offset, size);
  CloseHandle(mapping);
  if (view == nullptr) return std::nullopt;
  return FileMapping{static_cast<const std::uint8_t*>(view), size};
}

void Win32Files::Unmap(const FileMapping& mapping) {
  if (mapping.data != nullptr) UnmapViewOfFile(mapping.data);
}

}  // namespace platform
