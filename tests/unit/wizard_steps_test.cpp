/*
 * Walks the wizard's steps in both directions and checks what each one shows. StepAfter and
 * StepBefore work out the neighbour from the current step and the setup's options alone, so a
 * whole route can be followed by feeding each result back in. Buttons, pages, captions and hints
 * are looked up per step. The later tests cover the directory and group the wizard begins with,
 * and the notes on command line parameters that were not used.
 */
#include "core/wizard_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz {
namespace {

// The steps Next walks through from welcome to ready, and Back from ready.
std::vector<TWizardStep> WalkForward(const TWizardSetup& setup) {
  // The loop ends only at wsReady, so a StepAfter that stood still or went past it would make the
  // list grow without end.
  std::vector<TWizardStep> steps{wsWelcome};
  while (steps.back() != wsReady) {
    steps.push_back(StepAfter(steps.back(), setup));
  }
  return steps;
}

// The same walk from the other end; it relies on StepBefore reaching wsWelcome.
std::vector<TWizardStep> WalkBack(const TWizardSetup& setup) {
  std::vector<TWizardStep> steps{wsReady};
  while (steps.back() != wsWelcome) {
    steps.push_back(StepBefore(steps.back(), setup));
  }
  return steps;
}

TEST(WizardStepsTest, NextAndBackPassOverSkippedSteps) {
  TWizardSetup all;
  // noFolderStep and noGroupStep keep their default of false, so this setup shows every step
  // before the installation.
  all.hasLicense = all.hasInfoBefore = all.ownAppFolder = all.iconsToCreate = true;
  TWizardSetup bare;  // no texts, no folder of its own, no icons

  // Each variant is a copy of the full setup with one option changed, so a difference in the route
  // can come only from that option.
  TWizardSetup noFolderStep = all;
  noFolderStep.noFolderStep = true;
  TWizardSetup noGroupStep = all;
  noGroupStep.noGroupStep = true;
  TWizardSetup noLicense = all;
  noLicense.hasLicense = false;

  const struct {
    const char* name;
    TWizardSetup setup;
    std::vector<TWizardStep> forward;
  } cases[] = {
      {"all", all, {wsWelcome, wsLicense, wsInfoBefore, wsSelectDir, wsSelectGroup, wsReady}},
      {"bare", bare, {wsWelcome, wsReady}},
      {"no folder step",
       noFolderStep,
       {wsWelcome, wsLicense, wsInfoBefore, wsSelectGroup, wsReady}},
      {"no group step", noGroupStep, {wsWelcome, wsLicense, wsInfoBefore, wsSelectDir, wsReady}},
      {"no licence", noLicense, {wsWelcome, wsInfoBefore, wsSelectDir, wsSelectGroup, wsReady}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WalkForward(c.setup), c.forward);
    // Back must pass through exactly the steps Next showed, so the expected list is the forward
    // one reversed.
    const std::vector<TWizardStep> back(c.forward.rbegin(), c.forward.rend());
    EXPECT_EQ(WalkBack(c.setup), back);
  }
  // The first step has nothing before it and returns itself.
  EXPECT_EQ(StepBefore(wsWelcome, all), wsWelcome);
  // The second stage: information after, then finished, and back.
  EXPECT_EQ(StepAfter(wsInfoAfter, bare), wsFinished);
  // The step before is given even for a setup without closing information. It is StepButtons that
  // hides Back on the last page in that case.
  EXPECT_EQ(StepBefore(wsFinished, bare), wsInfoAfter);
}

// Back is hidden on the first page and on the first page after the installation, which is
// wsInfoAfter or, without one, wsFinished. Cancel disappears once the installation is done. The
// licence page relabels Next and Cancel as yes and no.
TEST(WizardStepsTest, ButtonsPerStep) {
  const struct {
    TWizardStep step;
    bool hasInfoAfter;
    bool back, cancel;
    std::string next, cancelText;
  } cases[] = {
      {wsWelcome, false, false, true, "&N下一步>>", "取消"},
      {wsLicense, false, true, true, "&Y是", "&N否"},
      {wsInfoBefore, false, true, true, "&N下一步>>", "取消"},
      {wsSelectDir, false, true, true, "&N下一步>>", "取消"},
      {wsSelectGroup, true, true, true, "&N下一步>>", "取消"},
      {wsReady, false, true, true, "&I安装", "取消"},
      {wsInfoAfter, true, false, false, "&N下一步>>", "取消"},
      {wsFinished, true, true, false, "&F完成", "取消"},
      {wsFinished, false, false, false, "&F完成", "取消"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    const TStepButtons b = StepButtons(c.step, c.hasInfoAfter);
    EXPECT_EQ(b.backVisible, c.back);
    EXPECT_EQ(b.cancelVisible, c.cancel);
    // Back's caption is the same for each step, including those that hide the button.
    EXPECT_STREQ(b.back, "<<&B返回");
    EXPECT_EQ(b.next, c.next);
    EXPECT_EQ(b.cancel, c.cancelText);
  }
}

// Outer page 0 holds the inner pages 0 to 4. The licence and the two information texts are outer
// pages 1 to 3 of their own, with -1 because they have no inner page.
TEST(WizardStepsTest, PagesCaptionsAndClickLabel) {
  const struct {
    TWizardStep step;
    int outer, inner;
    std::string caption;
    // The hint is missing on the welcome, ready and finished steps, where the label must be an
    // empty string.
    bool clickHint;
  } cases[] = {
      {wsWelcome, 0, 0, "欢迎", false},          {wsLicense, 1, -1, "授权协议书", true},
      {wsInfoBefore, 2, -1, "产品信息", true},   {wsSelectDir, 0, 1, "选择目的路径", true},
      {wsSelectGroup, 0, 2, "选择程序组", true}, {wsReady, 0, 3, "准备开始安装", false},
      {wsInfoAfter, 3, -1, "产品信息", true},    {wsFinished, 0, 4, "安装完成", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    EXPECT_EQ(StepPages(c.step).outer, c.outer);
    EXPECT_EQ(StepPages(c.step).inner, c.inner);
    EXPECT_EQ(StepCaption(c.step), c.caption);
    EXPECT_STREQ(ClickLabelText(c.step),
                 c.clickHint ? "单击\"下一步\"继续, 或者\"取消\"退出安装." : "");
  }
}

// The short sentence needs both choices to be out of reach: no folder step, and either no icons or
// no group step. (true, true, false) gives the long one because the group can still be changed,
// and (false, false, true) because the folder can.
TEST(WizardStepsTest, ReadySentenceIsShortOnlyWhenNothingCanBeReviewed) {
  const std::string shortText = "单击“安装”以继续安装程序。";
  const std::string longText =
      "单击\"安装\"以继续安装程序,或者单击\"返回\",如果你想复查或改变某些设置.";
  // noFolderStep, iconsToCreate, noGroupStep
  EXPECT_EQ(ReadySentence(true, false, false), shortText);
  EXPECT_EQ(ReadySentence(true, true, true), shortText);
  EXPECT_EQ(ReadySentence(true, true, false), longText);
  EXPECT_EQ(ReadySentence(false, false, true), longText);
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// The directory and group the wizard starts with (and an unattended run
// takes), and the run log's word on a /DIR= or /GROUP= that was not taken.
TEST(WizardStepsTest, FirstDirectoryAndGroup) {
  // With a folder of its own, the setup starts at the system drive, a backslash and the folder
  // name: "C:" and "App" give "C:\App". /DIR= replaces this only if the folder step is shown.
  TWizardSetup own;
  own.ownAppFolder = true;
  TWizardSetup ownNoFolderStep = own;
  ownNoFolderStep.noFolderStep = true;
  const TWizardSetup plain;  // no folder of its own
  // Here both reasons against /DIR= apply. The missing own folder is the one reported, so it must
  // be tested before the missing step.
  TWizardSetup plainNoFolderStep;
  plainNoFolderStep.noFolderStep = true;
  TWizardSetup noGroupStep = own;
  noGroupStep.noGroupStep = true;
  const struct {
    const char* name;
    const TWizardSetup* setup;
    const char* dirParam;
    const char* groupParam;
    const char* dir;
    const char* group;
    // These say what became of each parameter: absent, taken, or the reason it was ignored. The
    // two are independent, as the last case shows with /DIR= taken and /GROUP= ignored.
    TParamUse dirUse;
    TParamUse groupUse;
  } cases[] = {
      {"own folder", &own, "", "", "C:\\App", "Group", TParamUse::kAbsent, TParamUse::kAbsent},
      {"own folder, /DIR= /GROUP=", &own, "D:\\Elsewhere", "Mine", "D:\\Elsewhere", "Mine",
       TParamUse::kTaken, TParamUse::kTaken},
      {"no folder step, /DIR=", &ownNoFolderStep, "D:\\Elsewhere", "", "C:\\App", "Group",
       TParamUse::kNoFolderStep, TParamUse::kAbsent},
      {"no own folder: the Windows directory", &plain, "", "", "C:\\WINDOWS", "Group",
       TParamUse::kAbsent, TParamUse::kAbsent},
      {"no own folder, /DIR=", &plain, "D:\\Elsewhere", "", "C:\\WINDOWS", "Group",
       TParamUse::kNoOwnFolder, TParamUse::kAbsent},
      {"no own folder and no folder step, /DIR=", &plainNoFolderStep, "D:\\Elsewhere", "",
       "C:\\WINDOWS", "Group", TParamUse::kNoOwnFolder, TParamUse::kAbsent},
      {"no group step, /GROUP=", &noGroupStep, "D:\\Elsewhere", "Mine", "D:\\Elsewhere", "Group",
       TParamUse::kTaken, TParamUse::kNoGroupStep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFirstChoiceValues values;
    // The drive comes without a trailing backslash, so the separator is added when the path is
    // joined.
    values.systemDriveDir = "C:";
    values.targetFolderName = "App";
    values.winDir = "C:\\WINDOWS";
    values.programGroupName = "Group";
    values.dirParam = c.dirParam;
    values.groupParam = c.groupParam;
    const TFirstChoice first = FirstChoice(*c.setup, values);
    EXPECT_EQ(first.dir, c.dir);
    EXPECT_EQ(first.group, c.group);
    EXPECT_EQ(first.dirParam, c.dirUse);
    EXPECT_EQ(first.groupParam, c.groupUse);
  }
}

// A note repeats the ignored value and names the option responsible. Parameters that were taken or
// not given yield an empty text, so there is nothing to log for them.
TEST(WizardStepsTest, IgnoredParamNotes) {
  EXPECT_EQ(IgnoredParamNote(TParamUse::kNoOwnFolder, "C:\\App"),
            "/DIR=C:\\App ignored: the setup has no folder of its own (option own_app_folder), "
            "its application directory is the Windows directory");
  EXPECT_EQ(IgnoredParamNote(TParamUse::kNoFolderStep, "C:\\App"),
            "/DIR=C:\\App ignored: the setup's directory step is turned off (option "
            "no_folder_step), it installs into its own folder");
  EXPECT_EQ(IgnoredParamNote(TParamUse::kNoGroupStep, "Mine"),
            "/GROUP=Mine ignored: the setup's group step is turned off (option no_group_step), its "
            "icons go to its own group");
  EXPECT_EQ(IgnoredParamNote(TParamUse::kTaken, "C:\\App"), "");
  EXPECT_EQ(IgnoredParamNote(TParamUse::kAbsent, ""), "");
}

}  // namespace
}  // namespace qz
