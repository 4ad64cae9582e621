// The checks of the wizard's destination-directory and program-group steps:
// the typed text is normalised and written back, tested, and a refusal is
// explained in a box; the step stays unless the check returns true.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/wizard_steps.h"

namespace qz {

struct TSetupState;

// What decides which wizard steps this setup passes over.
TWizardSetup WizardSetupOf(const TSetupState& s);

// The directory and group the wizard starts with, and what became of the
// /DIR= and /GROUP= values.
TFirstChoice FirstChoiceOf(const TSetupState& s);

// Writes to the run log why a /DIR= or /GROUP= value was not taken, when
// one was given and not taken.
void LogIgnoredParams(const TSetupState& s);

// The free space of drive `letter` in bytes; false when the drive cannot be
// asked (no such drive, no medium).
bool GetDriveFreeBytes(char letter, std::uint64_t& freeBytes);

// Shows the normalised text in the edit it came from, before any box.
using TShowCheckedText = std::function<void(const std::string&)>;

// The destination-directory check over `dir`, the text of the directory
// edit, which is left as the edit should show it afterwards (trimmed; without
// its trailing backslash once the drive was found) and handed to `show`
// each time it changes that way.  Boxes: the refusals, the not-enough-space
// question (No the default) and the existing-directory question.
bool CheckDirectory(std::string& dir, const TShowCheckedText& show = {});

// The program-group check over `group`, the text of the group edit, handed
// to `show` once normalised; passes at once when `noIconsChosen`.
bool CheckGroupName(std::string& group, bool noIconsChosen, const TShowCheckedText& show = {});

}  // namespace qz
