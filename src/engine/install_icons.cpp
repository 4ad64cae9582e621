// The icon step: the program group with its icons, as shell links in the
// Start-menu folders on Windows 4 and later, through Program Manager before.
#include <windows.h>

#include <shlobj.h>

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
#include "win/handles.h"
#include "win/path_attributes.h"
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

// The texts of a ukRestoreLink record for `path`: its contents and, when
// the system tells it, its last write time, so that the file comes back as
// it was.
std::vector<std::string> KeptFileTexts(const std::string& path) {
  std::vector<std::string> texts = {path, HexText(ReadWholeFile(path))};
  WIN32_FIND_DATAA data;
  FindHandle search(FindFirstFileA(path.c_str(), &data));
  if (search) {
    const FILETIME& written = data.ftLastWriteTime;
    texts.push_back(
        HexText(std::string_view(reinterpret_cast<const char*>(&written), sizeof written)));
  }
  return texts;
}

// How many directories of `dir` and its parents MakeDirPath will make (and
// record): those missing, from `dir` up to the first one there.
std::size_t MissingDirectories(const std::string& dir) {
  std::size_t missing = 0;
  for (std::string d = StripTrailingBackslash(dir);
       !d.empty() && d.back() != ':' && !DirectoryPresent(d);) {
    ++missing;
    const std::string parent = StripTrailingBackslash(DirectoryPartOf(d));
    if (parent == d) {
      break;
    }
    d = parent;
  }
  return missing;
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
    const std::string name = ExpandConstants(linkName);
    const std::string linkFile = name + ".lnk";
    const std::string dir = DirectoryPart(linkFile);
    // Every record must fit before anything is made: the folders' and the
    // link's.
    context_.UndoLog().CheckRoom(MissingDirectories(dir) + 1);
    // A link of that name that is there (the user's own, or another
    // product's in a shared group) is not ours to delete: its contents are
    // kept in the log before it is replaced, and go back in its place.  A
    // link too large for a record fails here, unchanged.
    const bool replaces = FilePresent(linkFile);
    if (replaces) {
      context_.UndoLog().AddRecord(ukRestoreLink, KeptFileTexts(linkFile), ufShellNotify);
    }
    MakeDirPath(context_, dir, dcNotifyShell);
    MakeShellLink(linkFile, NamePart(name), target, arguments, startDir, iconPath, iconNumber);
    NotifyShellChange(replaces ? SHCNE_UPDATEITEM : SHCNE_CREATE, 0, linkFile.c_str());
    NotifyShellChange(SHCNE_UPDATEDIR, SHCNF_FLUSH, StripTrailingBackslashKeepRoot(dir).c_str());
    if (!replaces) {
      context_.UndoLog().AddRecord(ukRemoveFile, {linkFile, ""}, ufShellNotify);
    }
    context_.Log((replaces ? "Shell link replaced: " : "Shell link created: ") + linkFile);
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
    // An item of that name in the group is not ours to delete: as far as
    // the group's description tells its fields, it is kept in the log
    // before ReplaceItem removes it, and goes back in its place.
    const std::optional<TProgmanItemLine> old = ItemInGroup(Setup().GroupName, item);
    if (old) {
      context_.UndoLog().AddRecord(ukRestoreProgramItem,
                                   {Setup().GroupName, item, RestoreItemCommand(*old)}, 0);
    }
    dde_.Execute(conversation_, ReplaceItemCommand(item), true);
    dde_.Execute(conversation_, command, false);
    if (!old) {
      context_.UndoLog().AddRecord(ukRemoveProgramItem, {Setup().GroupName, item}, 0);
    }
    context_.Log((old ? "Program Manager item replaced: " : "Program Manager item created: ") +
                 Setup().GroupName + "\\" + item);
  }

  // The item of `group` named `item` as Program Manager describes it;
  // nothing when there is none, or when Program Manager does not describe
  // its groups (Wine's answers no request for a group).
  std::optional<TProgmanItemLine> ItemInGroup(const std::string& group, const std::string& item) {
    try {
      ScopedDdeString groupHandle(dde_, group);
      ScopedDdeData reply(dde_, conversation_, groupHandle.Get(), kProgmanReplyFormat);
      return FindProgmanItem(reply.Text(), item);
    } catch (const Exception&) {
      return std::nullopt;
    }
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
