/*
 * Builds the wizard window and moves the user through its steps. The constructor creates the
 * controls of all pages; FormShow fills in the first choices, and the Back and Next buttons then
 * change activeStep_ and let RefreshStep bring pages, buttons, captions and focus into line with
 * it. At the ready and finished steps the window closes itself and posts WM_NEXTSTAGE. The setup
 * flow then reads the answers through the getters, and after the installation it calls
 * ShowSecondStage on the same object.
 */
#include "setup/wizard_form.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

#include "core/format_text.h"
#include "core/text.h"
#include "core/wizard_checks.h"
#include "engine/setup_state.h"
#include "forms/application.h"
#include "forms/canvas.h"
#include "forms/edge.h"
#include "forms/file_controls.h"
#include "setup/group_list.h"
#include "setup/main_form.h"
#include "setup/wizard_checks.h"
#include "win/windows_version.h"

namespace qz {
namespace {

// The space the files need, computed once per run on first use.
std::string g_requiredMBText;

// Colours of the group controls: disabled, enabled.
constexpr Color kEnabledColors[] = {clBtnFace, clWindow};

// Sets `action` as the handler of `slot` for the scope and puts the old one
// back on every path out of it.
template <typename Fn>
class HandlerDetached {
 public:
  // The slot is set to null explicitly because a moved-from std::function may hold anything. slot_
  // is declared before saved_, so the reference is bound before the move.
  explicit HandlerDetached(Fn& slot) : slot_(slot), saved_(std::move(slot)) { slot_ = nullptr; }
  ~HandlerDetached() { slot_ = std::move(saved_); }
  HandlerDetached(const HandlerDetached&) = delete;
  HandlerDetached& operator=(const HandlerDetached&) = delete;

 private:
  Fn& slot_;
  Fn saved_;
};

const TInfoHeader& Header() {
  return Setup().Info.Header;
}

// Memo texts: the setup's texts as they are (their lines end in CR LF).
void PutText(TMemo* memo, const std::optional<std::string>& text) {
  // Without a text the memo stays as created; its step is then among those the step rules are told
  // to leave out.
  if (text) {
    memo->SetText(*text);
  }
}

}  // namespace

std::string ReplaceWizardTags(const std::string& text) {
  // An empty string marks the text as not yet computed. The first call fixes the figure for the
  // run, so TotalFileBytes has to be final before any wizard text is built.
  if (g_requiredMBText.empty()) {
    g_requiredMBText = RequiredMBText(Setup().TotalFileBytes);
  }
  const TInfoHeader& header = Header();
  return ReplaceWizardTags(
      text, TWizardTagValues{header.ProductName.View(), header.ProductNameWithVersion.View(),
                             g_requiredMBText});
}

TWizardForm::TWizardForm() : TSetupChildForm("TWizardForm") {
  borderStyle = BorderStyle::Dialog;
  color = clBtnFace;
  caption = "WizardForm";
  SetClientSize(409, 289);
  Handle();

  // FormCreate
  wizardPicture_ = LoadResourceBitmap("WIZARDIMAGE");
  CreateControls();
  const TSetupInfo& info = Setup().Info;
  PutText(LicenseMemo, info.LicenseText);
  PutText(InfoBeforeMemo, info.InfoBeforeText);
  PutText(InfoAfterMemo, info.InfoAfterText);

  // Centred on the background window's client area, never off the top left.
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // Without a background window the whole screen serves as the area to centre on.
  if (Form* main = Application::Get().MainForm()) {
    GetClientRect(main->Handle(), &area);
    // Turns the client rectangle into screen coordinates; a RECT is passed as its two corner
    // points, hence the count of 2.
    MapWindowPoints(main->Handle(), nullptr, reinterpret_cast<POINT*>(&area), 2);
  }
  RECT own;
  GetWindowRect(Handle(), &own);
  // For an area from 0 to 1024 and a window 415 wide this is 512 - 207 = 305. In an area 320 wide
  // it would be 160 - 207 = -47, which is raised to 0 so the caption stays reachable.
  left = std::max<int>(0, (area.left + area.right) / 2 - (own.right - own.left) / 2);
  top = std::max<int>(0, (area.top + area.bottom) / 2 - (own.bottom - own.top) / 2);
  SetWindowPos(Handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  // Runs after CreateControls, since it writes to the labels, boxes and buttons made there.
  SetTexts();
}

TWizardForm::~TWizardForm() = default;  // FormDestroy: the picture goes with its handle

void TWizardForm::CreateControls() {
  // Creation order is tab order: the three buttons, then the pages.
  constexpr int kClientWidth = 409;
  // Placed from the right edge: the buttons start at 166, 241 and 326. Back ends exactly where
  // Next begins, and Cancel stands 10 units clear of Next.
  BackButton = new TButton(this, kClientWidth - 243, 257, 75, 23, "");
  NextButton = new TButton(this, kClientWidth - 168, 257, 75, 23, "");
  CancelButton = new TButton(this, kClientWidth - 83, 257, 75, 23, "");
  NextButton->SetDefault(true);
  CancelButton->SetCancel(true);
  SetDefaultButton(NextButton);
  SetCancelButton(CancelButton);
  BackButton->onClick = [this] { BackButtonClick(); };
  NextButton->onClick = [this] { NextButtonClick(); };
  CancelButton->onClick = [this] { CancelButtonClick(); };

  // Two notebooks are nested. Outer page 0 carries the picture and the inner notebook with
  // welcome, directory, group, ready and finished; outer pages 1 to 3 are the licence and the two
  // information texts. RefreshStep selects pages by number, so their order has to agree with
  // StepPages.
  Notebook1 = new TNotebook(this, 0, 0, 409, 257, 4);
  TNotebookPage* outer0 = Notebook1->Page(0);
  PicturePaintBox = new TPaintBox(outer0, 8, 8, 119, 233);
  PicturePaintBox->color = clTeal;
  PicturePaintBox->onPaint = [this](Canvas& canvas) { PicturePaintBoxPaint(canvas); };
  ClickLabel = new TLabel(outer0, 136, 228, 265, 13, "", true);
  Bevel = new TBevel(outer0, 8, 248, 393, 8, BevelShape::TopLine);
  Notebook2 = new TNotebook(outer0, 128, 0, 281, 225, 5);

  TNotebookPage* welcome = Notebook2->Page(0);
  WelcomeBox = new TPaintBox(welcome, 8, 8, 265, 209);
  WelcomeBox->onPaint = [this](Canvas& canvas) { WelcomeBoxPaint(canvas); };

  TNotebookPage* dirPage = Notebook2->Page(1);
  SelectFolderLabel = new TLabel(dirPage, 8, 8, 265, 29, "", true);
  DirEdit = new TEdit(dirPage, 16, 40, 249, 20);
  DirList = new TNewDirectoryListBox(dirPage, 16, 64, 249, 105);
  DirList->SetItemHeight(15);
  DriveList = new TNewDriveComboBox(dirPage, 16, 176, 249, 22);
  DriveList->SetDirList(DirList);
  DiskSpaceLabel = new TLabel(dirPage, 8, 206, 265, 13, "");
  DirList->onChange = [this] { DirListChange(); };

  TNotebookPage* groupPage = Notebook2->Page(2);
  IconsLabel = new TLabel(groupPage, 8, 8, 265, 29, "", true);
  GroupEdit = new TEdit(groupPage, 16, 40, 249, 20);
  GroupEdit->SetMaxLength(63);
  GroupList = new TListBox(groupPage, 16, 64, 249, 129, true);
  GroupList->SetItemHeight(13);
  NoIconsCheck = new TCheckBox(groupPage, 8, 200, 265, 17, "", false);
  GroupEdit->onChange = [this] { GroupEditChange(); };
  GroupList->onClick = [this] { GroupListClick(); };
  NoIconsCheck->onClick = [this] { NoIconsCheckClick(); };

  ReadyLabel = new TLabel(Notebook2->Page(3), 8, 8, 265, 209, "", true);

  TNotebookPage* finished = Notebook2->Page(4);
  FinishedLabel = new TLabel(finished, 8, 8, 265, 52, "", true);
  // Shares its place with YesRadio. All three choices start hidden, and ShowSecondStage reveals
  // either this box or the two radio buttons, or none of them.
  ShowReadmeCheck = new TCheckBox(finished, 8, 64, 257, 17, "", true);
  ShowReadmeCheck->Hide();
  YesRadio = new TRadioButton(finished, 8, 64, 265, 17, "", true);
  YesRadio->Hide();
  NoRadio = new TRadioButton(finished, 8, 88, 265, 17, "", false);
  NoRadio->Hide();

  TNotebookPage* license = Notebook1->Page(1);
  LicenseIcon = new TPaintBox(license, 8, 8, 32, 32);
  LicenseLabel1 = new TLabel(license, 56, 8, 345, 30, "", true);
  LicenseMemo = new TMemo(license, 8, 48, 393, 153);
  LicenseLabel2 = new TLabel(license, 8, 208, 393, 39, "", true);

  TNotebookPage* infoBefore = Notebook1->Page(2);
  ReadmeBeforeIcon = new TPaintBox(infoBefore, 8, 8, 32, 32);
  InfoBeforeLabel = new TLabel(infoBefore, 56, 8, 345, 30, "", true);
  InfoBeforeMemo = new TMemo(infoBefore, 8, 48, 393, 177);
  InfoBeforeClickLabel = new TLabel(infoBefore, 8, 232, 393, 16, "", true);

  TNotebookPage* infoAfter = Notebook1->Page(3);
  ReadmeAfterIcon = new TPaintBox(infoAfter, 8, 8, 32, 32);
  InfoAfterLabel = new TLabel(infoAfter, 56, 8, 345, 30, "", true);
  InfoAfterMemo = new TMemo(infoAfter, 8, 48, 393, 177);
  InfoAfterClickLabel = new TLabel(infoAfter, 8, 232, 393, 16, "", true);

  for (TPaintBox* icon : {LicenseIcon, ReadmeBeforeIcon, ReadmeAfterIcon}) {
    icon->onPaint = [this](Canvas& canvas) { SetupIconPaint(canvas); };
  }
}

// Sets the texts that do not change from step to step; RefreshStep writes the window caption, the
// button texts and the click hint.
void TWizardForm::SetTexts() {
  const TSetupState& s = Setup();
  const TInfoHeader& header = Header();
  const bool win4 = HasWin4Shell();
  LicenseLabel1->SetCaption(
      ReplaceWizardTags("请认真阅读以下授权协议书。使用滚动条或按翻页键以浏览协议书的其余部分."));
  LicenseLabel2->SetCaption(ReplaceWizardTags(
      "你接受上述授权协议书的所有条款吗?如果你选择\"否\"，安装程序将会关闭。要安装 "
      "[name]，你必须接受这份协议书."));
  for (TLabel* label : {InfoBeforeLabel, InfoAfterLabel}) {
    label->SetCaption("请在继续之前阅读以下重要信息.");
  }
  for (TLabel* label : {InfoBeforeClickLabel, InfoAfterClickLabel}) {
    label->SetCaption("当你准备好继续安装,请击\"下一步\".");
  }
  DiskSpaceLabel->SetCaption(ReplaceWizardTags("此软件要求至少 [mb] MB 的磁盘空间."));
  NoIconsCheck->SetText("不要建立任何图标");
  // Only the first sentence goes through the tag replacement; the sentence about folder and icons
  // is appended to the result as it is.
  ReadyLabel->SetCaption(ReplaceWizardTags("安装程序现在准备开始安装 [name] 到你的计算机.") +
                         "\r\n\r\n" +
                         ReadySentence(header.HasOption(hoNoFolderStep), s.IconsToCreate,
                                       header.HasOption(hoNoGroupStep)));
  // The closing text for a run without a restart; ShowSecondStage overwrites it when the restart
  // question is asked.
  FinishedLabel->SetCaption(ReplaceWizardTags("安装程序已经完成把 [name] 安装到你的计算机上.") +
                            (s.IconsToCreate ? " 你可以通过安装了的图标来运行." : "") + "\r\n\r\n" +
                            "单击\"完成\"退出安装.");
  ShowReadmeCheck->SetText("是的,我会喜欢浏览 README 文件");
  YesRadio->SetText("&Y是的, 现在立即重新启动计算机");
  NoRadio->SetText("&N不, 稍侯我会自行重新启动计算机");
  // The %s is filled in before [name] is replaced, so a percent sign in the product name never
  // reaches FormatText.
  SelectFolderLabel->SetCaption(ReplaceWizardTags(
      FormatText("选择你愿意安装程序把 [name] 安装到的%s:", {LocationWord(win4)})));
  IconsLabel->SetCaption(
      FormatText("安装程序会加入程序的图标到以下 %s 组.", {IconPlaceWord(win4)}));
}

void TWizardForm::ShowFirstStage() {
  // Fills the first step while the window is still hidden, so it appears complete.
  FormShow();
  Show();
  // RefreshStep chose this control before the window was visible, when SetActiveControl could only
  // remember it; the focus is given now.
  if (activeControl_ != nullptr) {
    activeControl_->SetFocus();
  }
}

void TWizardForm::ShowSecondStage(TSecondStage offer) {
  // The choices are revealed before RefreshStep runs, because it looks at their visibility to
  // decide where the focus goes.
  if (offer == TSecondStage::RestartQuestion) {
    FinishedLabel->SetCaption(ReplaceWizardTags(
        "要完成 [name] 的安装，安装程序必须重新启动你的计算机.你是否愿意现在立即重新启动呢?"));
    YesRadio->Show();
    NoRadio->Show();
  } else if (offer == TSecondStage::ReadmeOffer) {
    ShowReadmeCheck->Show();
  }
  // A setup with a closing information text starts there, and Next leads on from it; otherwise the
  // finished step comes at once.
  activeStep_ = Setup().Info.InfoAfterText ? wsInfoAfter : wsFinished;
  RefreshStep();
  // Undoes what NextButtonClick set when the first stage ended, so the window can appear again.
  KeepHidden = false;
  Show();
  if (activeControl_ != nullptr) {
    activeControl_->SetFocus();
  }
}

void TWizardForm::FormShow() {
  // The first choices are filled in once only; a second pass would overwrite what the user has
  // entered and add the groups to the list again.
  if (firstShowDone_) {
    return;
  }
  firstShowDone_ = true;
  const TSetupState& s = Setup();
  const TInfoHeader& header = Header();
  const TFirstChoice first = FirstChoiceOf(s);
  DirEdit->SetText(first.dir);
  if (header.HasOption(hoOwnAppFolder)) {
    // Each directory the list shows proposes the setup's folder inside it;
    // a directory it cannot show is passed over.
    for (const std::string& dir : {std::string("\\"), s.SystemDriveDir + "\\"}) {
      try {
        DirList->SetShownDir(dir);
      } catch (const std::exception&) {
      }
    }
    // Moving the list writes a proposal into DirEdit through DirListChange, so the accepted
    // directory is put back into the edit once the list has moved.
    if (first.dirParam == TParamUse::kTaken) {
      // The list shows the /DIR= directory, or else the one above it.
      try {
        // For "C:\GAMES\APP" the list is first sent to "C:\GAMES\" and then to the full path. If
        // the second move raises, the list stays at the parent.
        const std::size_t slash = s.DirParam.rfind('\\');
        DirList->SetShownDir(slash == std::string::npos ? std::string()
                                                        : s.DirParam.substr(0, slash + 1));
        DirList->SetShownDir(s.DirParam);
      } catch (const std::exception&) {
      }
      DirEdit->SetText(first.dir);
    }
  }
  GroupEdit->SetText(first.group);
  // Without the option the box is hidden and stays unchecked, so NoIconsChosen answers false.
  NoIconsCheck->SetVisible(header.HasOption(hoOfferNoIcons));
  activeStep_ = wsWelcome;
  RefreshStep();
  FillGroupList();
}

TWizardSetup TWizardForm::StepSetup() const {
  return WizardSetupOf(Setup());
}

bool TWizardForm::StepIsSkipped() const {
  // The qualifier is needed: inside the class the member of the same name hides the free function.
  return qz::StepIsSkipped(activeStep_, StepSetup());
}

void TWizardForm::SetActiveControl(Control* control) {
  activeControl_ = control;
  // Windows gives no focus to a hidden control, so the choice is kept in activeControl_ and
  // applied by the two stage methods after Show.
  if (Visible() && control != nullptr && control->Showing()) {
    control->SetFocus();
  }
}

void TWizardForm::RefreshStep() {
  const TStepPages pages = StepPages(activeStep_);
  Notebook1->SetPageIndex(pages.outer);
  // -1 stands for a step that has an outer page of its own; the inner notebook then keeps its
  // page.
  if (pages.inner != -1) {
    Notebook2->SetPageIndex(pages.inner);
  }
  const TStepButtons buttons = StepButtons(activeStep_, Setup().Info.InfoAfterText.has_value());
  BackButton->SetVisible(buttons.backVisible);
  CancelButton->SetVisible(buttons.cancelVisible);
  BackButton->SetText(buttons.back);
  NextButton->SetText(buttons.next);
  CancelButton->SetText(buttons.cancel);
  SetCaption(StepCaption(activeStep_));
  ClickLabel->SetCaption(ClickLabelText(activeStep_));

  // The Next button takes the focus at steps with nothing to read, type or choose.
  Control* focus = NextButton;
  switch (activeStep_) {
    case wsLicense:
      focus = LicenseMemo;
      break;
    case wsInfoBefore:
      focus = InfoBeforeMemo;
      break;
    case wsSelectDir:
      focus = DirEdit;
      break;
    case wsSelectGroup:
      // GroupEdit is disabled while the box is checked and could not take the focus. The cast
      // gives both branches the common type Control*.
      focus = NoIconsCheck->Checked() ? static_cast<Control*>(NoIconsCheck) : GroupEdit;
      break;
    case wsInfoAfter:
      focus = InfoAfterMemo;
      break;
    case wsFinished:
      // Tested in the order README box, Yes, No; a hidden choice is passed over even though it may
      // be checked.
      if (ShowReadmeCheck->Visible()) {
        focus = ShowReadmeCheck;
      } else if (YesRadio->Visible() && YesRadio->Checked()) {
        focus = YesRadio;
      } else if (NoRadio->Visible() && NoRadio->Checked()) {
        focus = NoRadio;
      }
      break;
    default:
      break;
  }
  // Comes after the page change, since SetActiveControl gives the focus only to a control that is
  // showing.
  SetActiveControl(focus);
}

void TWizardForm::FillGroupList() {
  // Appends without clearing the list, which suits the single call from FormShow.
  for (const std::string& group : ListProgramGroups()) {
    GroupList->Add(group);
  }
}

void TWizardForm::NextButtonClick() {
  if (activeStep_ == wsSelectDir) {
    // The edit shows the cleaned-up text while a box explains it.
    std::string dir = DirEdit->Text();
    // CheckDirectory hands each cleaned-up version to the edit, so DirText later returns the text
    // that was checked. A false result keeps the wizard on this step.
    if (!CheckDirectory(dir, [this](const std::string& text) { DirEdit->SetText(text); })) {
      return;
    }
  } else if (activeStep_ == wsSelectGroup) {
    std::string group = GroupEdit->Text();
    const auto show = [this](const std::string& text) {
      // A name that is already in the edit is not set again, so an unchanged text causes no change
      // event.
      if (text != GroupEdit->Text()) {
        GroupEdit->SetText(text);
      }
    };
    if (!CheckGroupName(group, NoIconsCheck->Checked(), show)) {
      return;
    }
  }
  if (activeStep_ == wsReady || activeStep_ == wsFinished) {
    // The stage ends: the wizard hides (and stays hidden through a minimise)
    // and tells the flow.
    KeepHidden = true;
    // Lets CloseQuery agree at once, without the question about leaving setup. It is reset on both
    // ways out; left on, it would let a later Cancel close the wizard unasked.
    closingByWizard_ = true;
    try {
      Close();
    } catch (...) {
      closingByWizard_ = false;
      throw;
    }
    closingByWizard_ = false;
    if (Form* main = Application::Get().MainForm()) {
      // Posted and not called directly, so this click is finished before the flow leaves the
      // stage.
      PostMessageA(main->Handle(), WM_NEXTSTAGE, 0, 0);
    }
    return;
  }
  // The step rules receive the current setup and pass over the steps it does not use.
  activeStep_ = StepAfter(activeStep_, StepSetup());
  RefreshStep();
}

void TWizardForm::BackButtonClick() {
  if (activeStep_ == wsWelcome) {
    return;
  }
  activeStep_ = StepBefore(activeStep_, StepSetup());
  RefreshStep();
}

void TWizardForm::CancelButtonClick() {
  // No question is asked here; Close leads to CloseQuery, which passes the request on.
  Close();
}

bool TWizardForm::CloseQuery() {
  if (closingByWizard_) {
    return true;
  }
  // Leaving setup is the background window's question.
  Form* main = Application::Get().MainForm();
  if (main == nullptr) {
    return true;
  }
  // While the background window closes, a query that comes back to the wizard is answered with
  // true instead of starting a second round.
  closingByWizard_ = true;
  bool closed = false;
  try {
    closed = main->Close();
  } catch (...) {
    closingByWizard_ = false;
    throw;
  }
  closingByWizard_ = false;
  // The wizard closes only if the background window did; a user who declines to leave setup keeps
  // both.
  return closed;
}

void TWizardForm::DirListChange() {
  // With the list at "C:\GAMES" and a folder name of "APP", the edit shows "C:\GAMES\APP"; at a
  // root such as "C:\" no second backslash is added.
  DirEdit->SetText(EnsureTrailingBackslash(DirList->ShownDir()) + Header().TargetFolderName.Str());
}

void TWizardForm::GroupEditChange() {
  // Selects the entry that matches the typed name, or clears the selection when there is none.
  const int index = GroupList->IndexOf(GroupEdit->Text());
  if (index != GroupList->ItemIndex()) {
    // With its handler detached, selecting an entry cannot run GroupListClick and write back into
    // the edit the user is typing in.
    HandlerDetached<std::function<void()>> detached(GroupList->onClick);
    GroupList->SetItemIndex(index);
  }
}

void TWizardForm::GroupListClick() {
  const int index = GroupList->ItemIndex();
  // A negative index means that nothing is selected; the typed name is then left alone.
  if (index >= 0) {
    // The counterpart of the guard in GroupEditChange: the new text must not set off another
    // search of the list.
    HandlerDetached<std::function<void()>> detached(GroupEdit->onChange);
    GroupEdit->SetText(GroupList->Item(index));
  }
}

void TWizardForm::NoIconsCheckClick() {
  const bool enabled = !NoIconsCheck->Checked();
  GroupEdit->SetEnabled(enabled);
  GroupList->SetEnabled(enabled);
  GroupEdit->SetColor(kEnabledColors[enabled ? 1 : 0]);
  GroupList->SetColor(kEnabledColors[enabled ? 1 : 0]);
  if (!enabled) {
    // Only the selection is dropped; the name stays in GroupEdit and can be used again once the
    // box is cleared.
    GroupList->SetItemIndex(-1);
  }
}

void TWizardForm::PicturePaintBoxPaint(Canvas& canvas) {
  RECT r{0, 0, PicturePaintBox->Width(), PicturePaintBox->Height()};
  DrawEdgeByStyle(canvas, r, esSunkenOuter);
  // Leaves the one-pixel edge just drawn: a box of 119 by 233 is filled from 1 to 118 and from 1
  // to 232.
  InflateRect(&r, -1, -1);
  canvas.SetBrushColor(clTeal);
  canvas.FillRect(r);
  const SIZE size = BitmapSize(wizardPicture_.Get());
  // Centres the picture on the filled area: with edges 1 and 118 the middle is 59, so a picture
  // 100 wide starts at 9.
  canvas.Draw((r.left + r.right) / 2 - size.cx / 2, (r.top + r.bottom) / 2 - size.cy / 2,
              wizardPicture_.Get());
}

void TWizardForm::WelcomeBoxPaint(Canvas& canvas) {
  const std::string text = ReplaceWizardTags(
      "欢迎使用 [name] 安装程序. 本程序会安装 [name/ver] 到你的计算机上.\r\n\r\n"
      "强烈地建议你在继续前关闭所有你正在运行的其他程序.这将有助于避免安装过程中出现冲突.\r\n\r\n"
      "单击\"下一步\"继续, 或者\"取消\"退出安装.");
  RECT r{0, 0, WelcomeBox->Width(), WelcomeBox->Height()};
  canvas.SetFont(FontSpec{});
  canvas.SetTransparentText(true);
  canvas.SetTextColor(clWindowText);
  // DT_NOPREFIX draws an ampersand in the product name as it is instead of underlining the next
  // letter.
  DrawTextA(canvas.Handle(), text.c_str(), static_cast<int>(text.size()), &r,
            DT_WORDBREAK | DT_NOPREFIX);
}

void TWizardForm::SetupIconPaint(Canvas& canvas) {
  HICON icon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
  if (icon == nullptr) {
    // Falls back to the system's application icon when the program has none of that name.
    // LoadIconA returns shared icons, so none is destroyed after drawing.
    icon = LoadIconA(nullptr, IDI_APPLICATION);
  }
  DrawIcon(canvas.Handle(), 0, 0, icon);
}

std::string TWizardForm::DirText() const {
  return DirEdit->Text();
}

std::string TWizardForm::GroupText() const {
  return GroupEdit->Text();
}

bool TWizardForm::NoIconsChosen() const {
  return NoIconsCheck->Checked();
}

bool TWizardForm::RestartChosen() const {
  // The Yes button is created checked, so the answer means something only if the restart question
  // was shown.
  return YesRadio->Checked();
}

bool TWizardForm::ReadmeChosen() const {
  // Also checked from the start, even while hidden; the flow asks only when there is a README to
  // open.
  return ShowReadmeCheck->Checked();
}

}  // namespace qz
