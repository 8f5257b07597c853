/*
 * Plays processes from a queue of scripts: Start takes the next one, and each wait moves that
 * process one step on through Poll, whatever the timeout, so no real time passes. ExitCode and
 * ReadOutput only look at where the polls have brought it. Process, thread and mutex handles come
 * from one rising counter and count as open while they are in open_.
 */
#include "tests/fake/fake_processes.h"

#include <algorithm>

#include "platform/error_codes.h"

namespace fake {
namespace {

using namespace platform::error_codes;

constexpr std::uint32_t kStillActive = 0x103;
constexpr std::uint32_t kWaitFailed = 0xFFFFFFFF;

// An absent text prints differently from an empty one, which stays empty.
std::string Optional(const std::optional<std::string>& text) { return text ? *text : "(null)"; }
std::string Number(std::uintptr_t value) { return std::to_string(value); }

}  // namespace

platform::StartupInfo FakeProcesses::SampleStartupInfo() {
  platform::StartupInfo info;
  info.cb = 68;
  info.reserved = 0x11;
  info.desktop = 0x12;
  info.title = 0x13;
  info.x = 10;
  info.y = 20;
  info.x_size = 300;
  info.y_size = 200;
  info.x_count_chars = 80;
  info.y_count_chars = 25;
  info.fill_attribute = 7;
  info.flags = 0x400;  // STARTF_TITLEISAPPID: anything but the hidden-start flag
  info.show_window = 10;
  info.cb_reserved2 = 4;
  info.reserved2 = 0x14;
  info.std_input = 0x21;
  info.std_output = 0x22;
  info.std_error = 0x23;
  return info;
}

platform::StartupInfo FakeProcesses::OwnStartupInfo() {
  recorder_.Note("OwnStartupInfo", {});
  return own_startup;
}

// With no script left, the process ends at its first poll with exit code 0.
std::optional<platform::ProcessRecord> FakeProcesses::Start(const platform::StartRequest& request) {
  std::vector<std::string> arguments{Optional(request.application), Optional(request.command_line),
                                     std::to_string(request.creation_flags), Optional(request.standard_input),
                                     Optional(request.current_folder)};
  if (request.read_output) arguments.push_back("read output");
  bool forced = recorder_.Enter("Start", arguments);
  // Requests that go on to fail are kept as well, and a forced failure still uses up its script,
  // so later scripts stay matched to start order.
  started_.push_back(request);
  ScriptedProcess script;
  if (!script_.empty()) {
    script = std::move(script_.front());
    script_.pop_front();
  }
  if (forced || script.start_fails) {
    last_error_ = forced ? kErrorAccessDenied : script.start_error;
    return std::nullopt;
  }
  // Braces evaluate left to right: the first start gives process 1 and thread 2, the next 3 and 4.
  platform::ProcessRecord record{platform::ProcessHandle{next_handle_++}, platform::ThreadHandle{next_handle_++}};
  open_.insert(record.process.value);
  open_.insert(record.thread.value);
  processes_[record.process.value] = Running{std::move(script), request};
  return record;
}

std::uint32_t FakeProcesses::Wait(platform::ProcessHandle process, std::uint32_t milliseconds) {
  recorder_.Note("Wait", {Number(process.value), std::to_string(milliseconds)});
  return Poll(process);
}

std::uint32_t FakeProcesses::WaitWithInput(platform::ProcessHandle process, std::uint32_t milliseconds) {
  recorder_.Note("WaitWithInput", {Number(process.value), std::to_string(milliseconds)});
  std::uint32_t answer = Poll(process);
  return answer == platform::kWaitTimeout ? platform::kWaitInput : answer;
}

// With running_polls 2 and three output pieces, two polls answer kWaitTimeout and make one, then
// two pieces readable; the third ends the process, releases the last piece and gives end_answer,
// as does every later poll.
std::uint32_t FakeProcesses::Poll(platform::ProcessHandle process) {
  auto it = processes_.find(process.value);
  // The record outlives its handle, so a closed handle has to be looked for in open_ too.
  if (it == processes_.end() || !open_.count(process.value)) {
    last_error_ = kErrorInvalidHandle;
    return kWaitFailed;
  }
  auto& running = it->second;
  if (!running.ended && running.script.running_polls > 0) {
    --running.script.running_polls;
    running.output_ready = std::min(running.output_ready + 1, running.script.output.size());
    return platform::kWaitTimeout;
  }
  if (!running.ended) {
    // Set before the callback runs, so that a poll made from inside it cannot run it again.
    running.ended = true;
    running.output_ready = running.script.output.size();
    running.exit_code = running.script.run ? running.script.run(running.request) : 0;
  }
  return running.script.end_answer;
}

std::optional<std::uint32_t> FakeProcesses::ExitCode(platform::ProcessHandle process) {
  // The comma sets the error code first, then returns the empty result.
  if (recorder_.Enter("ExitCode", {Number(process.value)})) return last_error_ = kErrorAccessDenied, std::nullopt;
  auto it = processes_.find(process.value);
  if (it == processes_.end() || !open_.count(process.value)) return last_error_ = kErrorInvalidHandle, std::nullopt;
  // Asking does not move the process on; only a wait can end it.
  return it->second.ended ? it->second.exit_code : kStillActive;
}

void FakeProcesses::Close(platform::ProcessHandle process) {
  recorder_.Note("CloseProcess", {Number(process.value)});
  open_.erase(process.value);
}

void FakeProcesses::Close(platform::ThreadHandle thread) {
  recorder_.Note("CloseThread", {Number(thread.value)});
  open_.erase(thread.value);
}

platform::Text FakeProcesses::ReadOutput(platform::ProcessHandle process) {
  auto it = processes_.find(process.value);
  if (it == processes_.end() || !open_.count(process.value) || !it->second.request.read_output) return {};
  auto& running = it->second;
  std::string output;
  // The read position is kept between calls, so each piece is handed out once.
  for (; running.output_read < running.output_ready; ++running.output_read) {
    output += running.script.output[running.output_read];
  }
  if (!output.empty()) recorder_.Note("ReadOutput", {Number(process.value)});
  return output;
}

std::optional<platform::MutexHandle> FakeProcesses::OpenNamedMutex(platform::TextView name) {
  if (recorder_.Enter("OpenMutex", {std::string(name)})) return last_error_ = kErrorAccessDenied, std::nullopt;
  auto it = mutexes_.find(std::string(name));
  // An unknown name and a name added as inaccessible fail with different codes.
  if (it == mutexes_.end()) return last_error_ = kErrorFileNotFound, std::nullopt;
  if (!it->second) return last_error_ = kErrorAccessDenied, std::nullopt;
  platform::MutexHandle handle{next_handle_++};
  open_.insert(handle.value);
  return handle;
}

void FakeProcesses::Close(platform::MutexHandle mutex) {
  recorder_.Note("CloseMutex", {Number(mutex.value)});
  open_.erase(mutex.value);
}

platform::Text FakeProcesses::SystemFolder() {
  recorder_.Note("SystemFolder", {});
  return system_folder;
}

// Successful calls leave the code of the last failure standing.
std::uint32_t FakeProcesses::LastError() { return last_error_; }

}  // namespace fake
