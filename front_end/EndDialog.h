// The completion window EndForm: shown modally after a successful update.
#pragma once

#include "front_end/forms/Form.h"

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

extern const forms::FormDesign kEndFormDesign;

class TEndForm : public forms::Form {
 public:
  // Creates the window hidden and runs FormCreate.
  explicit TEndForm(forms::FrontUi& ui);

  forms::Control NextButton;
  forms::Control CancelButton;
  forms::Control Panel1;
  forms::Control Label1;
  forms::Control Label2;
  forms::Control Label3;
  forms::Control Label4;
  forms::Control Label5;
  forms::Control Label6;

  void NextButtonClick();
  void FormCreate();

 protected:
  void Click(int control) override;
};

}  // namespace front_end
