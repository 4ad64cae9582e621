// TWizardForm: the wizard in front of the background window.  Created once
// by the setup flow and used in two stages:
//
//   first stage   welcome, licence, information before, directory, group,
//                 ready; the install button hides the wizard and posts
//                 WM_NEXTSTAGE.  The flow then reads DirText, GroupText and
//                 NoIconsChosen.
//   second stage  after the installation: ShowSecondStage opens it on the
//                 information-after step (when the setup has that text) or
//                 on the finished step, with the README check box or the
//                 restart question; the finish button hides the wizard and
//                 posts WM_NEXTSTAGE.  The flow then reads RestartChosen or
//                 ReadmeChosen.
//
// Closing the wizard otherwise (Cancel, "&N否" on the licence step, the
// close box) asks the background window to close, which asks the user.
#pragma once

#include <windows.h>

#include <string>

#include "core/wizard_steps.h"
#include "forms/gdi.h"
#include "forms/std_controls.h"
#include "setup/child_form.h"

namespace qz {

class TNewDirectoryListBox;
class TNewDriveComboBox;

// ReplaceWizardTags over the setup's values: "[name]", "[name/ver]" and
// "[mb]" (the space the files need, computed on first use).
std::string ReplaceWizardTags(const std::string& text);

class TWizardForm : public TSetupChildForm {
 public:
  TWizardForm();
  ~TWizardForm() override;

  // Stage 1: fills the directory and group fields (first time only), opens
  // the welcome step and shows the wizard.
  void ShowFirstStage();

  // What the finished step offers in stage 2.
  enum class TSecondStage {
    Finished,         // the finished text alone
    ReadmeOffer,      // the README check box, ticked
    RestartQuestion,  // the restart question with its Yes and No buttons
  };
  void ShowSecondStage(TSecondStage offer);

  // The choices, read by the flow when a stage ends.
  std::string DirText() const;
  std::string GroupText() const;
  bool NoIconsChosen() const;
  bool RestartChosen() const;
  bool ReadmeChosen() const;

  TWizardStep ActiveStep() const { return activeStep_; }
  void SetActiveStep(TWizardStep step) { activeStep_ = step; }
  // Shows ActiveStep: pages, caption, buttons and focus.
  void RefreshStep();
  bool StepIsSkipped() const;
  // Fills GroupList with the existing program groups.
  void FillGroupList();

  // The controls, as the wizard's layout names them.
  TButton* BackButton;
  TButton* NextButton;
  TButton* CancelButton;
  TNotebook* Notebook1;
  TPaintBox* PicturePaintBox;
  TLabel* ClickLabel;
  TBevel* Bevel;
  TNotebook* Notebook2;
  TPaintBox* WelcomeBox;
  TLabel* SelectFolderLabel;
  TEdit* DirEdit;
  TNewDirectoryListBox* DirList;
  TNewDriveComboBox* DriveList;
  TLabel* DiskSpaceLabel;
  TLabel* IconsLabel;
  TEdit* GroupEdit;
  TListBox* GroupList;
  TCheckBox* NoIconsCheck;
  TLabel* ReadyLabel;
  TLabel* FinishedLabel;
  TCheckBox* ShowReadmeCheck;
  TRadioButton* YesRadio;
  TRadioButton* NoRadio;
  TPaintBox* LicenseIcon;
  TLabel* LicenseLabel1;
  TMemo* LicenseMemo;
  TLabel* LicenseLabel2;
  TPaintBox* ReadmeBeforeIcon;
  TLabel* InfoBeforeLabel;
  TMemo* InfoBeforeMemo;
  TLabel* InfoBeforeClickLabel;
  TPaintBox* ReadmeAfterIcon;
  TLabel* InfoAfterLabel;
  TMemo* InfoAfterMemo;
  TLabel* InfoAfterClickLabel;

  // The event handlers.
  void NextButtonClick();
  void BackButtonClick();
  void CancelButtonClick();
  void DirListChange();
  void GroupEditChange();
  void GroupListClick();
  void NoIconsCheckClick();

 protected:
  bool CloseQuery() override;  // FormCloseQuery

 private:
  void CreateControls();
  void SetTexts();
  void FormShow();
  void PicturePaintBoxPaint(Canvas& canvas);
  void WelcomeBoxPaint(Canvas& canvas);
  void SetupIconPaint(Canvas& canvas);
  TWizardSetup StepSetup() const;
  // The control that gets the focus when the wizard shows.
  void SetActiveControl(Control* control);

  TWizardStep activeStep_ = wsWelcome;
  bool closingByWizard_ = false;
  bool firstShowDone_ = false;
  BitmapHandle wizardPicture_;
  Control* activeControl_ = nullptr;
};

}  // namespace qz
