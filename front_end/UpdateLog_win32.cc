#include "front_end/UpdateLog_win32.h"

#include <vector>

namespace front_end {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// UTF-8 of a code page 932 text; the bytes as they stand where the system
// cannot convert them.
platform::Text Utf8(platform::TextView cp932) {
  int size = static_cast<int>(cp932.size());
  int wide_length = MultiByteToWideChar(932, 0, cp932.data(), size, nullptr, 0);
  if (size == 0 || wide_length <= 0) return platform::Text(cp932);
  std::vector<wchar_t> wide(static_cast<std::size_t>(wide_length));
  MultiByteToWideChar(932, 0, cp932.data(), size, wide.data(), wide_length);
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return platform::Text(cp932);
  platform::Text utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace

// Others may read the log while the run writes it.
bool Win32LogFile::Open(platform::TextView path) {
  platform::Text zero_ended(path);
  *file_.Receive() = CreateFileA(zero_ended.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!file_.valid()) return false;
  DWORD high = 0;
  DWORD size = GetFileSize(file_.get(), &high);
  if (size == 0 && high == 0) Write(kByteOrderMark);
  return true;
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
