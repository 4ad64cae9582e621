// Choosing a folder: the shell's folder browser on Windows 4 and later, our
// own select-directory dialog (drive combo box and directory list) before.
// The disk prompt uses it to find the folder of the next setup disk file.
#pragma once

#include <windows.h>

#include <string>

#include "forms/file_controls.h"
#include "forms/form.h"

namespace qz {

// Lets the user choose a folder.  `path` is the start directory (used by
// our own dialog only) and receives the chosen folder when the result is
// true; a cancelled dialog leaves it unchanged.  `owner` owns the shell's
// dialog.
bool ChooseFolder(std::string& path, HWND owner);

// The shell's folder browser, starting at the desktop; only file-system
// folders can be confirmed.
bool ShellChooseFolder(std::string& path, HWND owner);

// The select-directory dialog.
class TSelDirForm : public Form {
 public:
  TSelDirForm();

  TLabel* SelectDirectoryLabel;
  TEdit* DirEdit;
  TNewDirectoryListBox* DirList;
  TNewDriveComboBox* DriveList;
  TButton* OKButton;
  TButton* CancelButton;

 private:
  void FormCreate();
  void DirListChange();
};

}  // namespace qz
