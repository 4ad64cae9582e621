/*
 * Lets the user pick a folder in one of two dialogs and hands back the choice as text.
 * ChooseFolder calls ShellChooseFolder when HasWin4Shell says so, and otherwise runs a TSelDirForm
 * modally. Both routes write `path` only after a confirmed choice. In the form the directory list
 * feeds the edit through DirListChange, and the text of the edit is the result.
 */
#include "setup/sel_dir.h"

#include <objbase.h>
#include <shlobj.h>

#include "win/proc_address.h"
#include "win/windows_version.h"

namespace qz {
namespace {

constexpr const char* kSelectFolderTitle = "请指定下张盘的地方.";

// SHGetMalloc, SHBrowseForFolderA and SHGetPathFromIDListA are not in the
// shell of Windows NT 3.51: they are looked up when the shell dialog is
// asked for, so the program still starts there.
template <typename Fn>
Fn ShellFunction(const char* name) {
  return ProcAddress<Fn>("shell32.dll", name);
}

using GetMallocFn = HRESULT(WINAPI*)(IMalloc**);
using BrowseFn = LPITEMIDLIST(WINAPI*)(LPBROWSEINFOA);
using PathFromIdListFn = BOOL(WINAPI*)(LPCITEMIDLIST, LPSTR);

// The shell's allocator, released at the end of the scope.
class ShellMalloc {
 public:
  ShellMalloc() {
    const auto getMalloc = ShellFunction<GetMallocFn>("SHGetMalloc");
    if (getMalloc == nullptr || FAILED(getMalloc(&malloc_))) {
      // Cleared again in case a failed call wrote to it; Free and the destructor both take null to
      // mean there is no allocator.
      malloc_ = nullptr;
    }
  }
  ~ShellMalloc() {
    if (malloc_ != nullptr) {
      malloc_->Release();
    }
  }
  ShellMalloc(const ShellMalloc&) = delete;
  ShellMalloc& operator=(const ShellMalloc&) = delete;
  void Free(void* block) {
    if (malloc_ != nullptr && block != nullptr) {
      malloc_->Free(block);
    }
  }

 private:
  IMalloc* malloc_ = nullptr;
};

}  // namespace

bool ShellChooseFolder(std::string& path, HWND owner) {
  const auto browse = ShellFunction<BrowseFn>("SHBrowseForFolderA");
  const auto pathFromIdList = ShellFunction<PathFromIdListFn>("SHGetPathFromIDListA");
  // Both functions are needed, so both are checked before the dialog opens; the user never picks a
  // folder that could not be turned into a path.
  if (browse == nullptr || pathFromIdList == nullptr) {
    return false;
  }
  ShellMalloc malloc;
  char displayName[MAX_PATH] = "";
  BROWSEINFOA info{};
  info.hwndOwner = owner;
  // The shell writes the folder's display name here and expects room for MAX_PATH characters; the
  // result itself comes from the ID list.
  info.pszDisplayName = displayName;
  info.lpszTitle = kSelectFolderTitle;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST list = browse(&info);
  // Null means no folder was confirmed, for instance after Cancel; `path` is still untouched.
  if (list == nullptr) {
    return false;
  }
  char chosen[MAX_PATH] = "";
  const bool ok = pathFromIdList(list, chosen) != FALSE;
  // The caller owns the ID list, so it is freed whether or not the conversion worked; the path is
  // already in `chosen`.
  malloc.Free(list);
  if (ok) {
    path = chosen;
  }
  return ok;
}

TSelDirForm::TSelDirForm() : Form("TSelDirForm") {
  borderStyle = BorderStyle::Dialog;
  color = clBtnFace;
  SetClientSize(257, 233);
  SelectDirectoryLabel = new TLabel(this, 8, 8, 241, 31, "", true);
  DirEdit = new TEdit(this, 8, 40, 241, 20);
  SelectDirectoryLabel->SetFocusControl(DirEdit);
  DirList = new TNewDirectoryListBox(this, 8, 64, 241, 97);
  DirList->SetItemHeight(15);
  DirList->onChange = [this] { DirListChange(); };
  DriveList = new TNewDriveComboBox(this, 8, 168, 241, 22);
  DriveList->SetDirList(DirList);
  OKButton = new TButton(this, 96, 201, 73, 23, "");
  OKButton->SetDefault(true);
  OKButton->modalResult = mrOk;
  CancelButton = new TButton(this, 176, 201, 73, 23, "");
  CancelButton->SetCancel(true);
  CancelButton->modalResult = mrCancel;
  CenterOnScreen();
  // Has to come last: it sets texts on the controls made above and reads DirList.
  FormCreate();
}

void TSelDirForm::FormCreate() {
  SetCaption("选择目录");
  SelectDirectoryLabel->SetCaption(kSelectFolderTitle);
  OKButton->SetText("确认");
  CancelButton->SetText("取消");
  DirEdit->SetText(DirList->ShownDir());
}

void TSelDirForm::DirListChange() {
  DirEdit->SetText(DirList->ShownDir());
}

bool ChooseFolder(std::string& path, HWND owner) {
  if (HasWin4Shell()) {
    return ShellChooseFolder(path, owner);
  }
  TSelDirForm form;
  try {
    form.DirList->SetShownDir(path);
  } catch (...) {
    // A start path that does not exist or a drive that is not ready: the
    // list shows the current directory.
  }
  if (form.ShowModal() != mrOk) {
    return false;
  }
  // Taken from the edit and not from the list, so a folder typed by hand is returned as typed.
  path = form.DirEdit->Text();
  return true;
}

}  // namespace qz
