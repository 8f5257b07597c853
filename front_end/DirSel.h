// The main window Form1: asks the user to confirm the install folder. Its
// Next button starts the update run (DirSel_UpdateRun.h).
#pragma once

#include <optional>

#include "front_end/DirSel_UpdateRun.h"
#include "front_end/forms/Form.h"
#include "platform/front_platform.h"

namespace front_end {

class TEndForm;

// Indexes of Form1's controls in its design table (top to bottom).
enum Form1Control : int {
  kForm1Label4,
  kForm1Label2,
  kForm1Label3,
  kForm1Label5,
  kForm1Label1,
  kForm1DirEdit,
  kForm1DirSelectButton,
  kForm1Panel1,
  kForm1NextButton,
  kForm1CancelButton,
  kForm1ControlCount,
};

extern const forms::FormDesign kForm1Design;

class TForm1 : public forms::Form {
 public:
  // Creates the window hidden and runs FormCreate; an exception that leaves
  // FormCreate is shown by the exception display and creation completes.
  TForm1(forms::FrontUi& ui, platform::FrontPlatform platform);

  forms::Control Label1;
  forms::Control DirEdit;
  forms::Control DirSelectButton;
  forms::Control NextButton;
  forms::Control CancelButton;
  forms::Control Label2;
  forms::Control Label3;
  forms::Control Panel1;
  forms::Control Label4;
  forms::Control Label5;

  void DirSelectButtonClick();
  void NextButtonClick();
  void CancelButtonClick();
  void FormCreate();

  // The completion window that a successful update run shows.
  void SetEndForm(TEndForm& end_form) { end_form_ = &end_form; }
  // The outcome of the latest update run; none before the first.
  const std::optional<UpdateOutcome>& LastOutcome() const { return last_outcome_; }

 protected:
  void Click(int control) override;

 private:
  platform::FrontPlatform platform_;
  TEndForm* end_form_ = nullptr;
  std::optional<UpdateOutcome> last_outcome_;
};

}  // namespace front_end
