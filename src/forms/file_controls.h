// The drive combo box and the directory list box: a drop-down of the
// machine's drives and, linked to it, the chain of folders of one directory
// with its subdirectories.  Picking a drive moves the list to that drive's
// current directory; the list reports every change through onChange.
//
//   auto* dirs = new TNewDirectoryListBox(form, 8, 64, 241, 97);
//   auto* drives = new TNewDriveComboBox(form, 8, 168, 241, 22);
//   drives->SetDirList(dirs);
//
// Changing directory changes the process's current directory.  A directory
// or drive that cannot be entered raises EInOutError and changes nothing.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/folder_tree.h"
#include "forms/std_controls.h"

namespace qz {

class TNewDirectoryListBox;

enum TDriveItemKind : unsigned char { dkFloppy, dkHard, dkNetwork, dkCDROM, dkRAM };
enum class TNewTextCase { tcLowerCase, tcUpperCase };

// A normal and a selected copy of a picture whose background (the colour of
// its bottom-left pixel) is replaced by the list's colour or the highlight.
struct GlyphPair {
  BitmapHandle normal;
  BitmapHandle selected;
};

// The character cell height of a font, in pixels.
int FontPixelHeight(HFONT font);

class TNewDriveComboBox : public TComboBox {
 public:
  TNewDriveComboBox(Container* parent, int left, int top, int width, int height);
  ~TNewDriveComboBox() override;

  TNewDirectoryListBox* DirList() const { return dirList_; }
  void SetDirList(TNewDirectoryListBox* list);
  TNewTextCase TextCase() const { return textCase_; }
  void SetTextCase(TNewTextCase textCase);

  // The selected drive letter, in the case of TextCase; 0 for none.
  char DriveLetter() const { return driveLetter_; }
  // Selects drive `letter` (0: none) and moves the linked list there; on a
  // failure the previous letter stays and the exception passes on.
  void SetDriveLetter(char letter);
  // Rereads the drives.
  void BuildDriveList();
  TDriveItemKind ItemKind(int index) const;

  bool Command(WORD code) override;

 protected:
  void DrawListItem(Canvas& canvas, int index, const RECT& rect, UINT state) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  friend class TNewDirectoryListBox;
  void LoadDriveGlyphs();
  void AddDriveItem(char letter, const std::string& text, TDriveItemKind kind);

  TNewDirectoryListBox* dirList_ = nullptr;
  TNewTextCase textCase_ = TNewTextCase::tcLowerCase;
  char driveLetter_ = 0;
  std::array<GlyphPair, 5> glyphs_;
};

class TNewDirectoryListBox : public TListBox {
 public:
  TNewDirectoryListBox(Container* parent, int left, int top, int width, int height);
  ~TNewDirectoryListBox() override;

  const std::string& ShownDir() const { return shownDir_; }
  // Goes to `path` (absolute, relative, or with a drive letter).
  void SetShownDir(const std::string& path);
  // Goes to the current directory of drive `letter`.
  void SelectDrive(char letter);
  // The full path of item `index`; empty outside the items.
  std::string ItemPath(int index) const;
  // Opens the selected item (double click, Enter).
  void OpenSelectedItem();
  char ShownDrive() const { return shownDir_.empty() ? '\0' : shownDir_[0]; }
  TFolderItemKind ItemKind(int index) const;

  TLabel* DirLabel() const { return dirLabel_; }
  void SetDirLabel(TLabel* label);
  TNewDriveComboBox* LinkedDriveCombo() const { return linkedDriveCombo_; }

  // Fired after every change of the shown directory.
  std::function<void()> onChange;

  bool Command(WORD code) override;

 protected:
  void DrawListItem(Canvas& canvas, int index, const RECT& rect, UINT state) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void RebuildList();
  void DirChanged();

 private:
  friend class TNewDriveComboBox;
  void ChangeToDir(const std::string& dir);
  void LoadFolderGlyphs();
  int ComparePaths(const std::string& a, const std::string& b) const;

  std::string shownDir_;
  std::vector<FolderItem> items_;
  TLabel* dirLabel_ = nullptr;
  TNewDriveComboBox* linkedDriveCombo_ = nullptr;
  bool changingDrive_ = false;
  bool volumePreservesCase_ = false;
  bool volumeCaseSensitive_ = false;
  std::array<GlyphPair, 3> glyphs_;
};

// The directory part of `text` split as the directory list goes to it:
// the drive letter (0 for a network path), the directory (absolute) and a
// wildcard file part.  The process's current directory is restored.
struct DirSpec {
  char drive = 0;
  std::string dirPart;
  std::string filePart;
};
DirSpec SplitDirSpec(const std::string& text);

}  // namespace qz
