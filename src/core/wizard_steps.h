// The wizard's steps: which notebook pages each shows, its caption, which
// steps a setup passes over, the buttons of each step, and the directory
// and group the wizard starts with (which an unattended run takes).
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

// What became of a /DIR= or /GROUP= value.
enum class TParamUse : std::uint8_t {
  kAbsent,  // none was given
  kTaken,
  // /DIR= with hoOwnAppFolder clear: the setup has no folder of its own,
  // its application directory is the Windows directory.
  kNoOwnFolder,
  kNoFolderStep,  // /DIR= with hoNoFolderStep: the setup's own folder is taken
  kNoGroupStep,   // /GROUP= with hoNoGroupStep: the setup's group is taken
};

// What the wizard's first directory and group are chosen from.
struct TFirstChoiceValues {
  std::string systemDriveDir;    // such as "C:"
  std::string targetFolderName;  // the setup's folder, below the system drive's root
  std::string winDir;
  std::string programGroupName;
  std::string dirParam;  // /DIR=, empty when not given
  std::string groupParam;
};

// The directory and group the wizard's steps start with; an unattended run
// takes them as they are.  A setup with a folder of its own proposes the
// /DIR= value (unless the directory step is turned off) or that folder on
// the system drive, any other setup the Windows directory; the group is
// the /GROUP= value unless the group step is turned off, else the setup's.
struct TFirstChoice {
  std::string dir;
  std::string group;
  TParamUse dirParam;
  TParamUse groupParam;
};
TFirstChoice FirstChoice(const TWizardSetup& setup, const TFirstChoiceValues& values);

// The run log's line for a /DIR= or /GROUP= `value` that was given but not
// taken, saying why; empty for kAbsent and kTaken.
std::string IgnoredParamNote(TParamUse use, const std::string& value);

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
