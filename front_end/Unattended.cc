#include "front_end/Unattended.h"

#include "front_end/InstallFolder.h"
#include "front_end/PathDelimiters.h"
#include "front_end/Update.h"
#include "platform/quiet_protocol.h"

namespace front_end {
namespace {

using Kind = UpdateOutcome::Kind;

// An error gets its own prefix, while a stopped check and an update that did not take place share
// the plain one and differ by their message.
void LogOutcome(UpdateLog& log, const UpdateOutcome& outcome) {
  switch (outcome.kind) {
    case Kind::kStopped:
    case Kind::kNotUpdated:
      log.Line("box: " + outcome.message);
      break;
    case Kind::kError:
      log.Line("error box: " + outcome.message);
      break;
    case Kind::kUpdated:
      log.Line("completion window: the update took place");
      break;
  }
}

// The folder /DIR names, or the one the main window would propose; none when
// the proposal stops at a registry read error, whose box is logged.
std::optional<platform::Text> InstallFolderFor(const CommandLine& line, platform::FrontPlatform& platform,
                                               UpdateLog& log) {
  if (line.folder) return line.folder;
  try {
    // Only the proposed folder is given a trailing delimiter here; one from the command line is
    // returned as it was given.
    return IncludeTrailingDelimiter(DetectInstallFolder(platform));
  } catch (const Exception& error) {
    // The missing folder returned after this line makes RunUnattended finish with kExitCancelled.
    log.Line("error box: " + error.Message());
    return std::nullopt;
  }
}

int Finish(UpdateLog& log, int exit_code) {
  log.Line("Update.exe exit code " + std::to_string(exit_code));
  return exit_code;
}

}  // namespace

int RunUnattended(const CommandLine& line, platform::TextView arguments, platform::FrontPlatform platform,
                  LogFile& log_file) {
  UpdateLog log(log_file);
  if (line.log && !log.Open(*line.log)) return kExitCancelled;
  log.Line("Update.exe" + platform::Text(arguments));

  auto folder = InstallFolderFor(line, platform, log);
  if (!folder) return Finish(log, kExitCancelled);
  log.Line("install folder: " + *folder);

  LoggingProcesses processes(platform.processes, log);
  platform::FrontPlatform logged{platform.files,     platform.system,    platform.clock,     platform.registry,
                                 platform.shell,     processes,          platform.resources, platform.messages,
                                 platform.random,    platform.workers,   platform.grant};
  UpdateRunOptions options;
  options.patch_arguments =
      line.mode == CommandLine::Mode::kVerySilent ? platform::kQuietArgument : platform::kQuietWithWindowArgument;
  options.read_patch_output = true;
  options.steps = &log;
  UpdateOutcome outcome = UpdateInstallFolder(logged, *folder, options);
  LogOutcome(log, outcome);
  return Finish(log, ExitCode(outcome));
}

}  // namespace front_end
