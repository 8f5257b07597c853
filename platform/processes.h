// Processes and the named mutex: GetStartupInfoA, CreateProcessA,
// WaitForSingleObject, MsgWaitForMultipleObjects, GetExitCodeProcess, CloseHandle, OpenMutexA,
// GetSystemDirectoryA and GetLastError; and the pipe a started process
// writes its standard output into (CreatePipe, PeekNamedPipe, ReadFile).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/types.h"

namespace platform {

using ProcessHandle = Handle<struct ProcessTag>;
using ThreadHandle = Handle<struct ThreadTag>;
using MutexHandle = Handle<struct MutexTag>;

inline constexpr std::uint32_t kCreateDefaultErrorMode = 0x04000000;  // CREATE_DEFAULT_ERROR_MODE
inline constexpr std::uint32_t kWaitTimeout = 0x102;                  // WAIT_TIMEOUT
inline constexpr std::uint32_t kWaitInput = 1;                        // WAIT_OBJECT_0 + 1 of one handle
inline constexpr std::uint32_t kStartfUseShowWindow = 0x1;            // STARTF_USESHOWWINDOW
inline constexpr std::uint16_t kShowHide = 0;                         // SW_HIDE

// The STARTUPINFOA record, field by field. Pointers and handles are carried
// as plain numbers: the logic only keeps or clears them.
struct StartupInfo {
  std::uint32_t cb = 0;
  std::uintptr_t reserved = 0;  // lpReserved
  std::uintptr_t desktop = 0;   // lpDesktop
  std::uintptr_t title = 0;     // lpTitle
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t x_size = 0;
  std::uint32_t y_size = 0;
  std::uint32_t x_count_chars = 0;
  std::uint32_t y_count_chars = 0;
  std::uint32_t fill_attribute = 0;
  std::uint32_t flags = 0;
  std::uint16_t show_window = 0;
  std::uint16_t cb_reserved2 = 0;
  std::uintptr_t reserved2 = 0;  // lpReserved2
  std::uintptr_t std_input = 0;
  std::uintptr_t std_output = 0;
  std::uintptr_t std_error = 0;
  friend bool operator==(const StartupInfo&, const StartupInfo&) = default;
};

// The record's size in the 32-bit layout, which is what cb holds there. A
// 64-bit build passes its own, larger record size in its place.
inline constexpr std::uint32_t kStartupInfoSize32 = 68;

// The handles of a started process (PROCESS_INFORMATION less the ids).
struct ProcessRecord {
  ProcessHandle process;
  ThreadHandle thread;
};

// What CreateProcessA is given besides the startup record. Absent texts are
// passed as null pointers. Security attributes and environment are always
// null, and handles are not inherited.
struct StartRequest {
  std::optional<Text> application;
  std::optional<Text> command_line;
  // The new process's current folder; absent: the running program's own.
  std::optional<Text> current_folder;
  std::uint32_t creation_flags = kCreateDefaultErrorMode;
  StartupInfo startup;
  // When set, these bytes are what the new process reads on its standard
  // input: the read end of a pipe holding them (STARTF_USESTDHANDLES, that
  // one handle inherited). Unused by the plain start.
  std::optional<Text> standard_input;
  // When set, the new process's standard output is the write end of a pipe
  // whose read end ReadOutput reads (STARTF_USESTDHANDLES, that one handle
  // inherited). Unused by the plain start.
  bool read_output = false;
};

class Processes {
 public:
  virtual ~Processes() = default;

  // GetStartupInfoA: the running program's own startup record.
  virtual StartupInfo OwnStartupInfo() = 0;
  // CreateProcessA; nullopt when it fails (LastError tells why).
  virtual std::optional<ProcessRecord> Start(const StartRequest& request) = 0;
  // WaitForSingleObject: WAIT_OBJECT_0 (0), WAIT_TIMEOUT (0x102), WAIT_FAILED...
  virtual std::uint32_t Wait(ProcessHandle process, std::uint32_t milliseconds) = 0;
  // MsgWaitForMultipleObjects on the process and on all input of the
  // thread (QS_ALLINPUT): WAIT_OBJECT_0 (0) when the process has ended,
  // kWaitInput when a message arrived, WAIT_TIMEOUT, WAIT_FAILED...
  virtual std::uint32_t WaitWithInput(ProcessHandle process, std::uint32_t milliseconds) = 0;
  // GetExitCodeProcess; nullopt when it fails.
  virtual std::optional<std::uint32_t> ExitCode(ProcessHandle process) = 0;
  // Also closes the process's output pipe, if it has one.
  virtual void Close(ProcessHandle process) = 0;
  virtual void Close(ThreadHandle thread) = 0;
  // What a process started with read_output has written since the last
  // call, without waiting for more; empty when nothing is waiting or it has
  // no output pipe.
  virtual Text ReadOutput(ProcessHandle process) = 0;

  // OpenMutexA(MUTEX_ALL_ACCESS, not inheritable); nullopt when it fails.
  virtual std::optional<MutexHandle> OpenNamedMutex(TextView name) = 0;
  virtual void Close(MutexHandle mutex) = 0;

  // GetSystemDirectoryA, without a trailing backslash unless a drive root.
  virtual Text SystemFolder() = 0;
  // GetLastError, for the codes that messages show.
  virtual std::uint32_t LastError() = 0;
};

}  // namespace platform
