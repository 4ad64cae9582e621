// The icon step: the program group with its icons, as shell links in the
// Start-menu folders on Windows 4 and later, through Program Manager before.
#include <windows.h>

#include <shlobj.h>

#include <exception>
#include <optional>
#include <string>

#include "core/format/errors.h"
#include "core/format_text.h"
#include "core/progman.h"
#include "core/silent_abort.h"
#include "core/text.h"
#include "engine/inst_func.h"
#include "engine/install_steps.h"
#include "engine/setup_state.h"
#include "win/dde.h"
#include "win/dde_handles.h"
#include "win/shell_change.h"
#include "win/windows_version.h"

namespace qz {
namespace {

// Program Manager's command buffer holds this many characters.
constexpr std::size_t kMaxProgmanCommand = 2047;

constexpr char kGroupPrefix[] = "{group}\\";

std::string DirectoryPart(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string NamePart(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Makes the icons of one run of the step.
class IconMaker {
 public:
  IconMaker(TInstallContext& context, TDDE& dde, bool useLinks)
      : context_(context), dde_(dde), useLinks_(useLinks) {}

  // Program Manager only: creates and shows the group; every item command
  // repeats the group command, so the items land there even when the user
  // activated another group meanwhile.
  void CreateGroup(HCONV conversation, const std::string& groupName) {
    conversation_ = conversation;
    context_.UndoLog().CheckRoom();
    groupCommand_ = CreateGroupCommand(groupName);
    dde_.Execute(conversation_, groupCommand_, false);
    dde_.Execute(conversation_, ShowGroupCommand(groupName), false);
    context_.UndoLog().AddRecord(ukRemoveProgramItem, {groupName, ""}, 0);
  }

  // `linkName` comes unexpanded, the rest expanded.
  void CreateOneIcon(const std::string& linkName, const std::string& target,
                     const std::string& arguments, int iconNumber, const std::string& iconPath,
                     const std::string& startDir) {
    if (useLinks_) {
      CreateLink(linkName, target, arguments, iconNumber, iconPath, startDir);
    } else {
      CreateProgramItem(linkName, target, arguments, iconNumber, iconPath, startDir);
    }
    context_.AddProgress(1000);
  }

 private:
  void CreateLink(const std::string& linkName, const std::string& target,
                  const std::string& arguments, int iconNumber, const std::string& iconPath,
                  const std::string& startDir) {
    context_.UndoLog().CheckRoom();
    const std::string name = ExpandConstants(linkName);
    const std::string linkFile = name + ".lnk";
    const std::string dir = DirectoryPart(linkFile);
    MakeDirPath(context_, dir, dcNotifyShell);
    MakeShellLink(linkFile, NamePart(name), target, arguments, startDir, iconPath, iconNumber);
    NotifyShellChange(SHCNE_CREATE, 0, linkFile.c_str());
    NotifyShellChange(SHCNE_UPDATEDIR, SHCNF_FLUSH, StripTrailingBackslashKeepRoot(dir).c_str());
    context_.UndoLog().AddRecord(ukRemoveFile, {linkFile, ""}, ufShellNotify);
    context_.Log("Shell link created: " + linkFile);
  }

  void CreateProgramItem(const std::string& linkName, const std::string& target,
                         const std::string& arguments, int iconNumber, const std::string& iconPath,
                         const std::string& startDir) {
    context_.UndoLog().CheckRoom();
    std::string item = linkName;
    if (item.compare(0, sizeof kGroupPrefix - 1, kGroupPrefix) == 0) {
      item.erase(0, sizeof kGroupPrefix - 1);
    }
    const std::string command =
        groupCommand_ + AddItemCommand(target, arguments, item, iconPath, iconNumber, startDir);
    // Cutting the command would send Program Manager a broken one.  The
    // check comes before ReplaceItem, which removes an item of that name:
    // a refused item leaves the group as it was.
    if (command.size() > kMaxProgmanCommand) {
      throw Exception(FormatText("DDE: 命令太长 (%d)", {static_cast<int>(command.size())}));
    }
    dde_.Execute(conversation_, ReplaceItemCommand(item), true);
    dde_.Execute(conversation_, command, false);
    context_.UndoLog().AddRecord(ukRemoveProgramItem, {Setup().GroupName, item}, 0);
    context_.Log("Program Manager item created: " + Setup().GroupName + "\\" + item);
  }

  TInstallContext& context_;
  TDDE& dde_;
  bool useLinks_;
  HCONV conversation_ = nullptr;
  std::string groupCommand_;
};

// Runs `part`; a failure is shown in the exception box and ends only `part`.
template <typename Part>
void ShowingFailures(TInstallContext& context, Part part) {
  try {
    part();
  } catch (const SilentAbort&) {
    throw;
  } catch (const std::exception& e) {
    context.ShowException(e.what());
  }
}

}  // namespace

void CreateProgramIcons(TInstallContext& context, bool registered) {
  const TSetupState& s = Setup();
  const TInfoHeader& header = s.Info.Header;
  const bool useLinks = WindowsMajorVersion() >= 4;
  const bool wantUninstallIcon = header.HasOption(hoUninstallSupport) &&
                                 (header.HasOption(hoUninstallIconAlways) || !registered);

  // DDE starts even when links are made; a failure here fails the run.
  TDDE dde;
  std::optional<ScopedDdeString> progman;
  std::optional<ScopedDdeConversation> conversation;
  IconMaker maker(context, dde, useLinks);
  ShowingFailures(context, [&] {
    if (!useLinks) {
      progman.emplace(dde, kProgmanService);
      conversation.emplace(dde, progman->Get(), progman->Get());
      maker.CreateGroup(conversation->Get(), s.GroupName);
    }
    ShowingFailures(context, [&] {
      for (const TIconItem& item : s.Info.IconItems) {
        maker.CreateOneIcon(item.LinkName.Str(), ExpandConstants(item.TargetPath.Str()),
                            ExpandConstants(item.Arguments.Str()), item.IconNumber,
                            ExpandConstants(item.IconPath.Str()),
                            ExpandConstants(item.StartDir.Str()));
      }
    });
    if (wantUninstallIcon) {
      const std::string caption = header.UninstallIconCaption.Str().empty()
                                      ? FormatText("反安装 %s", {header.ProductName.Str()})
                                      : header.UninstallIconCaption.Str();
      maker.CreateOneIcon(std::string(kGroupPrefix) + caption,
                          EnsureTrailingBackslash(s.WinDir) + "DEDARU32.EXE",
                          FormatText("/U \"%s\" \"%s\"", {s.UninstallDataFile, s.UninstallLogFile}),
                          0, "", s.WinDir);
    }
  });
}

}  // namespace qz
