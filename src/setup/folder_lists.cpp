/*
 * Fills a list box with a directory's chain and subdirectories, and a combo box with drive
 * letters. A double click and a drive choice both end in SetShownDir, which checks the path,
 * stores it, rebuilds the list and then calls onChange. The constructor fills the list directly,
 * so onChange is not called for the first directory.
 */
#include "setup/folder_lists.h"

#include <windows.h>

#include <algorithm>

#include "core/folder_tree.h"
#include "core/format/errors.h"
#include "win/error_mode.h"
#include "win/handles.h"
#include "win/path_attributes.h"

namespace qz {

TDirectoryList::TDirectoryList(Container* parent, int left, int top, int width, int height)
    : TListBox(parent, left, top, width, height) {
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, current);
  shownDir_ = current;
  Rebuild();
  onDblClick = [this] {
    const int index = ItemIndex();
    if (index < firstSubdir_) {
      SetShownDir(FolderItemPath(shownDir_, AncestorItems(shownDir_), index));
    } else if (index >= 0) {
      SetShownDir(JoinPath(shownDir_, Item(index)));
    }
  };
}

void TDirectoryList::SetShownDir(const std::string& path) {
  // Keeps Windows from showing its own box for a drive that is not ready; the failure becomes the
  // exception below.
  const ScopedErrorMode errorMode(SEM_FAILCRITICALERRORS);
  char full[MAX_PATH] = {};
  const DWORD n = GetFullPathNameA(path.empty() ? "." : path.c_str(), MAX_PATH, full, nullptr);
  if (n == 0 || n >= MAX_PATH || !DirectoryPresent(full)) {
    throw EInOutError("I/O error 3", 3);
  }
  std::string dir = full;
  if (dir.size() > 3 && dir.back() == '\\') {
    dir.pop_back();
  }
  shownDir_ = dir;
  Rebuild();
  if (onChange) {
    onChange();
  }
}

void TDirectoryList::Rebuild() {
  Clear();
  const std::vector<FolderItem> chain = AncestorItems(shownDir_);
  for (const FolderItem& item : chain) {
    Add(item.text);
  }
  // A chain of three entries gives 3: indexes 0 to 2 are the chain, subdirectories start at 3, and
  // entry 2 is selected at the end.
  firstSubdir_ = static_cast<int>(chain.size());
  std::vector<std::string> subdirs;
  WIN32_FIND_DATAA found{};
  FindHandle search(FindFirstFileA(JoinPath(shownDir_, "*").c_str(), &found));
  if (search) {
    do {
      const std::string name = found.cFileName;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && name != "." && name != "..") {
        subdirs.push_back(name);
      }
    } while (FindNextFileA(search.Get(), &found));
  }
  std::sort(subdirs.begin(), subdirs.end(), [](const std::string& a, const std::string& b) {
    return lstrcmpiA(a.c_str(), b.c_str()) < 0;
  });
  for (const std::string& name : subdirs) {
    Add(name);
  }
  SetItemIndex(firstSubdir_ - 1);
}

TDriveList::TDriveList(Container* parent, int left, int top, int width, int height)
    : TComboBox(parent, left, top, width, height) {
  const DWORD drives = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    // Bit 0 stands for a:, so a mask of 0x0C lists c: and d:.
    if ((drives & (1u << i)) != 0) {
      Add(std::string(1, static_cast<char>('a' + i)) + ":");
    }
  }
  onChange = [this] {
    const int index = ItemIndex();
    if (dirList_ != nullptr && index >= 0) {
      dirList_->SetShownDir(Item(index) + "\\");
    }
  };
}

void TDriveList::SetDirList(TDirectoryList* list) {
  dirList_ = list;
}

}  // namespace qz
