/*
 * Lays out the window shown when an update has completed and closes it on the finish button. A
 * constant table gives each control its place, text and flags, and the form design wraps that
 * table for the base form. The constructor ties the members to their controls, then replaces the
 * placeholder texts; after that the form only reacts to clicks.
 */
#include "front_end/EndDialog.h"

#include "front_end/ConstValue.h"

namespace front_end {
namespace {

using forms::ControlKind;

// Client pixels at 96 dpi; labels size themselves to their text.
const forms::ControlDesign kEndFormControls[] = {
    {"Label1", ControlKind::kLabel, 8, 32, 473, 21, kDesignText, forms::kNotInTabOrder, forms::kHeading},
    {"Label4", ControlKind::kLabel, 392, 61, 155, 21, kCompletedHeadingText, forms::kNotInTabOrder,
     forms::kHeading},
    {"Label2", ControlKind::kLabel, 96, 104, 235, 12, kDesignText},
    {"Label3", ControlKind::kLabel, 96, 120, 406, 12, kDesignText},
    {"Label5", ControlKind::kLabel, 96, 136, 257, 12, kVersionLine2Text},
    {"Label6", ControlKind::kLabel, 96, 152, 161, 12, kFinishHintText},
    {"Panel1", ControlKind::kPanel, 8, 256, 590, 3, "", 2, forms::kNoTabStop},
    {"NextButton", ControlKind::kButton, 432, 272, 75, 25, kFinishButtonText, 0,
     forms::kDefaultButton | forms::kClosesForm},
    {"CancelButton", ControlKind::kButton, 520, 272, 75, 25, kCancelButtonText, 1, forms::kDisabled},
};
// Checks the number of rows only: two swapped rows would still compile.
static_assert(std::size(kEndFormControls) == kEndControlCount);

}  // namespace

const forms::FormDesign kEndFormDesign = {
    "EndForm", kDesignText, kFormClientWidth, kFormClientHeight, kFontFace, kFontHeight, kHeadingFontHeight,
    kEndFormControls,
};

TEndForm::TEndForm(forms::FrontUi& ui)
    : forms::Form(ui, kEndFormDesign),
      NextButton(*this, kEndNextButton),
      CancelButton(*this, kEndCancelButton),
      Panel1(*this, kEndPanel1),
      Label1(*this, kEndLabel1),
      Label2(*this, kEndLabel2),
      Label3(*this, kEndLabel3),
      Label4(*this, kEndLabel4),
      Label5(*this, kEndLabel5),
      Label6(*this, kEndLabel6) {
  // Runs in the body because FormCreate sets label texts, so the label members must be constructed
  // first.
  Guarded([this] { FormCreate(); });
}

// Clicks from controls other than NextButton do nothing; CancelButton starts disabled in the
// table.
void TEndForm::Click(int control) {
  if (control == NextButton.Index()) NextButtonClick();
}

// Covers the caption and the three labels that start with kDesignText; the other labels keep their
// table text.
void TEndForm::FormCreate() {
  SetCaption(kUpdateCaption);
  Label1.SetText(kUpdateCaption);
  Label2.SetText(kCompletedText);
  Label3.SetText(kVersionLine1Text);
}

void TEndForm::NextButtonClick() { Close(); }

}  // namespace front_end
