// The run of Update.exe /SILENT or /VERYSILENT: the update run of the main
// window's Next button (UpdateInstallFolder) without a window or a box of
// the front end, every box it would have shown a line of the log instead.
#pragma once

#include "front_end/CommandLine.h"
#include "front_end/UpdateLog.h"
#include "platform/front_platform.h"

namespace front_end {

// A thread with no window has no messages to dispatch.
class NoWindows : public platform::MessagePump {
 public:
  bool ProcessMessages() override { return false; }
};

// The whole run for an unattended command line (valid, without /?): the
// log opened before anything is changed (exit code 2 when it cannot be),
// the options and the folder logged, the update run, its outcome and the
// exit code. Returns the exit code.
int RunUnattended(const CommandLine& line, platform::TextView arguments, platform::FrontPlatform platform,
                  LogFile& log_file);

}  // namespace front_end
