#include "front_end/UpdateLog_win32.h"

#include <vector>

#include "platform/cp932.h"
#include "platform/system.h"
#include "platform/win32/access_grant_win32.h"
#include "platform/win32/c_text_win32.h"
#include "platform/win32/system_win32.h"

namespace front_end {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// UTF-8 of a text in the product's code page; the bytes as they stand where
// the system cannot convert them.
platform::Text Utf8(platform::TextView text) {
  int size = static_cast<int>(text.size());
  int wide_length = MultiByteToWideChar(UPDATER_ANSI_CODE_PAGE, 0, text.data(), size, nullptr, 0);
  if (size == 0 || wide_length <= 0) return platform::Text(text);
  std::vector<wchar_t> wide(static_cast<std::size_t>(wide_length));
  MultiByteToWideChar(UPDATER_ANSI_CODE_PAGE, 0, text.data(), size, wide.data(), wide_length);
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return platform::Text(text);
  platform::Text utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

// Where the folders of a full path end: after the root (C:\ or
// \\server\share\), then at each backslash up to the file's name.
std::vector<std::size_t> FolderEnds(platform::TextView path) {
  std::vector<std::size_t> ends;
  std::size_t backslashes = 0;
  const bool network = path.substr(0, 2) == "\\\\";
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (platform::IsLeadByte(static_cast<unsigned char>(path[i]))) {
      ++i;
      continue;
    }
    if (path[i] != '\\') continue;
    ++backslashes;
    if (network ? backslashes == 4 : backslashes == 1) {
      ends.push_back(i + 1);  // the root keeps its backslash
    } else if (network ? backslashes > 4 : backslashes > 1) {
      ends.push_back(i);
    }
  }
  return ends;
}

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

}  // namespace

bool Win32LogFile::Open(platform::TextView path) {
  char full[platform::kCTextCapacity];
  DWORD length = GetFullPathNameA(platform::CText::Path(path).get(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return false;
  // The Windows 95 family has no links, and no flag to open one as itself.
  if (platform::Win32PlatformId() == platform::kPlatformWindows95Family) {
    *file_.Receive() =
        CreateFileA(full, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  } else if (!HoldFolders({full, length}) || !OpenFile({full, length})) {
    file_.Reset();
    folders_.clear();
    folder_final_path_.clear();
    return false;
  }
  if (!file_.valid()) return false;
  DWORD high = 0;
  DWORD size = GetFileSize(file_.get(), &high);
  if (size == 0 && high == 0) Write(kByteOrderMark);
  return true;
}

// Wine shows a symbolic link to a folder as a link only to the attributes
// query by name; its handle shows the folder it points to.
bool Win32LogFile::HoldFolders(platform::TextView full_path) {
  for (std::size_t end : FolderEnds(full_path)) {
    platform::Text folder(full_path.substr(0, end));
    DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || IsLink(attributes)) return false;
    platform::ScopedHandle held = platform::OpenOnItself(folder, FILE_READ_DATA, OPEN_EXISTING, true);
    if (!held.valid()) return false;
    auto facts = platform::FactsOf(held.get(), folder, folder_final_path_);
    if (!facts || IsLink(facts->attributes) || (facts->attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    folders_.push_back(std::move(held));
    folder_final_path_ = std::move(facts->final_path);
  }
  return !folders_.empty();
}

// Others may read the log while the run writes it. A name that is there is
// opened as it is; only where there is none is a file made, and CREATE_NEW
// refuses a link that points nowhere rather than making its target.
bool Win32LogFile::OpenFile(platform::TextView full_path) {
  file_ = platform::OpenOnItself(full_path, GENERIC_WRITE, OPEN_EXISTING, false, FILE_SHARE_READ);
  if (!file_.valid() && GetLastError() == ERROR_FILE_NOT_FOUND)
    file_ = platform::OpenOnItself(full_path, GENERIC_WRITE, CREATE_NEW, false, FILE_SHARE_READ);
  if (!file_.valid()) return false;
  auto facts = platform::FactsOf(file_.get(), full_path, folder_final_path_);
  return facts && !IsLink(facts->attributes) && (facts->attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         facts->links == 1;
}

void Win32LogFile::Append(platform::TextView line) { Write(Utf8(line) + "\r\n"); }

platform::SystemTime Win32LogFile::LocalTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDayOfWeek, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

// Appended at the end as it stands now, after whatever another writer added.
void Win32LogFile::Write(platform::TextView bytes) {
  if (!file_.valid()) return;
  SetFilePointer(file_.get(), 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace front_end
