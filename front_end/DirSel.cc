/*
 * Builds the main window from a design table and starts the update from it. The constructor runs
 * FormCreate, which puts in the real texts and a proposed folder; after that Click passes each
 * button to its handler. The folder box holds the chosen folder between clicks, and
 * NextButtonClick hands its text to UpdateInstallFolder and shows the outcome. SetEndForm has to
 * be called before a successful run, or no completion window appears.
 */
#include "front_end/DirSel.h"

#include "front_end/ConstValue.h"
#include "front_end/EndDialog.h"
#include "front_end/FolderChooser.h"
#include "front_end/InstallFolder.h"
#include "front_end/PathDelimiters.h"

namespace front_end {
namespace {

using forms::ControlKind;

// Client pixels at 96 dpi; labels size themselves to their text.
const forms::ControlDesign kForm1Controls[] = {
    {"Label4", ControlKind::kLabel, 8, 32, 66, 21, kDesignText, forms::kNotInTabOrder, forms::kHeading},
    {"Label2", ControlKind::kLabel, 24, 72, 470, 12, kDesignText},
    {"Label3", ControlKind::kLabel, 24, 88, 225, 12, kIntroLine2Text},
    {"Label5", ControlKind::kLabel, 40, 112, 178, 12, kDesignText},
    {"Label1", ControlKind::kLabel, 72, 168, 278, 12, kDesignText, forms::kNotInTabOrder, forms::kNoFlags,
     kForm1DirEdit},
    {"DirEdit", ControlKind::kEdit, 80, 184, 449, 20, kDesignText, 0},
    {"DirSelectButton", ControlKind::kButton, 456, 208, 75, 25, kChangeButtonText, 1},
    {"Panel1", ControlKind::kPanel, 8, 256, 590, 3, "", 4, forms::kNoTabStop},
    {"NextButton", ControlKind::kButton, 432, 272, 75, 25, kNextButtonText, 2, forms::kDefaultButton},
    {"CancelButton", ControlKind::kButton, 520, 272, 75, 25, kCancelButtonText, 3, forms::kCancelButton},
};
// Checks the number of rows only. Controls are bound by index, so the rows must also keep the
// order of Form1Control: DirEdit is row 5 and kForm1DirEdit is 5. Two swapped rows would still
// compile.
static_assert(std::size(kForm1Controls) == kForm1ControlCount);

}  // namespace

const forms::FormDesign kForm1Design = {
    "Form1", kDesignText, kFormClientWidth, kFormClientHeight, kFontFace, kFontHeight, kHeadingFontHeight,
    kForm1Controls,
};

TForm1::TForm1(forms::FrontUi& ui, platform::FrontPlatform platform)
    : forms::Form(ui, kForm1Design),
      Label1(*this, kForm1Label1),
      DirEdit(*this, kForm1DirEdit),
      DirSelectButton(*this, kForm1DirSelectButton),
      NextButton(*this, kForm1NextButton),
      CancelButton(*this, kForm1CancelButton),
      Label2(*this, kForm1Label2),
      Label3(*this, kForm1Label3),
      Panel1(*this, kForm1Panel1),
      Label4(*this, kForm1Label4),
      Label5(*this, kForm1Label5),
      platform_(platform) {
  // Runs in the constructor's body because it needs the controls and platform_, which are
  // initialized by then.
  Guarded([this] { FormCreate(); });
}

// Indexes of other controls match nothing and are ignored.
void TForm1::Click(int control) {
  if (control == DirSelectButton.Index()) DirSelectButtonClick();
  if (control == NextButton.Index()) NextButtonClick();
  if (control == CancelButton.Index()) CancelButtonClick();
}

// Label3 is not set here, as its row in the design table already holds its final text.
void TForm1::FormCreate() {
  SetCaption(kUpdateCaption);
  Label4.SetText(kUpdateCaption);
  Label1.SetText(kFolderLabelText);
  Label2.SetText(kIntroLine1Text);
  Label5.SetText(kTargetVersionsText);
  // Being last, a detection that throws leaves the other texts in place and the box with its
  // design text.
  DirEdit.SetText(DetectInstallFolder(platform_));
}

void TForm1::DirSelectButtonClick() {
  platform::Text folder;
  platform::Text text = DirEdit.GetText();
  // A folder that does not exist is not passed on: the browser then gets an empty start folder.
  // The trailing backslash is taken off for the browser and put back on its result; if the browser
  // returns false, the box keeps its text.
  if (platform::FolderExists(platform_.files, text)) folder = ExcludeTrailingDelimiter(text);
  if (SelectDirectory(platform_, kSelectFolderCaption, folder)) DirEdit.SetText(IncludeTrailingDelimiter(folder));
}

// The folder box's text with a trailing backslash is the install folder; the
// user sees it in the box whatever happens next.
void TForm1::NextButtonClick() {
  auto install_folder = IncludeTrailingDelimiter(DirEdit.GetText());
  DirEdit.SetText(install_folder);

  // The run finishes before emplace replaces the stored outcome, so an exception from it leaves
  // the previous one. `outcome` refers to the stored object, which LastOutcome still returns after
  // the window closes. When the run did not complete, the window stays open and Next can be
  // pressed again with another folder.
  const UpdateOutcome& outcome = last_outcome_.emplace(UpdateInstallFolder(platform_, install_folder));
  switch (outcome.kind) {
    case UpdateOutcome::Kind::kStopped:
      Ui().MessageBox(outcome.message);
      break;
    case UpdateOutcome::Kind::kError:
      forms::ShowException(Ui(), outcome.message);
      break;
    case UpdateOutcome::Kind::kUpdated:
      // Without an end form the success is not shown, but the window still goes on to the closing
      // test below.
      if (end_form_) end_form_->ShowModal();
      break;
    case UpdateOutcome::Kind::kNotUpdated:
      Ui().MessageBox(outcome.message);
      break;
  }
  // Once the patch program has run, the program ends, whatever the outcome.
  if (outcome.Completed()) Close();
}

// Leaves last_outcome_ alone: it stays empty if no run took place, and otherwise keeps the latest
// outcome.
void TForm1::CancelButtonClick() { Close(); }

}  // namespace front_end
