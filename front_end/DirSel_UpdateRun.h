// The update run that the Next button of Form1 starts, as a function of the
// platform services: from the install folder to the outcome that the main
// window shows.
#pragma once

#include <cstdint>
#include <optional>

#include "front_end/PatchProgramFile.h"
#include "platform/files.h"
#include "platform/front_platform.h"
#include "platform/types.h"

namespace front_end {

// How an update run ended.
struct UpdateOutcome {
  enum class Kind {
    kStopped,     // a check failed before anything was changed: `message` in a plain box
    kError,       // an error from the folder access preparation on: `message` for the exception display
    kUpdated,     // the patch program ran and the update took place: the completion window
    kNotUpdated,  // the patch program ran without success: `message` in a plain box
  };
  Kind kind = Kind::kStopped;
  platform::Text message;  // empty for kUpdated

  // Whether the patch program has run; the program then ends.
  bool Completed() const { return kind == Kind::kUpdated || kind == Kind::kNotUpdated; }
  friend bool operator==(const UpdateOutcome&, const UpdateOutcome&) = default;
};

// The checks of an update run, as they are reported.
enum class RunCheck {
  kFolderExists,
  kProductPresent,
  kProductNotRunning,
  kPatchProgramPresent,
  kNoLinkInFolder,  // where the folder's access list is opened
  kUpdateTookPlace,  // the patch program's exit code and the success marker
};

// Told each check of an update run and its result, as it is made.
class UpdateRunSteps {
 public:
  virtual void Checked(RunCheck check, bool passed) = 0;

 protected:
  ~UpdateRunSteps() = default;
};

// How a run without windows changes the update run; the defaults are the
// main window's run.
struct UpdateRunOptions {
  // Behind the patch program's quoted path on its command line; none: the
  // program is started without a command line.
  std::optional<platform::Text> patch_arguments;
  // The patch program's standard output goes to a pipe (Processes::ReadOutput).
  bool read_patch_output = false;
  UpdateRunSteps* steps = nullptr;
};

// The run on an install folder that ends in a backslash: the folder, product
// and running-product checks, the patch program image (the front end's own,
// or for a front end built without one, that of patch.dll beside it; its
// absence is one more check), the folder access preparation (a link in the
// folder's tree is one more check, before anything is changed), the patch
// program written, held, started, waited for (dispatching pending messages)
// and removed, and the success test, whose marker is deleted on success.
// What was acquired is released in reverse order on every way out. A close
// of the main window during the waits does not stop it.
UpdateOutcome UpdateInstallFolder(platform::FrontPlatform& platform, platform::TextView install_folder,
                                  const UpdateRunOptions& options = {});

// What the success marker's path held before the patch program started, so
// that a failed run's own marker is told from one that stood before.
struct MarkerBefore {
  bool present = false;
  std::optional<platform::FileIdentity> identity;  // when it could be taken
};

// Whether the product runs: it holds one of its mutexes (a list ended by a
// null pointer; an empty list: never).
bool ProductRunning(platform::Processes& processes, const char* const* mutex_names);

// The run succeeded when the patch program exited with 0 and the success
// marker stands after it. A marker from an earlier run counts too: the
// patch program ends with 0 only once every record has been applied or
// passed over, the main executable's last, so a run again on a folder
// updated before (whose marker a stopped run left) is the update that took
// place.
bool RunSucceeded(std::optional<std::uint32_t> exit_code, bool marker_now);

}  // namespace front_end
