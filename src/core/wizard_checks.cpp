/*
 * Turns typed text and byte counts into what the wizard shows: cleaned input, refusals, questions
 * and figures. The checks clean the text before testing it and stop at the first failure with its
 * message in refusal, so the order of the tests decides which message appears. The shell
 * generation picks the forbidden set, and that same set is listed in the message.
 */
#include "core/wizard_checks.h"

#include "core/format_text.h"
#include "core/text.h"

namespace qz {
namespace {

constexpr std::uint32_t kMegabyte = 1048576;

// The first byte of `text` that is in `set`, or npos.
std::size_t FindCharOf(std::string_view text, std::string_view set) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (set.find(text[i]) != std::string_view::npos) {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::string_view DirInvalidChars(bool win4Shell) {
  return win4Shell ? kDirInvalidCharsWin4 : kDirInvalidCharsOld;
}

std::string_view GroupInvalidChars(bool win4Shell) {
  return win4Shell ? kGroupInvalidCharsWin4 : kGroupInvalidCharsOld;
}

std::string SpacedCharList(std::string_view set) {
  std::string result;
  for (const char c : set) {
    if (c == ' ') {
      continue;
    }
    if (!result.empty()) {
      result.push_back(' ');
    }
    result.push_back(c);
  }
  return result;
}

TDirTextCheck CheckDirectoryText(std::string_view text, bool win4Shell) {
  TDirTextCheck check;
  check.text = std::string(TrimText(text));
  const std::string& p = check.text;
  // Searches the whole text, so "C:\A\\B" is refused here too; coming before the form test, it
  // gives "\\server\share" its own message.
  if (p.find("\\\\") != std::string::npos) {
    check.refusal = kUncDirText;
    return check;
  }
  // "X:\" and at least one byte behind it: a drive root alone is refused.
  if (p.size() < 4 || p[1] != ':' || p[2] != '\\') {
    check.refusal = kFullPathText;
    return check;
  }
  const std::string_view set = DirInvalidChars(win4Shell);
  // Starts behind "X:\", whose colon is itself in the set; the length test above makes offset 3
  // valid.
  if (FindCharOf(std::string_view(p).substr(3), set) != std::string_view::npos) {
    check.refusal = FormatText(kDirCharsFormat, {SpacedCharList(set)});
    return check;
  }
  char letter = p[0];
  if (letter >= 'a' && letter <= 'z') {
    letter = static_cast<char>(letter - 'a' + 'A');
  }
  // The form test took any byte before the colon: "1:\APP" gets this far.
  if (letter < 'A' || letter > 'Z') {
    check.refusal = kNoDriveText;
    return check;
  }
  check.driveLetter = letter;
  return check;
}

std::string DiskSpaceQuestion(std::uint32_t totalFileBytes, std::uint64_t freeBytes) {
  return FormatText(kDiskSpaceFormat, {static_cast<long long>(totalFileBytes / 1024),
                                       static_cast<long long>(freeBytes / 1024)});
}

std::string DirExistsQuestion(std::string_view dir) {
  return FormatText(kDirExistsFormat, {dir});
}

TGroupCheck CheckGroupNameText(std::string_view text, bool noIcons, bool win4Shell) {
  TGroupCheck check;
  // Handed back as typed, not even trimmed, and an empty name passes.
  if (noIcons) {
    check.text = std::string(text);
    return check;
  }
  std::string g;
  for (const char c : TrimText(text)) {
    if (c == '\\' && !g.empty() && g.back() == '\\') {
      continue;  // every run of backslashes becomes one
    }
    g.push_back(c);
  }
  // At most one backslash is left at each end now: "\\Tools\\Qz\" has become "\Tools\Qz\" and ends
  // as "Tools\Qz"; a lone "\" ends empty and is refused.
  if (!g.empty() && g.front() == '\\') {
    g.erase(0, 1);
  }
  check.text = StripTrailingBackslash(g);
  if (check.text.empty()) {
    check.refusal = kNoGroupText;
    return check;
  }
  const std::string_view set = GroupInvalidChars(win4Shell);
  if (FindCharOf(check.text, set) != std::string_view::npos) {
    check.refusal = FormatText(kGroupCharsFormat, {SpacedCharList(set)});
  }
  return check;
}

std::string RequiredMBText(std::uint32_t totalFileBytes) {
  std::uint32_t mb = totalFileBytes / kMegabyte;
  const std::uint32_t rest = totalFileBytes % kMegabyte;
  std::uint32_t tenths = rest * 10 / kMegabyte;  // rest * 10 < 2^24
  if (rest * 10 % kMegabyte != 0) {
    ++tenths;
  }
  // Carries a full ten: 1048575 bytes give 9 tenths and a remainder, so 10, which must read "1.0"
  // and not "0.10".
  if (tenths == 10) {
    ++mb;
    tenths = 0;
  }
  return FormatText("%d.%d", {mb, tenths});
}

std::string ReplaceWizardTags(std::string_view text, const TWizardTagValues& values) {
  std::string result(text);
  // The closing bracket keeps "[name]" from matching inside "[name/ver]".
  ReplaceEvery(result, "[name]", values.productName);
  ReplaceEvery(result, "[name/ver]", values.productNameWithVersion);
  ReplaceEvery(result, "[mb]", values.requiredMB);
  return result;
}

}  // namespace qz
