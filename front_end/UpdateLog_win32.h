// The log file over the Win32 calls: each folder of its path held from the
// drive down and the file opened on itself (platform/win32/access_grant_win32.h),
// CreateFileA(GENERIC_WRITE, read sharing, OPEN_EXISTING, else CREATE_NEW),
// SetFilePointer to its end before every line, WriteFile, and
// MultiByteToWideChar and WideCharToMultiByte for code page 932 to UTF-8.
#pragma once

#include <vector>

#include "front_end/UpdateLog.h"
#include "platform/win32/scoped_win32.h"

namespace front_end {

class Win32LogFile : public LogFile {
 public:
  // The run is elevated and the log's folder may be one that other users can
  // write: a file that is a link (a reparse point), that has more than one
  // name, or that lies below a folder that is a link is refused, so that no
  // line reaches a file elsewhere. The folders stay held until the log is
  // closed, so that none of them can be renamed or replaced meanwhile.
  bool Open(platform::TextView path) override;
  void Append(platform::TextView line) override;
  platform::SystemTime LocalTime() override;

 private:
  // Opens and holds each folder of the full path from the drive down; false
  // when one is a link or cannot be held.
  bool HoldFolders(platform::TextView full_path);
  bool OpenFile(platform::TextView full_path);
  void Write(platform::TextView bytes);

  std::vector<platform::ScopedHandle> folders_;  // from the drive down
  platform::Text folder_final_path_;             // of the last of them
  platform::ScopedHandle file_;                  // declared last: closed first
};

}  // namespace front_end
