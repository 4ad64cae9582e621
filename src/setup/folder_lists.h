// The directory list and the drive list of the wizard's directory step, in a
// plain form: the list shows the chain of the shown directory and its
// subdirectories as text, the drive list the drive letters.  Double-clicking
// an entry shows that directory; choosing a drive shows its root.
#pragma once

#include <functional>
#include <string>

#include "forms/std_controls.h"

namespace qz {

class TDirectoryList : public TListBox {
 public:
  TDirectoryList(Container* parent, int left, int top, int width, int height);

  const std::string& ShownDir() const { return shownDir_; }
  // Shows `path` (made absolute); raises EInOutError when it is no
  // directory, and then keeps the one shown.
  void SetShownDir(const std::string& path);

  std::function<void()> onChange;  // ShownDir changed

 private:
  void Rebuild();
  std::string shownDir_;
  int firstSubdir_ = 0;
};

class TDriveList : public TComboBox {
 public:
  TDriveList(Container* parent, int left, int top, int width, int height);
  void SetDirList(TDirectoryList* list);

 private:
  TDirectoryList* dirList_ = nullptr;
};

}  // namespace qz
