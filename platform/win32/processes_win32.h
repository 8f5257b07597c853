// Processes and the named mutex over the Win32 calls.
#pragma once

#include <map>

#include "platform/processes.h"

namespace platform {

class Win32Processes : public Processes {
 public:
  StartupInfo OwnStartupInfo() override;
  std::optional<ProcessRecord> Start(const StartRequest& request) override;
  std::uint32_t Wait(ProcessHandle process, std::uint32_t milliseconds) override;
  std::uint32_t WaitWithInput(ProcessHandle process, std::uint32_t milliseconds) override;
  std::optional<std::uint32_t> ExitCode(ProcessHandle process) override;
  void Close(ProcessHandle process) override;
  void Close(ThreadHandle thread) override;
  Text ReadOutput(ProcessHandle process) override;
  std::optional<MutexHandle> OpenNamedMutex(TextView name) override;
  void Close(MutexHandle mutex) override;
  Text SystemFolder() override;
  std::uint32_t LastError() override;

 private:
  std::uint32_t last_error_ = 0;
  std::map<std::uintptr_t, void*> outputs_;  // the read end of each started process's output pipe
};

}  // namespace platform
