// The disk prompt: its texts, OK only when the disk file is there, Cancel
// only after the exit question, and the folder it hands back.
#include "setup/new_disk_form.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/text.h"
#include "forms/application.h"
#include "install_test_support.h"

namespace qz {
namespace {

using test::ScratchDir;
using test::WriteFileText;

// Answers the boxes with `answer`, which may also act on the prompt.
class Boxes {
 public:
  explicit Boxes(std::function<int(const std::string&)> answer) : answer_(std::move(answer)) {
    Application::Get().SetMessageBoxService(
        [this](HWND, const std::string& text, const std::string&, UINT) {
          texts.push_back(text);
          return answer_(text);
        });
  }
  ~Boxes() { Application::Get().SetMessageBoxService(nullptr); }
  Boxes(const Boxes&) = delete;
  Boxes& operator=(const Boxes&) = delete;
  std::vector<std::string> texts;

 private:
  std::function<int(const std::string&)> answer_;
};

void Click(TButton* button) {
  PostMessageA(button->Handle(), BM_CLICK, 0, 0);
}

TEST(NewDiskFormTest, ShowsItsTextsForTheDisk) {
  TNewDiskForm form;
  PrepareDiskPrompt(form, 3, "SETUP.3", "C:\\SRC");
  const std::string w = DiskLocationWord();
  EXPECT_EQ(w, test::WinVer() == "nt351" ? "路径" : "目录");
  EXPECT_EQ(form.caption, "安装程序需要下一张盘");
  EXPECT_EQ(form.SelectDiskLabel->Text(),
            "请插入 3 号盘然后单击\"确认\".\r\n\r\n如果文件在这张盘上可以在 " + w +
                " 找到,而不是在以下的显示,输入正确的路径或单击\".浏览\".");
  EXPECT_EQ(form.PathLabel->Text(), "&P路径:");
  EXPECT_EQ(form.PathLabel->FocusControl(), form.PathEdit);
  EXPECT_EQ(form.PathEdit->Text(), "C:\\SRC");
  EXPECT_EQ(form.BrowseButton->Text(), "&B浏览...");
  EXPECT_EQ(form.OKButton->Text(), "确认");
  EXPECT_EQ(form.CancelButton->Text(), "取消");
  EXPECT_EQ(form.DefaultButton(), form.OKButton);
  EXPECT_EQ(static_cast<Form&>(form).CancelButton(), form.CancelButton);
  RECT client;
  GetClientRect(form.Handle(), &client);
  EXPECT_EQ(client.right, 377);
  EXPECT_EQ(client.bottom, 169);
}

TEST(NewDiskFormTest, OkNeedsTheFileAndTakesTheTrimmedFolder) {
  ScratchDir disk("disk3");
  WriteFileText(disk / "SETUP.3", "x");
  TNewDiskForm form;
  PrepareDiskPrompt(form, 3, "SETUP.3", disk / "nothing");
  // The first OK finds no file: the box, then the user types the folder
  // with blanks around it and clicks OK again.
  Boxes boxes([&](const std::string&) {
    form.PathEdit->SetText("  " + disk.Path() + "  ");
    Click(form.OKButton);
    return IDOK;
  });
  Click(form.OKButton);
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"文件 \"SETUP.3\" 不能在 \"" + disk / "nothing" +
                                                   "\" 找到. 请插入正确的盘或选择其他 " +
                                                   DiskLocationWord() + "."}));
  EXPECT_EQ(DirectoryPartOf(DiskFilePathFor(form.PathEdit->Text(), "SETUP.3")), disk.Path() + "\\");
}

TEST(NewDiskFormTest, CancelAsksWhetherToLeaveSetup) {
  TNewDiskForm form;
  PrepareDiskPrompt(form, 2, "SETUP.2", "C:\\");
  int asked = 0;
  Boxes boxes([&](const std::string&) {
    if (++asked == 1) {
      Click(form.CancelButton);  // stays open after No: cancel once more
      return IDNO;
    }
    return IDYES;
  });
  Click(form.CancelButton);
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_EQ(asked, 2);
}

TEST(NewDiskFormTest, BrowseTakesTheChosenFolder) {
  std::string offered;
  TNewDiskForm form([&](std::string& path, HWND) {
    offered = path;
    path = "D:\\DISK2";
    return true;
  });
  PrepareDiskPrompt(form, 2, "SETUP.2", " C:\\SRC ");
  form.BrowseButton->Click();
  EXPECT_EQ(offered, "C:\\SRC");
  EXPECT_EQ(form.PathEdit->Text(), "D:\\DISK2");
}

}  // namespace
}  // namespace qz
