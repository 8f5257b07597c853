// The main window Form1: asks the user to confirm the install folder.
// FormCreate, DirSelectButtonClick and CancelButtonClick live in DirSel.cc,
// NextButtonClick (the update run) in DirSel_UpdateRun.cc.
#pragma once

#include "platform/form.h"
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

extern const platform::FormDesign kForm1Design;

class TForm1 : public platform::Form {
 public:
  // Creates the window hidden and runs FormCreate; an exception that leaves
  // FormCreate is shown by the exception display and creation completes.
  explicit TForm1(platform::FrontPlatform platform);

  platform::Control Label1;
  platform::Control DirEdit;
  platform::Control DirSelectButton;
  platform::Control NextButton;
  platform::Control CancelButton;
  platform::Control Label2;
  platform::Control Label3;
  platform::Control Panel1;
  platform::Control Label4;
  platform::Control Label5;

  void DirSelectButtonClick();
  void NextButtonClick();
  void CancelButtonClick();
  void FormCreate();

  // The completion window that a successful update run shows.
  void SetEndForm(TEndForm& end_form) { end_form_ = &end_form; }

 protected:
  void Click(int control) override;

 private:
  platform::FrontPlatform platform_;
  TEndForm* end_form_ = nullptr;
};

}  // namespace front_end
