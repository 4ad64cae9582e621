// The disk prompt: asks the user for the folder that holds the next setup
// disk file, with a picture of a disk, the path field and a browse button.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "forms/form.h"
#include "forms/gdi.h"
#include "forms/std_controls.h"

namespace qz {

// The folder dialog of the browse button: `path` in and, when the user
// chose one, out; true then.
using TChooseFolderFn = std::function<bool(std::string& path, HWND owner)>;

class TNewDiskForm : public Form {
 public:
  explicit TNewDiskForm(TChooseFolderFn chooseFolder = TChooseFolderFn());

  // The disk file looked for, such as SETUP.2.
  std::string DiskFileName;

  TPaintBox* DiskPaintBox;
  TLabel* SelectDiskLabel;
  TLabel* PathLabel;
  TEdit* PathEdit;
  TButton* BrowseButton;
  TButton* OKButton;
  TButton* CancelButton;

  // OK only when the disk file is there (otherwise the not-found box and
  // the prompt stays); Cancel only when the user confirms leaving setup.
  bool CloseQuery() override;

 private:
  void DiskPaintBoxPaint(Canvas& canvas);
  void BrowseButtonClick();

  BitmapHandle DiskBitmap;
  TChooseFolderFn chooseFolder_;
};

// "路径" below Windows 4, "目录" from it on: the word the prompt's texts use.
std::string DiskLocationWord();

// The full path of the disk file `fileName` in the folder typed as `typed`
// (blanks around it ignored).
std::string DiskFilePathFor(const std::string& typed, const std::string& fileName);

// Fills in the prompt for disk `disk`, its file `fileName` and the folder
// proposed, `dir`.
void PrepareDiskPrompt(TNewDiskForm& form, int disk, const std::string& fileName,
                       const std::string& dir);

// The disk prompt for disk `disk` and its file `fileName`: `dir` is the
// folder proposed and, when the result is true, the folder (with a trailing
// backslash) in which the file was found.  False when the user gave up.
bool AskForDisk(int disk, const std::string& fileName, std::string& dir,
                const TChooseFolderFn& chooseFolder = TChooseFolderFn());

}  // namespace qz
