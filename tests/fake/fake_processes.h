// Fake processes and named mutexes. A test scripts what each started process
// does, in start order: how many polls it keeps running, what it changes
// (a callback, e.g. on the fake file system) and its exit code, or that its
// start fails with an error code.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/processes.h"
#include "tests/fake/recorder.h"

namespace fake {

struct ScriptedProcess {
  bool start_fails = false;
  std::uint32_t start_error = 2;  // ERROR_FILE_NOT_FOUND
  // WAIT_TIMEOUT answers before the process ends.
  int running_polls = 0;
  // Runs once, when the process ends; gives its exit code.
  std::function<std::uint32_t(const platform::StartRequest&)> run;
  // What the wait answers once the process has ended (WAIT_FAILED is 0xFFFFFFFF).
  std::uint32_t end_answer = 0;
  // What it writes on its standard output when started with read_output:
  // one piece readable per poll, the rest once it has ended.
  std::vector<std::string> output;

  static ScriptedProcess StartFails(std::uint32_t error) {
    ScriptedProcess process;
    process.start_fails = true;
    process.start_error = error;
    return process;
  }
  static ScriptedProcess Runs(int running_polls,
                              std::function<std::uint32_t(const platform::StartRequest&)> run = nullptr) {
    ScriptedProcess process;
    process.running_polls = running_polls;
    process.run = std::move(run);
    return process;
  }
};

// Records: Start(application, command line, creation flags, stdin, current
// folder; then "read output" when asked), ReadOutput(process) when it gives something,
// Wait(process, ms), WaitWithInput(process, ms), ExitCode(process), CloseProcess(n), CloseThread(n),
// OpenMutex(name), CloseMutex(n), OwnStartupInfo, SystemFolder.
// Absent texts print as "(null)". Handles print as their number.
class FakeProcesses : public platform::Processes {
 public:
  explicit FakeProcesses(Recorder& recorder) : recorder_(recorder) {}

  // Set-up for tests.
  void Script(ScriptedProcess process) { script_.push_back(std::move(process)); }
  void AddMutex(std::string name, bool accessible = true) { mutexes_[std::move(name)] = accessible; }
  platform::StartupInfo own_startup = SampleStartupInfo();
  std::string system_folder = "C:\\WINDOWS\\system32";

  // Inspection.
  const std::vector<platform::StartRequest>& started() const { return started_; }
  std::size_t OpenHandles() const { return open_.size(); }

  platform::StartupInfo OwnStartupInfo() override;
  std::optional<platform::ProcessRecord> Start(const platform::StartRequest& request) override;
  std::uint32_t Wait(platform::ProcessHandle process, std::uint32_t milliseconds) override;
  // As Wait, but a message arrives during each running poll: it answers
  // kWaitInput where Wait answers WAIT_TIMEOUT.
  std::uint32_t WaitWithInput(platform::ProcessHandle process, std::uint32_t milliseconds) override;
  std::optional<std::uint32_t> ExitCode(platform::ProcessHandle process) override;
  void Close(platform::ProcessHandle process) override;
  void Close(platform::ThreadHandle thread) override;
  platform::Text ReadOutput(platform::ProcessHandle process) override;
  std::optional<platform::MutexHandle> OpenNamedMutex(platform::TextView name) override;
  void Close(platform::MutexHandle mutex) override;
  platform::Text SystemFolder() override;
  std::uint32_t LastError() override;

  // A startup record with every field set, so that tests see which are kept.
  static platform::StartupInfo SampleStartupInfo();

 private:
  struct Running {
    ScriptedProcess script;
    platform::StartRequest request;
    bool ended = false;
    std::uint32_t exit_code = 0;
    std::size_t output_read = 0;  // pieces of script.output handed out
    std::size_t output_ready = 0;  // pieces of script.output written so far
  };

  Recorder& recorder_;
  std::deque<ScriptedProcess> script_;
  std::vector<platform::StartRequest> started_;
  std::map<std::uintptr_t, Running> processes_;
  std::map<std::string, bool> mutexes_;
  std::set<std::uintptr_t> open_;  // every open handle, of any kind
  std::uint32_t Poll(platform::ProcessHandle process);

  std::uintptr_t next_handle_ = 1;
  std::uint32_t last_error_ = 0;
};

}  // namespace fake
