/*
 * Joins the shared setup state and the message boxes to the rules for directories, groups and
 * wizard steps. WizardSetupOf and FirstChoiceOf copy the state into plain values for those rules.
 * CheckDirectory and CheckGroupName normalise a text in place and show what is wrong with it or
 * what needs confirming. The wizard and the unattended run share them, so they depend on no
 * window, and `show` may be empty.
 */
#include "setup/wizard_checks.h"

#include <windows.h>

#include "core/text.h"
#include "core/wizard_checks.h"
#include "engine/run_log.h"
#include "engine/setup_state.h"
#include "forms/display_message.h"
#include "win/error_mode.h"
#include "win/path_attributes.h"
#include "win/proc_address.h"
#include "win/windows_version.h"

namespace qz {
namespace {

using GetDiskFreeSpaceExFn = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER,
                                           PULARGE_INTEGER);

// GetDiskFreeSpaceExA came with Windows 95 OSR2 and NT 4.0, so it is looked
// up at run time.  Where it exists it must be used: GetDiskFreeSpaceA reports
// at most 2 GB there.
GetDiskFreeSpaceExFn DiskFreeSpaceEx() {
  return ProcAddress<GetDiskFreeSpaceExFn>("kernel32.dll", "GetDiskFreeSpaceExA");
}

}  // namespace

bool GetDriveFreeBytes(char letter, std::uint64_t& freeBytes) {
  const char root[] = {letter, ':', '\\', '\0'};
  // A drive without a medium answers false instead of showing the system's
  // critical-error box.
  const ScopedErrorMode errorMode(SEM_FAILCRITICALERRORS);
  if (const GetDiskFreeSpaceExFn ex = DiskFreeSpaceEx()) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!ex(root, &available, &total, &free)) {
      // A failure here is final; the older function is tried only when the newer one does not
      // exist.
      return false;
    }
    // The amount available to the calling user, which a disk quota can make smaller than `free`.
    freeBytes = available.QuadPart;
    return true;
  }
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) {
    return false;
  }
  // Widening the first factor makes the whole product 64-bit: 512 * 128 * 65536 is 4294967296,
  // which 32 bits would wrap to 0.
  freeBytes = std::uint64_t{bytesPerSector} * sectorsPerCluster * freeClusters;
  return true;
}

TWizardSetup WizardSetupOf(const TSetupState& s) {
  const TInfoHeader& header = s.Info.Header;
  TWizardSetup setup;
  // Presence counts, not content: a text that is present but empty still gives its step.
  setup.hasLicense = s.Info.LicenseText.has_value();
  setup.hasInfoBefore = s.Info.InfoBeforeText.has_value();
  setup.hasInfoAfter = s.Info.InfoAfterText.has_value();
  setup.ownAppFolder = header.HasOption(hoOwnAppFolder);
  setup.noFolderStep = header.HasOption(hoNoFolderStep);
  setup.noGroupStep = header.HasOption(hoNoGroupStep);
  setup.iconsToCreate = s.IconsToCreate;
  return setup;
}

TFirstChoice FirstChoiceOf(const TSetupState& s) {
  const TInfoHeader& header = s.Info.Header;
  TFirstChoiceValues values;
  values.systemDriveDir = s.SystemDriveDir;
  values.targetFolderName = header.TargetFolderName.Str();
  values.winDir = s.WinDir;
  values.programGroupName = header.ProgramGroupName.Str();
  values.dirParam = s.DirParam;
  values.groupParam = s.GroupParam;
  return FirstChoice(WizardSetupOf(s), values);
}

void LogIgnoredParams(const TSetupState& s) {
  // Worked out afresh from the state, so the notes do not depend on what the user has since typed
  // in the wizard.
  const TFirstChoice first = FirstChoiceOf(s);
  for (const std::string& note : {IgnoredParamNote(first.dirParam, s.DirParam),
                                  IgnoredParamNote(first.groupParam, s.GroupParam)}) {
    if (!note.empty()) {
      RunLog().Write(note);
    }
  }
}

bool CheckDirectory(std::string& dir, const TShowCheckedText& show) {
  const TDirTextCheck check = CheckDirectoryText(dir, HasWin4Shell());
  // Written back before the refusal is looked at, so a refused text is also shown in its
  // normalised form.
  dir = check.text;
  if (show) {
    show(dir);
  }
  if (!check.refusal.empty()) {
    DisplayMessage(check.refusal, "", mkError, MB_OK);
    return false;
  }
  std::uint64_t freeBytes = 0;
  // The drive letter is used only once the text has passed without a refusal.
  if (!GetDriveFreeBytes(check.driveLetter, freeBytes)) {
    DisplayMessage(kNoDriveText, "", mkError, MB_OK);
    return false;
  }
  // Done after the drive has answered: "C:\APP\" becomes "C:\APP", and the edit is brought up to
  // date a second time.
  dir = StripTrailingBackslash(dir);
  if (show) {
    show(dir);
  }
  const std::uint32_t total = Setup().TotalFileBytes;
  // The question comes up only when space is short: 5000000 bytes needed with 4000000 free asks,
  // equal amounts do not. Any answer but Yes refuses the directory.
  if (total > freeBytes && DisplayMessage(DiskSpaceQuestion(total, freeBytes), kDiskSpaceCaption,
                                          mkQuestion, MB_YESNO | MB_DEFBUTTON2) != IDYES) {
    return false;
  }
  // Asked last, when nothing else stands against the directory; the answer becomes the result of
  // the check.
  if (DirectoryPresent(dir)) {
    return DisplayMessage(DirExistsQuestion(dir), kDirExistsCaption, mkQuestion, MB_YESNO) == IDYES;
  }
  return true;
}

bool CheckGroupName(std::string& group, bool noIconsChosen, const TShowCheckedText& show) {
  const TGroupCheck check = CheckGroupNameText(group, noIconsChosen, HasWin4Shell());
  group = check.text;
  if (show) {
    show(group);
  }
  // The refusal is shown after the edit was updated, so the box refers to the text the user sees.
  if (!check.refusal.empty()) {
    DisplayMessage(check.refusal, "", mkError, MB_OK);
    return false;
  }
  return true;
}

}  // namespace qz
