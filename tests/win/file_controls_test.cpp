// The drive combo box and the directory list on a form: the drives of the
// prefix, a Chinese-named tree, the linked pair, a drive that cannot be
// entered, the select-directory dialog's texts and the lead bytes the
// system reports for its code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/format/errors.h"
#include "forms/file_controls.h"
#include "forms/form.h"
#include "setup/sel_dir.h"
#include "win/lead_bytes.h"
#include "win/path_attributes.h"

namespace qz {
namespace {

class TestForm : public Form {
 public:
  TestForm() : Form("TQzFileControlsTestForm") { SetClientSize(257, 233); }
};

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}
char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string CurrentDir() {
  char buffer[MAX_PATH];
  return std::string(buffer, GetCurrentDirectoryA(MAX_PATH, buffer));
}

// A fresh tree under the temporary folder, removed at the end:
//   测试目录\甲子目录, \Beta, \alpha, \隐藏 (hidden), \系统 (system).
class ChineseTree {
 public:
  ChineseTree() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    char longTemp[MAX_PATH];
    GetLongPathNameA(temp, longTemp, MAX_PATH);
    root_ = std::string(longTemp) + "测试目录" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(root_.c_str(), nullptr);
    for (const char* name : {"甲子目录", "Beta", "alpha", "隐藏", "系统"}) {
      CreateDirectoryA((root_ + "\\" + name).c_str(), nullptr);
    }
    CreateDirectoryA((root_ + "\\甲子目录\\第二层").c_str(), nullptr);
    SetFileAttributesA((root_ + "\\隐藏").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesA((root_ + "\\系统").c_str(), FILE_ATTRIBUTE_SYSTEM);
    saved_ = CurrentDir();
  }
  ~ChineseTree() {
    SetCurrentDirectoryA(saved_.c_str());
    for (const char* name : {"甲子目录\\第二层", "甲子目录", "Beta", "alpha", "隐藏", "系统"}) {
      const std::string path = root_ + "\\" + name;
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      RemoveDirectoryA(path.c_str());
    }
    RemoveDirectoryA(root_.c_str());
  }
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
  std::string saved_;
};

TEST(FileControlsTest, DriveListShowsThePrefixDrives) {
  TestForm form;
  auto* drives = new TNewDriveComboBox(&form, 8, 168, 241, 22);
  int fixedSeen = 0;
  bool sawC = false;
  bool sawZ = false;
  for (int i = 0; i < drives->Count(); ++i) {
    const std::string item = drives->Item(i);
    SCOPED_TRACE(item);
    ASSERT_GE(item.size(), 2u);
    EXPECT_TRUE(item[0] >= 'a' && item[0] <= 'z');  // lower case by default
    EXPECT_EQ(item[1], ':');
    const UINT type = GetDriveTypeA((item.substr(0, 2) + "\\").c_str());
    const TDriveItemKind expected = type == DRIVE_REMOVABLE ? dkFloppy
                                    : type == DRIVE_REMOTE  ? dkNetwork
                                    : type == DRIVE_CDROM   ? dkCDROM
                                    : type == DRIVE_RAMDISK ? dkRAM
                                                            : dkHard;
    EXPECT_EQ(drives->ItemKind(i), expected);
    if (expected == dkFloppy) {
      EXPECT_EQ(item.size(), 2u);  // the drive is not asked for its label
    } else {
      EXPECT_EQ(item.substr(2, 1), " ");  // "c: " and the label
    }
    fixedSeen += expected == dkHard ? 1 : 0;
    sawC = sawC || item[0] == 'c';
    sawZ = sawZ || item[0] == 'z';
  }
  EXPECT_TRUE(sawC);
  EXPECT_TRUE(sawZ);  // Wine's root of the Unix file system
  EXPECT_GE(fixedSeen, 1);
  // The current drive is selected.
  EXPECT_EQ(drives->DriveLetter(), Lower(CurrentDir()[0]));
  drives->SetTextCase(TNewTextCase::tcUpperCase);
  EXPECT_EQ(drives->Item(0)[0], Upper(drives->Item(0)[0]));
  EXPECT_EQ(drives->DriveLetter(), Upper(CurrentDir()[0]));
}

// The controls keep double-byte characters whole by the lead bytes the
// system reports: those of code page 936 in the test prefixes.
TEST(FileControlsTest, TheSystemReportsTheLeadBytesOfItsCodePage) {
  ASSERT_EQ(GetACP(), 936u);
  const TLeadBytes& lead = SystemLeadBytes();
  for (unsigned c = 0; c <= 0xFF; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(lead.IsLead(static_cast<unsigned char>(c)), c >= 0x81 && c <= 0xFE);
  }
}

TEST(FileControlsTest, DirectoryListOfAChineseTree) {
  ChineseTree tree;
  TestForm form;
  auto* dirs = new TNewDirectoryListBox(&form, 8, 64, 241, 97);
  int changes = 0;
  dirs->onChange = [&changes] { ++changes; };
  dirs->SetShownDir(tree.Root());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(dirs->ShownDir(), tree.Root());
  EXPECT_EQ(CurrentDir(), tree.Root());
  EXPECT_EQ(SendMessageA(dirs->Handle(), LB_GETITEMHEIGHT, 0, 0), 15);

  const int count = dirs->Count();
  ASSERT_GE(count, 4);
  // The chain ends with the shown folder, then the visible subfolders
  // sorted without regard to case; hidden and system folders are not shown.
  const int current = count - 4;
  EXPECT_EQ(dirs->ItemKind(current), fkCurrent);
  EXPECT_EQ(dirs->Item(current), "测试目录" + std::to_string(GetCurrentProcessId()));
  EXPECT_EQ(dirs->ItemIndex(), current);
  EXPECT_EQ(dirs->ItemKind(0), fkOpen);
  EXPECT_EQ(dirs->Item(0), tree.Root().substr(0, 3));
  const char* subdirs[] = {"alpha", "Beta", "甲子目录"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dirs->Item(current + 1 + i), subdirs[i]);
    EXPECT_EQ(dirs->ItemKind(current + 1 + i), fkClosed);
    EXPECT_EQ(dirs->ItemPath(current + 1 + i), tree.Root() + "\\" + subdirs[i]);
  }
  EXPECT_EQ(dirs->ItemPath(current), tree.Root());
  EXPECT_EQ(dirs->ItemPath(0), tree.Root().substr(0, 3));

  // Opening a subfolder by Enter, and a double click on the current
  // folder changing nothing.
  dirs->SetItemIndex(current + 3);
  dirs->OpenSelectedItem();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(dirs->ShownDir(), tree.Root() + "\\甲子目录");
  EXPECT_EQ(dirs->Item(dirs->Count() - 1), "第二层");
  dirs->SetItemIndex(dirs->Count() - 2);
  dirs->OpenSelectedItem();
  EXPECT_EQ(changes, 2);

  // The same folder in other letters changes nothing; a missing one raises
  // and keeps the list.
  std::string upper = dirs->ShownDir();
  CharUpperA(&upper[0]);
  dirs->SetShownDir(upper);
  EXPECT_EQ(changes, 2);
  EXPECT_THROW(dirs->SetShownDir(tree.Root() + "\\没有"), EInOutError);
  EXPECT_EQ(dirs->ShownDir(), tree.Root() + "\\甲子目录");
  EXPECT_EQ(changes, 2);
}

TEST(FileControlsTest, LinkedPairFollowsADriveChange) {
  ChineseTree tree;
  TestForm form;
  auto* dirs = new TNewDirectoryListBox(&form, 8, 64, 241, 97);
  auto* drives = new TNewDriveComboBox(&form, 8, 168, 241, 22);
  drives->SetDirList(dirs);
  EXPECT_EQ(dirs->LinkedDriveCombo(), drives);
  int changes = 0;
  dirs->onChange = [&changes] { ++changes; };

  // A path on another drive than the test's own (Z:) switches the combo
  // box first, then shows the path, with one change.
  ASSERT_NE(Upper(dirs->ShownDir()[0]), Upper(tree.Root()[0]));
  dirs->SetShownDir(tree.Root());
  // The drive letter keeps the case the system reports after a drive switch.
  EXPECT_EQ(lstrcmpiA(dirs->ShownDir().c_str(), tree.Root().c_str()), 0) << dirs->ShownDir();
  EXPECT_EQ(drives->DriveLetter(), Lower(tree.Root()[0]));
  EXPECT_EQ(changes, 1);

  // Picking a drive moves the list to that drive's current directory.
  drives->SetDriveLetter('z');
  EXPECT_EQ(drives->DriveLetter(), 'z');
  EXPECT_EQ(Upper(dirs->ShownDir()[0]), 'Z');
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(drives->Item(drives->ItemIndex()).substr(0, 2), "z:");
  dirs->SetShownDir(tree.Root());
  EXPECT_EQ(changes, 3);

  // A drive that cannot be entered: the failure passes on, nothing moves.
  char missing = 0;
  const std::uint32_t present = qz::PresentDrives();
  for (int i = 25; i >= 3 && missing == 0; --i) {
    if ((present & (1u << i)) == 0) {
      missing = static_cast<char>('a' + i);
    }
  }
  ASSERT_NE(missing, 0);
  EXPECT_THROW(drives->SetDriveLetter(missing), EInOutError);
  EXPECT_EQ(drives->DriveLetter(), Lower(tree.Root()[0]));
  EXPECT_EQ(lstrcmpiA(dirs->ShownDir().c_str(), tree.Root().c_str()), 0) << dirs->ShownDir();
  EXPECT_EQ(changes, 3);
}

// Counts the changes of the system colours that reach it.
template <typename TControl>
class ColourCounting : public TControl {
 public:
  using TControl::TControl;
  int changes = 0;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_SYSCOLORCHANGE) {
      ++changes;
    }
    return TControl::WndProc(msg, wParam, lParam);
  }
};

// The system tells only top-level windows of a change of its colours; the
// form passes it on, so the lists make their pictures again.
TEST(FileControlsTest, AChangeOfTheSystemColoursReachesTheLists) {
  TestForm form;
  auto* dirs = new ColourCounting<TNewDirectoryListBox>(&form, 8, 64, 241, 97);
  auto* drives = new ColourCounting<TNewDriveComboBox>(&form, 8, 168, 241, 22);
  SendMessageA(form.Handle(), WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_EQ(dirs->changes, 1);
  EXPECT_EQ(drives->changes, 1);
}

TEST(FileControlsTest, SelectDirectoryDialogTexts) {
  ChineseTree tree;
  SetCurrentDirectoryA(tree.Root().c_str());
  TSelDirForm form;
  EXPECT_EQ(form.caption, "选择目录");
  EXPECT_EQ(form.SelectDirectoryLabel->Text(), "请指定下张盘的地方.");
  EXPECT_EQ(form.OKButton->Text(), "确认");
  EXPECT_EQ(form.CancelButton->Text(), "取消");
  EXPECT_EQ(form.DirEdit->Text(), tree.Root());
  RECT client;
  GetClientRect(form.Handle(), &client);
  EXPECT_EQ(client.right, 257);
  EXPECT_EQ(client.bottom, 233);
  // The edit follows the list.
  form.DirList->SetShownDir(tree.Root() + "\\Beta");
  EXPECT_EQ(form.DirEdit->Text(), tree.Root() + "\\Beta");
}

}  // namespace
}  // namespace qz
