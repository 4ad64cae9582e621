/*
 * Decides how the wizard moves and what it shows, from the step, the setup's options and the
 * command-line values alone; nothing here keeps state between calls. Next and Back walk the step
 * numbers and share one skip rule, so both pass over the same steps. Pages and captions come from
 * a table indexed by step number. The starting directory and group are chosen together with a
 * verdict on each parameter, which the log note then puts into words.
 */
#include "core/wizard_steps.h"

namespace qz {
namespace {

struct TStepInfo {
  TStepPages pages;
  const char* caption;
};

// Indexed by the value of TWizardStep without a range check: the entries must stay in the order of
// the enum, and a new step needs its entry at the same position.
constexpr TStepInfo kSteps[] = {
    {{0, 0}, "欢迎"},         {{1, -1}, "授权协议书"}, {{2, -1}, "产品信息"},
    {{0, 1}, "选择目的路径"}, {{0, 2}, "选择程序组"},  {{0, 3}, "准备开始安装"},
    {{3, -1}, "产品信息"},    {{0, 4}, "安装完成"},
};

constexpr char kBackCaption[] = "<<&B返回";
constexpr char kNextCaption[] = "&N下一步>>";
constexpr char kInstallCaption[] = "&I安装";
constexpr char kFinishCaption[] = "&F完成";
constexpr char kCancelCaption[] = "取消";
constexpr char kYesCaption[] = "&Y是";
constexpr char kNoCaption[] = "&N否";

}  // namespace

TStepPages StepPages(TWizardStep step) {
  return kSteps[step].pages;
}

const char* StepCaption(TWizardStep step) {
  return kSteps[step].caption;
}

bool StepIsSkipped(TWizardStep step, const TWizardSetup& setup) {
  switch (step) {
    case wsLicense:
      return !setup.hasLicense;
    case wsInfoBefore:
      return !setup.hasInfoBefore;
    case wsSelectDir:
      return setup.noFolderStep || !setup.ownAppFolder;
    case wsSelectGroup:
      return setup.noGroupStep || !setup.iconsToCreate;
    // The walks in StepAfter and StepBefore rely on this answer for wsReady and wsWelcome: these
    // stop the loops before they run off either end. hasInfoAfter has no say here.
    default:
      return false;
  }
}

TWizardStep StepAfter(TWizardStep step, const TWizardSetup& setup) {
  // Without this, wsFinished + 1 would be a step behind the end of the table.
  if (step >= wsFinished) {
    return wsFinished;
  }
  auto next = static_cast<TWizardStep>(step + 1);
  // With no licence, no information text and no folder of its own, but icons and a group step,
  // wsWelcome leads through 1, 2 and 3 to wsSelectGroup (4).
  while (StepIsSkipped(next, setup)) {  // wsReady is never skipped
    next = static_cast<TWizardStep>(next + 1);
  }
  return next;
}

TWizardStep StepBefore(TWizardStep step, const TWizardSetup& setup) {
  // The enum is an unsigned byte, so stepping back from 0 would wrap to 255.
  if (step == wsWelcome) {
    return wsWelcome;
  }
  auto back = static_cast<TWizardStep>(step - 1);
  while (StepIsSkipped(back, setup)) {  // wsWelcome is never skipped
    back = static_cast<TWizardStep>(back - 1);
  }
  return back;
}

TStepButtons StepButtons(TWizardStep step, bool hasInfoAfter) {
  TStepButtons buttons{};
  // Past wsReady there is no Cancel, and Back returns only on wsFinished, when there is an
  // information text to go back to; StepBefore would lead to wsInfoAfter even without one.
  buttons.backVisible =
      (step >= wsLicense && step <= wsReady) || (step == wsFinished && hasInfoAfter);
  buttons.cancelVisible = step <= wsReady;
  buttons.back = kBackCaption;
  if (step == wsLicense) {
    // The licence question is answered with these two.
    buttons.next = kYesCaption;
    buttons.cancel = kNoCaption;
    return buttons;
  }
  buttons.cancel = kCancelCaption;
  buttons.next = step == wsReady      ? kInstallCaption
                 : step == wsFinished ? kFinishCaption
                                      : kNextCaption;
  return buttons;
}

const char* ClickLabelText(TWizardStep step) {
  if (step == wsWelcome || step == wsReady || step == wsFinished) {
    return "";
  }
  return "单击\"下一步\"继续, 或者\"取消\"退出安装.";
}

const char* ReadySentence(bool noFolderStep, bool iconsToCreate, bool noGroupStep) {
  if (noFolderStep && (!iconsToCreate || noGroupStep)) {
    return "单击“安装”以继续安装程序。";
  }
  return "单击\"安装\"以继续安装程序,或者单击\"返回\",如果你想复查或改变某些设置.";
}

const char* LocationWord(bool win4Shell) {
  return win4Shell ? "目录" : "路径";
}

const char* IconPlaceWord(bool win4Shell) {
  return win4Shell ? "开始菜单" : "Program Manager";
}

TFirstChoice FirstChoice(const TWizardSetup& setup, const TFirstChoiceValues& values) {
  TFirstChoice first;
  // The order settles which reason is reported: a missing value counts as absent whatever the
  // options say, and a setup without its own folder gets kNoOwnFolder even when its directory step
  // is off as well.
  if (values.dirParam.empty()) {
    first.dirParam = TParamUse::kAbsent;
  } else if (!setup.ownAppFolder) {
    first.dirParam = TParamUse::kNoOwnFolder;
  } else if (setup.noFolderStep) {
    first.dirParam = TParamUse::kNoFolderStep;
  } else {
    first.dirParam = TParamUse::kTaken;
  }
  // Follows the verdict above instead of testing the options again, so the directory and the
  // logged reason cannot disagree. The drive comes without a backslash: "C:" and "Qz" give
  // "C:\Qz".
  first.dir = !setup.ownAppFolder ? values.winDir
              : first.dirParam == TParamUse::kTaken
                  ? values.dirParam
                  : values.systemDriveDir + "\\" + values.targetFolderName;
  // iconsToCreate is not asked: a /GROUP= value counts as taken even when the group step is passed
  // over for lack of icons.
  first.groupParam = values.groupParam.empty() ? TParamUse::kAbsent
                     : setup.noGroupStep       ? TParamUse::kNoGroupStep
                                               : TParamUse::kTaken;
  first.group = first.groupParam == TParamUse::kTaken ? values.groupParam : values.programGroupName;
  return first;
}

std::string IgnoredParamNote(TParamUse use, const std::string& value) {
  switch (use) {
    case TParamUse::kNoOwnFolder:
      return "/DIR=" + value +
             " ignored: the setup has no folder of its own (option own_app_folder), its "
             "application directory is the Windows directory";
    case TParamUse::kNoFolderStep:
      return "/DIR=" + value +
             " ignored: the setup's directory step is turned off (option no_folder_step), it "
             "installs into its own folder";
    case TParamUse::kNoGroupStep:
      return "/GROUP=" + value +
             " ignored: the setup's group step is turned off (option no_group_step), its icons "
             "go to its own group";
    default:
      return std::string();
  }
}

}  // namespace qz
