// The wizard's steps: which notebook pages each shows, its caption, which
// steps a setup passes over, and the buttons of each step.
#pragma once

#include <cstdint>
#include <string>

namespace qz {

enum TWizardStep : std::uint8_t {
  wsWelcome = 0,
  wsLicense = 1,
  wsInfoBefore = 2,
  wsSelectDir = 3,
  wsSelectGroup = 4,
  wsReady = 5,
  wsInfoAfter = 6,
  wsFinished = 7,
};

// The page of the outer notebook and of the inner one (on outer page 0);
// -1: the inner notebook keeps its page.
struct TStepPages {
  int outer;
  int inner;
};
TStepPages StepPages(TWizardStep step);

// The window caption of the step.
const char* StepCaption(TWizardStep step);

// What decides which steps are passed over.
struct TWizardSetup {
  bool hasLicense = false;
  bool hasInfoBefore = false;
  bool hasInfoAfter = false;
  bool ownAppFolder = false;  // hoOwnAppFolder
  bool noFolderStep = false;  // hoNoFolderStep
  bool noGroupStep = false;   // hoNoGroupStep
  bool iconsToCreate = false;
};

// Whether Next and Back pass over `step`: the licence and information steps
// without their texts, the directory step unless the setup has a folder of
// its own to offer, the group step when there are no icons or it is turned
// off.  Welcome, ready, information-after and finished always show.
bool StepIsSkipped(TWizardStep step, const TWizardSetup& setup);

// The step Next leads to from `step` (not from wsReady or wsFinished, which
// end a stage), and the step Back leads to (wsWelcome stays).
TWizardStep StepAfter(TWizardStep step, const TWizardSetup& setup);
TWizardStep StepBefore(TWizardStep step, const TWizardSetup& setup);

// The text the directory step starts with: a setup with a folder of its own
// proposes the /DIR= value (unless the step is turned off) or that folder on
// the system drive; any other setup the Windows directory.
std::string InitialDirText(const TWizardSetup& setup, const std::string& systemDriveDir,
                           const std::string& targetFolderName, const std::string& winDir,
                           const std::string& dirParam);

// The text the group step starts with: the /GROUP= value unless the step is
// turned off, else the setup's group.
std::string InitialGroupText(const TWizardSetup& setup, const std::string& programGroupName,
                             const std::string& groupParam);

// The three buttons of a step.
struct TStepButtons {
  bool backVisible;
  bool cancelVisible;
  const char* back;
  const char* next;
  const char* cancel;
};
TStepButtons StepButtons(TWizardStep step, bool hasInfoAfter);

// The text under the inner notebook: the hint to click Next on the
// directory and group steps (on the steps of the other outer pages it is not
// seen), empty on welcome, ready and finished.
const char* ClickLabelText(TWizardStep step);

// The last sentence of the ready step: short when no choice can be
// reviewed (no directory step, and no icons or no group step), else with the
// hint to go back.
const char* ReadySentence(bool noFolderStep, bool iconsToCreate, bool noGroupStep);

// "路径" before Windows 4, "目录" from 4 on; the place of the icons:
// "Program Manager" or "开始菜单".
const char* LocationWord(bool win4Shell);
const char* IconPlaceWord(bool win4Shell);

}  // namespace qz
