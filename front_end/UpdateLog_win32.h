// The log file over the Win32 calls: CreateFileA(GENERIC_WRITE, read sharing,
// OPEN_ALWAYS), SetFilePointer to its end before every line, WriteFile, and
// MultiByteToWideChar and WideCharToMultiByte for code page 932 to UTF-8.
#pragma once

#include "front_end/UpdateLog.h"
#include "platform/win32/scoped_win32.h"

namespace front_end {

class Win32LogFile : public LogFile {
 public:
  bool Open(platform::TextView path) override;
  void Append(platform::TextView line) override;
  platform::SystemTime LocalTime() override;

 private:
  void Write(platform::TextView bytes);

  platform::ScopedHandle file_;
};

}  // namespace front_end
