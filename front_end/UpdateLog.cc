#include "front_end/UpdateLog.h"

#include <cstdio>

#include "front_end/ConstValue.h"
#include "platform/quiet_protocol.h"

namespace front_end {
namespace {

platform::Text CheckName(RunCheck check) {
  switch (check) {
    case RunCheck::kFolderExists:
      return "the install folder exists";
    case RunCheck::kProductPresent:
      return platform::Text(kProductExecutableName) + " is in the install folder";
    case RunCheck::kProductNotRunning:
      return "the product is not running";
    case RunCheck::kPatchProgramPresent:
      return "the patch program is at hand";
    case RunCheck::kNoLinkInFolder:
      return "no link in the install folder tree";
    case RunCheck::kUpdateTookPlace:
      return platform::Text("the update took place (exit code 0 and ") + kSuccessMarkerName + " there after the run)";
  }
  return "";
}

platform::Text Stamp(const platform::SystemTime& time) {
  char stamp[48];  // room for any 16-bit fields
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", time.year, time.month, time.day, time.hour,
                time.minute, time.second);
  return stamp;
}

}  // namespace

// A box's text may run over several lines; in the log it keeps to one, each
// line break a blank. (CR and LF are never the second byte of a double-byte
// character.)
void UpdateLog::Line(platform::TextView text) {
  if (!open_) return;
  platform::Text line = Stamp(file_.LocalTime());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // CR LF is one break and gives one blank: the CR is skipped and the LF replaced. A lone CR or
    // LF also gives one.
    bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if (crlf) ++i;
    line += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  }
  file_.Append(line);
}

void UpdateLog::Checked(RunCheck check, bool passed) {
  Line(platform::Text("check: ") + CheckName(check) + (passed ? ": yes" : ": no"));
}

void UpdateLog::PatchOutput(platform::TextView output) {
  pending_output_ += output;
  std::size_t end;
  while ((end = pending_output_.find('\n')) != platform::Text::npos) {
    platform::Text line = pending_output_.substr(0, end);
    pending_output_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (auto record = platform::ReadQuietRecordLine(line)) {
      Record(*record);
      continue;
    }
    platform::QuietBoxLine box = platform::ReadQuietBoxLine(line);
    platform::Text caption = box.caption ? platform::Text(*box.caption) + " | " : "";
    Line("patch program box: " + caption + platform::Text(box.text));
  }
}

void UpdateLog::Record(const platform::QuietRecordLine& record) {
  ++fates_[record.fate];
  records_told_ = true;
  if (record.fate == platform::kQuietPassedOver) Line("patch program passed over: " + platform::Text(record.target));
}

void UpdateLog::EndPatchOutput() {
  if (!pending_output_.empty()) PatchOutput("\n");
  if (!records_told_) return;
  using namespace platform;
  Line("patch program records: " + std::to_string(fates_[kQuietApplied]) + " applied, " +
       std::to_string(fates_[kQuietPassedOver]) + " passed over, " + std::to_string(fates_[kQuietCreated]) +
       " created, " + std::to_string(fates_[kQuietDeleted]) + " deleted");
  records_told_ = false;
  fates_ = {};
}

std::optional<platform::ProcessRecord> LoggingProcesses::Start(const platform::StartRequest& request) {
  // The command line is preferred, then the application; with neither, the entry has no text after
  // its prefix.
  log_.Line("start: " + request.command_line.value_or(request.application.value_or("")));
  auto started = processes_.Start(request);
  // The error code is fetched before Line writes to the log file.
  if (!started) log_.Line("start failed: error " + std::to_string(processes_.LastError()));
  return started;
}

std::uint32_t LoggingProcesses::Wait(platform::ProcessHandle process, std::uint32_t milliseconds) {
  return Waited(process, processes_.Wait(process, milliseconds));
}

std::uint32_t LoggingProcesses::WaitWithInput(platform::ProcessHandle process, std::uint32_t milliseconds) {
  return Waited(process, processes_.WaitWithInput(process, milliseconds));
}

std::uint32_t LoggingProcesses::Waited(platform::ProcessHandle process, std::uint32_t answer) {
  // Output is read after each wait, even one that timed out, so boxes are logged while the child
  // still runs.
  log_.PatchOutput(processes_.ReadOutput(process));
  if (answer == platform::kWaitTimeout || answer == platform::kWaitInput) return answer;
  // Any other answer is treated as the end of the process. The unfinished output goes first, so
  // that it stands before the exit code.
  log_.EndPatchOutput();
  auto exit_code = processes_.ExitCode(process);
  log_.Line(exit_code ? "ended: exit code " + std::to_string(*exit_code)
                      : "ended: no exit code (error " + std::to_string(processes_.LastError()) + ")");
  return answer;
}

}  // namespace front_end
