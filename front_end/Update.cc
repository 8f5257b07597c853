/*
 * Starts the front end with its windows or just the usage box, and maps a run's outcome to the
 * process exit code. RunUpdate reads that outcome only after the message loop has ended.
 */
#include "front_end/Update.h"

#include "front_end/ConstValue.h"
#include "front_end/DirSel.h"
#include "front_end/EndDialog.h"

namespace front_end {

int RunUpdate(forms::FrontUi& ui, platform::FrontPlatform platform) {
  ui.SetTitle(kApplicationTitle);
  TForm1 form1(ui, platform);
  TEndForm end_form(ui);
  // Linked before the loop starts. end_form is declared after form1 and so destroyed before it.
  form1.SetEndForm(end_form);
  ui.Run();
  return ExitCode(form1.LastOutcome());
}

int ShowUsage(forms::FrontUi& ui) {
  ui.SetTitle(kApplicationTitle);
  ui.MessageBox(kUsageText);
  return kExitCancelled;
}

int ExitCode(const std::optional<UpdateOutcome>& last_run) {
  if (!last_run) return kExitCancelled;
  switch (last_run->kind) {
    case UpdateOutcome::Kind::kUpdated:
      return kExitUpdated;
    case UpdateOutcome::Kind::kNotUpdated:
      return kExitNotUpdated;
    case UpdateOutcome::Kind::kStopped:
      return kExitStoppedCheck;
    case UpdateOutcome::Kind::kError:
      return kExitStoppedError;
  }
  // Reached for a kind without a case above, which counts as an error.
  return kExitStoppedError;
}

}  // namespace front_end
