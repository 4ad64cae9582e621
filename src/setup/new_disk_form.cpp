/*
 * Asks for the folder of a disk file and lets the prompt close with OK only if the file is there.
 * AskForDisk fills the form through PrepareDiskPrompt, shows it modally and, after OK, derives the
 * folder from the path field again. CloseQuery and AskForDisk both build the path with
 * DiskFilePathFor, so the folder returned is worked out just as the tested one was.
 */
#include "setup/new_disk_form.h"

#include <utility>

#include "core/format_text.h"
#include "core/text.h"
#include "forms/canvas.h"
#include "forms/display_message.h"
#include "win/path_attributes.h"
#include "win/windows_version.h"

namespace qz {
namespace {

// Blanks and control characters trimmed from both ends.
std::string Trimmed(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  // The cast matters for Chinese text: bytes from 0x80 up would be negative as signed char and be
  // cut off as blanks. A text of blanks only gives an empty string.
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') {
    ++begin;
  }
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') {
    --end;
  }
  return text.substr(begin, end - begin);
}

// Memory device context with a bitmap selected, both released at the end.
class MemoryDC {
 public:
  MemoryDC(HDC like, HBITMAP bitmap)
      : dc_(CreateCompatibleDC(like)), old_(SelectObject(dc_, bitmap)) {}
  ~MemoryDC() {
    // The bitmap belongs to the caller and GDI does not delete one that is still selected, so the
    // old object goes back in first.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  HDC Get() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

}  // namespace

std::string DiskLocationWord() {
  return HasWin4Shell() ? "目录" : "路径";
}

std::string DiskFilePathFor(const std::string& typed, const std::string& fileName) {
  // With "D:\DISK2" typed and SETUP.2 wanted, this gives "D:\DISK2\SETUP.2".
  return FullPathOf(EnsureTrailingBackslash(Trimmed(typed)) + fileName);
}

TNewDiskForm::TNewDiskForm(TChooseFolderFn chooseFolder)
    : Form("TNewDiskForm"), chooseFolder_(std::move(chooseFolder)) {
  borderStyle = BorderStyle::Dialog;
  color = clBtnFace;
  font.color = clBlack;
  caption = "安装程序需要下一张盘";
  SetClientSize(377, 169);

  DiskPaintBox = new TPaintBox(this, 8, 8, 48, 48);
  DiskPaintBox->onPaint = [this](Canvas& canvas) { DiskPaintBoxPaint(canvas); };
  SelectDiskLabel = new TLabel(this, 72, 8, 297, 72, "", true);
  PathLabel = new TLabel(this, 8, 80, 41, 13, "&P路径:");
  FontSpec small;
  small.name = "MS Sans Serif";
  small.height = -11;
  small.color = clBlack;
  PathLabel->SetFont(small);
  PathLabel->SetAutoSize(true);
  PathEdit = new TEdit(this, 8, 96, 281, 20);
  PathLabel->SetFocusControl(PathEdit);
  BrowseButton = new TButton(this, 296, 95, 73, 23, "&B浏览...");
  BrowseButton->onClick = [this] { BrowseButtonClick(); };
  OKButton = new TButton(this, 216, 137, 73, 23, "确认");
  // CloseQuery reads this result to tell OK from giving up.
  OKButton->modalResult = mrOk;
  OKButton->SetDefault(true);
  CancelButton = new TButton(this, 296, 137, 73, 23, "取消");
  CancelButton->modalResult = mrCancel;
  CancelButton->SetCancel(true);
  CenterOnScreen();
  DiskBitmap = LoadResourceBitmap("DISKIMAGE");
}

bool TNewDiskForm::CloseQuery() {
  if (ModalResult() == mrOk) {
    const std::string path = DiskFilePathFor(PathEdit->Text(), DiskFileName);
    if (FilePresent(path)) {
      return true;
    }
    // The box names the folder of the resolved path, not the raw text of the field.
    DisplayMessageFmt(
        "文件 \"%s\" 不能在 \"%s\" 找到. 请插入正确的盘或选择其他 %s.",
        {DiskFileName, StripTrailingBackslashKeepRoot(DirectoryPartOf(path)), DiskLocationWord()},
        "", mkError, MB_OK);
    return false;
  }
  // Any result other than mrOk, not just Cancel, counts as a wish to leave setup.
  return ConfirmExitSetup();
}

void TNewDiskForm::DiskPaintBoxPaint(Canvas& canvas) {
  if (!DiskBitmap) {
    return;
  }
  // Pure blue shows the background: a mask of the blue pixels, then the
  // picture put over the already filled background through it.
  HDC dest = canvas.Handle();
  const int w = DiskPaintBox->Width();
  const int h = DiskPaintBox->Height();
  MemoryDC picture(dest, DiskBitmap.Get());
  // Declared before the context that selects it, so it is destroyed after that context has let it
  // go.
  BitmapHandle maskBitmap(CreateBitmap(w, h, 1, 1, nullptr));
  MemoryDC mask(dest, maskBitmap.Get());
  // When a colour bitmap is copied to a monochrome one, pixels equal to the source's background
  // colour become 1 and all others 0; blue therefore becomes 1.
  SetBkColor(picture.Get(), RGB(0, 0, 255));
  BitBlt(mask.Get(), 0, 0, w, h, picture.Get(), 0, 0, SRCCOPY);
  // Going from monochrome to colour, 1 bits take the background colour and 0 bits the text colour.
  // White and black make the mask all ones or all zeros for the AND.
  const COLORREF oldBk = SetBkColor(dest, RGB(255, 255, 255));
  const COLORREF oldText = SetTextColor(dest, RGB(0, 0, 0));
  // Where the mask is white, the two XORs cancel out: background C0C0C0 with blue 0000FF gives
  // C0C03F, then C0C0C0 again. Where it is black, the AND clears the pixel and the last XOR leaves
  // the picture's own colour.
  BitBlt(dest, 0, 0, w, h, picture.Get(), 0, 0, SRCINVERT);
  BitBlt(dest, 0, 0, w, h, mask.Get(), 0, 0, SRCAND);
  BitBlt(dest, 0, 0, w, h, picture.Get(), 0, 0, SRCINVERT);
  SetBkColor(dest, oldBk);
  SetTextColor(dest, oldText);
}

void TNewDiskForm::BrowseButtonClick() {
  std::string path = Trimmed(PathEdit->Text());
  // The field changes only when the dialog reports a choice; without a chooser the button does
  // nothing.
  if (chooseFolder_ && chooseFolder_(path, Handle())) {
    PathEdit->SetText(path);
  }
}

void PrepareDiskPrompt(TNewDiskForm& form, int disk, const std::string& fileName,
                       const std::string& dir) {
  // Must be set before the form is shown, since CloseQuery looks for this file.
  form.DiskFileName = fileName;
  form.SelectDiskLabel->SetCaption(
      FormatText("请插入 %d 号盘然后单击\"确认\".\r\n\r\n如果文件在这张盘上可以在 %s "
                 "找到,而不是在以下的显示,输入正确的路径或单击\".浏览\".",
                 {disk, DiskLocationWord()}));
  form.PathEdit->SetText(dir);
}

bool AskForDisk(int disk, const std::string& fileName, std::string& dir,
                const TChooseFolderFn& chooseFolder) {
  TNewDiskForm form(chooseFolder);
  PrepareDiskPrompt(form, disk, fileName, dir);
  if (form.ShowModal() != mrOk) {
    // dir still holds the proposed folder here.
    return false;
  }
  dir = DirectoryPartOf(DiskFilePathFor(form.PathEdit->Text(), fileName));
  return true;
}

}  // namespace qz
