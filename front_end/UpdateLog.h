// The log of a run without windows (Update.exe /LOG=): one line per step,
// each with its local time, appended to a file the administrator names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "front_end/DirSel_UpdateRun.h"
#include "platform/processes.h"
#include "platform/quiet_protocol.h"
#include "platform/types.h"

namespace front_end {

// The file the lines go to.
class LogFile {
 public:
  virtual ~LogFile() = default;
  // Opens the file to append to, making it when there is none; a new or
  // empty file starts with the UTF-8 byte-order mark. False when it cannot
  // be opened.
  virtual bool Open(platform::TextView path) = 0;
  // Appends one line (code page 932 text) in UTF-8 with CR LF.
  virtual void Append(platform::TextView line) = 0;
  // The local time of the next line.
  virtual platform::SystemTime LocalTime() = 0;
};

// The lines. Before Open succeeds, or without a file, lines go nowhere.
class UpdateLog : public UpdateRunSteps {
 public:
  explicit UpdateLog(LogFile& file) : file_(file) {}

  bool Open(platform::TextView path) { return open_ = file_.Open(path); }
  void Line(platform::TextView text);

  void Checked(RunCheck check, bool passed) override;
  // What the patch program wrote on its standard output: each complete line
  // is a box it would have shown, or what it did with a record
  // (platform/quiet_protocol.h), of which those passed over are named.
  void PatchOutput(platform::TextView output);
  // A last line that the patch program did not end; then, when it told of
  // its records, how many met each fate.
  void EndPatchOutput();

 private:
  void Record(const platform::QuietRecordLine& record);

  LogFile& file_;
  bool open_ = false;
  platform::Text pending_output_;
  bool records_told_ = false;
  std::array<unsigned, sizeof(platform::kQuietFateLetters) - 1> fates_{};  // records told, by fate
};

// The processes of the update run, each start and each end in the log: the
// folder access preparation's commands and the patch program, with their
// exit codes. The patch program's output is read into the log at every wait.
class LoggingProcesses : public platform::Processes {
 public:
  LoggingProcesses(platform::Processes& processes, UpdateLog& log) : processes_(processes), log_(log) {}

  platform::StartupInfo OwnStartupInfo() override { return processes_.OwnStartupInfo(); }
  std::optional<platform::ProcessRecord> Start(const platform::StartRequest& request) override;
  std::uint32_t Wait(platform::ProcessHandle process, std::uint32_t milliseconds) override;
  std::uint32_t WaitWithInput(platform::ProcessHandle process, std::uint32_t milliseconds) override;
  std::optional<std::uint32_t> ExitCode(platform::ProcessHandle process) override {
    return processes_.ExitCode(process);
  }
  void Close(platform::ProcessHandle process) override { processes_.Close(process); }
  void Close(platform::ThreadHandle thread) override { processes_.Close(thread); }
  platform::Text ReadOutput(platform::ProcessHandle process) override { return processes_.ReadOutput(process); }
  std::optional<platform::MutexHandle> OpenNamedMutex(platform::TextView name) override {
    return processes_.OpenNamedMutex(name);
  }
  void Close(platform::MutexHandle mutex) override { processes_.Close(mutex); }
  platform::Text SystemFolder() override { return processes_.SystemFolder(); }
  std::uint32_t LastError() override { return processes_.LastError(); }

 private:
  // The output read after a wait, and the end when the wait saw it.
  std::uint32_t Waited(platform::ProcessHandle process, std::uint32_t answer);

  platform::Processes& processes_;
  UpdateLog& log_;
};

}  // namespace front_end
