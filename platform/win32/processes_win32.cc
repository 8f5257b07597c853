#include "platform/win32/processes_win32.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "platform/win32/scoped_win32.h"

namespace platform {
namespace {

#ifndef _WIN64
// Only a 32-bit build can check the constant against the real record; the cb translation below
// relies on it.
static_assert(sizeof(STARTUPINFOA) == kStartupInfoSize32);
#endif

template <class T>
T* Pointer(std::uintptr_t value) {
  return reinterpret_cast<T*>(value);
}

HANDLE Native(std::uintptr_t value) { return reinterpret_cast<HANDLE>(value); }

STARTUPINFOA ToNative(const StartupInfo& info) {
  STARTUPINFOA native{};
  // cb holds the 32-bit record's size; a 64-bit build's record is larger.
  native.cb = info.cb == kStartupInfoSize32 ? sizeof(STARTUPINFOA) : info.cb;
  native.lpReserved = Pointer<char>(info.reserved);
  native.lpDesktop = Pointer<char>(info.desktop);
  native.lpTitle = Pointer<char>(info.title);
  native.dwX = info.x;
  native.dwY = info.y;
  native.dwXSize = info.x_size;
  native.dwYSize = info.y_size;
  native.dwXCountChars = info.x_count_chars;
  native.dwYCountChars = info.y_count_chars;
  native.dwFillAttribute = info.fill_attribute;
  native.dwFlags = info.flags;
  native.wShowWindow = info.show_window;
  native.cbReserved2 = info.cb_reserved2;
  native.lpReserved2 = Pointer<BYTE>(info.reserved2);
  native.hStdInput = Native(info.std_input);
  native.hStdOutput = Native(info.std_output);
  native.hStdError = Native(info.std_error);
  return native;
}

// A mutable, zero-ended copy, as CreateProcessA may write into its command line.
std::vector<char> Writable(const Text& text) {
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  return copy;
}

// A pipe for one end that the new process inherits: the pipe is made with
// no inheritable end, and the child's end is replaced by an inheritable copy
// of itself (SetHandleInformation only fails on the Windows 95 family).
bool MakePipe(ScopedHandle& read, ScopedHandle& write, DWORD size, bool child_reads) {
  if (!CreatePipe(read.Receive(), write.Receive(), nullptr, size)) return false;
  ScopedHandle& child_end = child_reads ? read : write;
  HANDLE process = GetCurrentProcess();
  ScopedHandle inheritable;
  if (!DuplicateHandle(process, child_end.get(), process, inheritable.Receive(), 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return false;
  }
  child_end = std::move(inheritable);
  return true;
}

// Room for everything a process writes while it is not read.
constexpr DWORD kOutputPipeSize = 65536;

}  // namespace

// The reverse of ToNative, so the result can be passed on in a StartRequest. Pointers are carried
// as addresses; the texts behind them are not copied.
StartupInfo Win32Processes::OwnStartupInfo() {
  STARTUPINFOA native{};
  native.cb = sizeof(native);
  GetStartupInfoA(&native);
  StartupInfo info;
  // A 64-bit record, 104 bytes long, is reported with the 32-bit size, which ToNative turns back
  // into the native one.
  info.cb = native.cb == sizeof(STARTUPINFOA) ? kStartupInfoSize32 : native.cb;
  info.reserved = reinterpret_cast<std::uintptr_t>(native.lpReserved);
  info.desktop = reinterpret_cast<std::uintptr_t>(native.lpDesktop);
  info.title = reinterpret_cast<std::uintptr_t>(native.lpTitle);
  info.x = native.dwX;
  info.y = native.dwY;
  info.x_size = native.dwXSize;
  info.y_size = native.dwYSize;
  info.x_count_chars = native.dwXCountChars;
  info.y_count_chars = native.dwYCountChars;
  info.fill_attribute = native.dwFillAttribute;
  info.flags = native.dwFlags;
  info.show_window = native.wShowWindow;
  info.cb_reserved2 = native.cbReserved2;
  info.reserved2 = reinterpret_cast<std::uintptr_t>(native.lpReserved2);
  info.std_input = reinterpret_cast<std::uintptr_t>(native.hStdInput);
  info.std_output = reinterpret_cast<std::uintptr_t>(native.hStdOutput);
  info.std_error = reinterpret_cast<std::uintptr_t>(native.hStdError);
  return info;
}

std::optional<ProcessRecord> Win32Processes::Start(const StartRequest& request) {
  STARTUPINFOA startup = ToNative(request.startup);
  BOOL inherit = FALSE;
  ScopedHandle input;         // closed once the new process holds its own copy
  ScopedHandle output_write;  // likewise
  ScopedHandle output_read;   // kept for ReadOutput once the process runs
  // Redirecting either stream replaces all three handles from the request. A stream that is not
  // redirected stays null, and so does the error stream.
  if (request.standard_input || request.read_output) {
    startup.dwFlags |= STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = nullptr;
    startup.hStdError = nullptr;
    inherit = TRUE;
  }
  if (request.standard_input) {
    // The read end of a pipe that already holds all of the input, its write
    // end closed.
    ScopedHandle feed;
    DWORD size = static_cast<DWORD>(request.standard_input->size());
    DWORD written = 0;
    // The input is written before any reader exists, so the pipe is asked to hold all of it: 500
    // bytes ask for 501. Empty input asks for 1, because a size of 0 would mean the system's
    // default.
    bool fed = MakePipe(input, feed, size + 1, true) &&
               WriteFile(feed.get(), request.standard_input->data(), size, &written, nullptr) && written == size;
    if (!fed) {
      last_error_ = GetLastError();
      return std::nullopt;
    }
    startup.hStdInput = input.get();
  }
  if (request.read_output) {
    if (!MakePipe(output_read, output_write, kOutputPipeSize, false)) {
      last_error_ = GetLastError();
      return std::nullopt;
    }
    startup.hStdOutput = output_write.get();
  }

  std::vector<char> command_line;
  if (request.command_line) command_line = Writable(*request.command_line);
  PROCESS_INFORMATION info{};
  // An absent command line is passed as null, while one that is present but empty becomes a buffer
  // holding just the ending 0.
  BOOL started = CreateProcessA(request.application ? request.application->c_str() : nullptr,
                                request.command_line ? command_line.data() : nullptr, nullptr, nullptr, inherit,
                                request.creation_flags, nullptr,
                                request.current_folder ? request.current_folder->c_str() : nullptr, &startup, &info);
  // Success clears the error here; the other methods leave the last failure in place when they
  // succeed.
  last_error_ = started ? 0 : GetLastError();
  if (!started) return std::nullopt;
  auto process = reinterpret_cast<std::uintptr_t>(info.hProcess);
  // Moved out of the local owner, which would otherwise close the pipe on return.
  if (output_read.valid()) outputs_[process] = output_read.Release();
  return ProcessRecord{ProcessHandle{process}, ThreadHandle{reinterpret_cast<std::uintptr_t>(info.hThread)}};
}

// Takes what the pipe holds at this moment, without waiting for more. With 300 bytes waiting it
// returns those 300, and the next call returns only what came after them. An unknown process, an
// empty pipe and a failed call all give an empty text, and last_error_ is not touched.
Text Win32Processes::ReadOutput(ProcessHandle process) {
  auto found = outputs_.find(process.value);
  if (found == outputs_.end()) return Text();
  DWORD waiting = 0;
  // Peeking returns at once, where a read on an empty pipe would block until the process wrote
  // something or ended.
  if (!PeekNamedPipe(found->second, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0) return Text();
  Text output(waiting, '\0');
  DWORD read = 0;
  if (!ReadFile(found->second, output.data(), waiting, &read, nullptr)) read = 0;
  output.resize(read);
  return output;
}

std::uint32_t Win32Processes::Wait(ProcessHandle process, std::uint32_t milliseconds) {
  DWORD answer = WaitForSingleObject(Native(process.value), milliseconds);
  if (answer == WAIT_FAILED) last_error_ = GetLastError();
  return answer;
}

// Also returns when input reaches this thread's queue, so a caller with windows can keep them
// alive. The answer is WAIT_OBJECT_0 for the process and WAIT_OBJECT_0 + 1 for input. Messages
// already looked at but left in the queue do not end the wait, so the queue should be emptied
// before each call.
std::uint32_t Win32Processes::WaitWithInput(ProcessHandle process, std::uint32_t milliseconds) {
  HANDLE handle = Native(process.value);
  DWORD answer = MsgWaitForMultipleObjects(1, &handle, FALSE, milliseconds, QS_ALLINPUT);
  if (answer == WAIT_FAILED) last_error_ = GetLastError();
  return answer;
}

std::optional<std::uint32_t> Win32Processes::ExitCode(ProcessHandle process) {
  DWORD code = 0;
  if (!GetExitCodeProcess(Native(process.value), &code)) {
    last_error_ = GetLastError();
    return std::nullopt;
  }
  // A process that is still running gives STILL_ACTIVE, 259, so wait for its end before relying on
  // the code.
  return code;
}

void Win32Processes::Close(ProcessHandle process) {
  CloseHandle(Native(process.value));
  // The entry must go with the handle: the system may reuse the value for a later process, which
  // would then be given this one's pipe.
  auto found = outputs_.find(process.value);
  if (found == outputs_.end()) return;
  CloseHandle(found->second);
  outputs_.erase(found);
}

void Win32Processes::Close(ThreadHandle thread) { CloseHandle(Native(thread.value)); }

std::optional<MutexHandle> Win32Processes::OpenNamedMutex(TextView name) {
  // A view need not end with a 0, which OpenMutexA requires.
  Text zero_ended(name);
  HANDLE mutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, zero_ended.c_str());
  if (!mutex) {
    last_error_ = GetLastError();
    return std::nullopt;
  }
  return MutexHandle{reinterpret_cast<std::uintptr_t>(mutex)};
}

void Win32Processes::Close(MutexHandle mutex) { CloseHandle(Native(mutex.value)); }

Text Win32Processes::SystemFolder() {
  char buffer[MAX_PATH + 1] = {};
  UINT length = GetSystemDirectoryA(buffer, sizeof(buffer));
  // A folder that does not fit is answered with the size needed, not with 0. The buffer has 261
  // bytes, so a length of 260 still fits with its ending 0 and 261 is refused.
  if (length == 0 || length >= sizeof(buffer)) return Text();
  return Text(buffer, length);
}

std::uint32_t Win32Processes::LastError() { return last_error_; }

}  // namespace platform
