// The completion window EndForm: shown modally after a successful update.
#pragma once

#include "platform/form.h"

namespace front_end {

// Indexes of EndForm's controls in its design table (top to bottom).
enum EndFormControl : int {
  kEndLabel1,
  kEndLabel4,
  kEndLabel2,
  kEndLabel3,
  kEndLabel5,
  kEndLabel6,
  kEndPanel1,
  kEndNextButton,
  kEndCancelButton,
  kEndControlCount,
};

extern const platform::FormDesign kEndFormDesign;

class TEndForm : public platform::Form {
 public:
  // Creates the window hidden and runs FormCreate.
  explicit TEndForm(platform::FrontUi& ui);

  platform::Control NextButton;
  platform::Control CancelButton;
  platform::Control Panel1;
  platform::Control Label1;
  platform::Control Label2;
  platform::Control Label3;
  platform::Control Label4;
  platform::Control Label5;
  platform::Control Label6;

  void NextButtonClick();
  void FormCreate();

 protected:
  void Click(int control) override;
};

}  // namespace front_end
