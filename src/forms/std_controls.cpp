/*
 * Wraps the standard Windows control classes and a few self-painted windows. Item lists,
 * selections and check marks live in the window and are read back by messages, while label, bevel
 * and image settings live in members that Paint reads. Notifications arrive at Command, which runs
 * the matching callback and returns true when it has handled the code. Owner-drawn lists and combo
 * boxes pass from DrawItem through the virtual DrawListItem to one shared text drawer. Notebook
 * pages have no window, so they get position and visibility from their notebook.
 */
#include "forms/std_controls.h"

#include <algorithm>
#include <cctype>

#include "forms/form.h"
#include "win/lead_bytes.h"
#include "win/windows_version.h"

namespace qz {
namespace {

// The sunken edge of edits and lists: the client edge of Windows 4, a plain
// border before (Windows NT 3.51 draws no client edges).
DWORD FieldExStyle() {
  return HasWin4Shell() ? WS_EX_CLIENTEDGE : 0;
}
// Tests the same condition as FieldExStyle with the results swapped, so a field has exactly one of
// the two edges.
DWORD FieldBorderStyle() {
  return HasWin4Shell() ? 0 : WS_BORDER;
}

// Draws an item of an owner-drawn list: its text, highlighted when
// selected, and the focus rectangle.
void DrawTextItem(Canvas& canvas, const std::string& text, const RECT& rect, UINT state,
                  int textLeft) {
  const bool selected = (state & ODS_SELECTED) != 0;
  canvas.SetBrushColor(selected ? clHighlight : clWindow);
  // The fill covers the whole item, margin included, and must come first because the text is drawn
  // without a background.
  canvas.FillRect(rect);
  canvas.SetTextColor(selected ? clHighlightText : clWindowText);
  canvas.SetTransparentText(true);
  RECT r = rect;
  r.left += textLeft;
  DrawTextA(canvas.Handle(), text.c_str(), static_cast<int>(text.size()), &r,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// Serves list and combo boxes alike: the caller passes the matching pair of messages, which take
// the same arguments. A bad index makes the length negative and gives an empty string.
std::string ListText(HWND hwnd, UINT lenMsg, UINT textMsg, int index) {
  const LRESULT length = SendMessageA(hwnd, lenMsg, static_cast<WPARAM>(index), 0);
  if (length < 0) {
    return std::string();
  }
  // One byte more for the terminating null that the control writes: a 3-character item needs 4
  // bytes, and the resize below cuts the text back to 3.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const LRESULT got =
      SendMessageA(hwnd, textMsg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

}  // namespace

// --- TLabel ---

TLabel::TLabel(Container* parent, int left, int top, int width, int height)
    : Control(parent, left, top, width, height) {}

// Creates the window at once, unlike the protected constructor, which leaves that to the derived
// class.
TLabel::TLabel(Container* parent, int left, int top, int width, int height, CText caption,
               bool wordWrap)
    : Control(parent, left, top, width, height), wordWrap_(wordWrap) {
  CreateHandle(OwnClass("TLabel"), WS_VISIBLE, 0, caption);
}

// Turning it off keeps the current size, since AdjustSize then returns at once.
void TLabel::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  AdjustSize();
}

void TLabel::SetWordWrap(bool wordWrap) {
  wordWrap_ = wordWrap;
  AdjustSize();
  // With automatic sizing off AdjustSize does nothing, so the repaint has to be asked for here.
  Invalidate();
}

void TLabel::SetShowAccelChar(bool show) {
  showAccelChar_ = show;
  AdjustSize();
  Invalidate();
}

// Alignment moves the text within the bounds but doesn't change its measured size, so no
// AdjustSize is needed.
void TLabel::SetAlignment(Alignment alignment) {
  alignment_ = alignment;
  Invalidate();
}

void TLabel::SetCaption(CText caption) {
  SetText(caption);
  AdjustSize();
}

// The text and the size must be settled before PaintNow draws them.
void TLabel::ShowCaptionNow(CText caption) {
  SetTextOnly(caption);
  AdjustSize();
  PaintNow();
}

// Finds the first single `&` and returns the character after it. In "A && &b" the pair is skipped
// as a literal ampersand, and the later `&` gives 'B'.
char TLabel::AccelChar() const {
  if (!showAccelChar_) {
    return 0;
  }
  const std::string text = Text();
  const TLeadBytes& lead = SystemLeadBytes();
  // Stopping one byte early keeps text[i + 1] in range and ignores a `&` at the very end.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The second byte belongs to this character and must not be tested as a lead byte itself.
    if (lead.IsLead(c)) {
      ++i;  // a double-byte character
    } else if (c == '&') {
      if (text[i + 1] != '&') {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
      }
      ++i;
    }
  }
  return 0;
}

// Measures with the same wrapping and prefix flags as PaintText; if the two differed, the label
// would be sized for another layout than the one drawn.
void TLabel::AdjustSize() {
  if (!autoSize_ || Handle() == nullptr) {
    return;
  }
  HDC dc = GetDC(Handle());
  // DT_CALCRECT changes only this rectangle: wrapped text grows downwards from the label's width,
  // unwrapped text gets a wide limit that shrinks to its longest line.
  RECT r{0, 0, wordWrap_ ? Width() : 0x7FFF, 0};
  {
    // The inner scope puts the old font back before the DC is released.
    ScopedSelect font(dc, CurrentFont());
    // A space stands in for an empty caption, so the label keeps the height of one line.
    const std::string text = Text().empty() ? std::string(" ") : Text();
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_EXPANDTABS | (wordWrap_ ? DT_WORDBREAK : 0) |
                  (showAccelChar_ ? 0 : DT_NOPREFIX));
  }
  ReleaseDC(Handle(), dc);
  // A wrapped label keeps its own width, as r.right may have shrunk to the longest line and later
  // captions would wrap ever narrower.
  SetBounds(Left(), Top(), wordWrap_ ? Width() : r.right, r.bottom);
}

// Separate from PaintText so that a derived label can draw another text in the same way, as
// TNewPathLabel does.
void TLabel::Paint(Canvas& canvas) {
  PaintText(canvas, Text());
}

void TLabel::PaintText(Canvas& canvas, const std::string& text) {
  RECT r;
  GetClientRect(Handle(), &r);
  // Must agree with PaintsWholeArea, which promises a filled background under the same condition.
  if (!transparent_) {
    canvas.SetBrushColor(BackColor());
    canvas.FillRect(r);
  }
  canvas.SetTransparentText(true);
  UINT flags = DT_EXPANDTABS | (wordWrap_ ? DT_WORDBREAK : 0) | (showAccelChar_ ? 0 : DT_NOPREFIX);
  flags |= alignment_ == Alignment::Right    ? DT_RIGHT
           : alignment_ == Alignment::Center ? DT_CENTER
                                             : DT_LEFT;
  if (!Enabled()) {
    // Engraved: once in the highlight colour one pixel lower right, then in
    // the shadow colour.
    RECT shifted = r;
    OffsetRect(&shifted, 1, 1);
    canvas.SetTextColor(clBtnHighlight);
    // Drawn first, so that the shadow-coloured text covers it where they overlap and only the
    // lower right rim stays light.
    DrawTextA(canvas.Handle(), text.c_str(), static_cast<int>(text.size()), &shifted, flags);
    canvas.SetTextColor(clBtnShadow);
  } else {
    canvas.SetTextColor(Font().color);
  }
  DrawTextA(canvas.Handle(), text.c_str(), static_cast<int>(text.size()), &r, flags);
}

// --- TEdit ---

TEdit::TEdit(Container* parent, int left, int top, int width, int height, CText text)
    : Control(parent, left, top, width, height) {
  SetColor(clWindow);
  // WS_GROUP also ends a group of radio buttons created just before this control.
  CreateHandle("EDIT", WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL | FieldBorderStyle(),
               FieldExStyle(), text);
}

// Limits typing only; a longer text set by the program isn't cut.
void TEdit::SetMaxLength(int length) {
  SendMessageA(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(length), 0);
}

void TEdit::SelectAll() {
  SendMessageA(Handle(), EM_SETSEL, 0, -1);
}

bool TEdit::Command(WORD code) {
  // Windows sends EN_CHANGE for a text set with WM_SETTEXT too, not just for typing.
  if (code == EN_CHANGE && onChange) {
    onChange();
    return true;
  }
  return false;
}

// --- TMemo ---

TMemo::TMemo(Container* parent, int left, int top, int width, int height)
    : Control(parent, left, top, width, height) {
  SetColor(clWindow);
  CreateHandle("EDIT",
               WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
                   ES_AUTOVSCROLL | FieldBorderStyle(),
               FieldExStyle(), std::string());
  // Texts longer than the typing limit are shown whole.
  SendMessageA(Handle(), EM_LIMITTEXT, 0, 0);
  Subclass();
}

LRESULT TMemo::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Just these two bits are cleared from the default answer, so the arrow keys still reach the
  // memo if the control asks for them.
  if (msg == WM_GETDLGCODE) {
    // A multi-line edit wants every key; this one leaves Enter to the
    // default button and Tab and Esc to the dialog.
    return DefaultHandler(msg, wParam, lParam) &
           ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB);
  }
  return Control::WndProc(msg, wParam, lParam);
}

// --- TListBox ---

TListBox::TListBox(Container* parent, int left, int top, int width, int height, bool sorted,
                   bool ownerDraw)
    : Control(parent, left, top, width, height) {
  SetColor(clWindow);
  // Without LBS_NOTIFY the list would not report selection changes and double clicks to Command.
  // LBS_NOINTEGRALHEIGHT keeps the given height instead of rounding it to whole items.
  DWORD style = WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_VSCROLL | LBS_NOTIFY |
                LBS_NOINTEGRALHEIGHT | FieldBorderStyle();
  if (sorted) {
    style |= LBS_SORT;
  }
  if (ownerDraw) {
    // LBS_HASSTRINGS makes an owner-drawn list store its texts; Item and IndexOf depend on it.
    style |= LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
  }
  CreateHandle("LISTBOX", style, FieldExStyle(), std::string());
}

// Windows asks for the height of fixed-height items once, at creation, so a later change must be
// sent as well as stored.
void TListBox::SetItemHeight(int height) {
  itemHeight_ = height;
  SendMessageA(Handle(), LB_SETITEMHEIGHT, 0, MAKELPARAM(height, 0));
  Invalidate();
}

// Returns the index the text landed on, which in a sorted list need not be the last, or a negative
// value on failure.
int TListBox::Add(CText text) {
  return static_cast<int>(
      SendMessageA(Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

void TListBox::Clear() {
  SendMessageA(Handle(), LB_RESETCONTENT, 0, 0);
}

int TListBox::Count() const {
  return static_cast<int>(SendMessageA(Handle(), LB_GETCOUNT, 0, 0));
}

std::string TListBox::Item(int index) const {
  return ListText(Handle(), LB_GETTEXTLEN, LB_GETTEXT, index);
}

// -1 when nothing is selected.
int TListBox::ItemIndex() const {
  return static_cast<int>(SendMessageA(Handle(), LB_GETCURSEL, 0, 0));
}

// Windows sends no LBN_SELCHANGE for this message, so onClick isn't called. An index of -1 clears
// the selection.
void TListBox::SetItemIndex(int index) {
  SendMessageA(Handle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Reads the items one by one, so the cost grows with the list; of several equal texts the first is
// returned.
int TListBox::IndexOf(const std::string& text) const {
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    if (lstrcmpiA(Item(i).c_str(), text.c_str()) == 0) {
      return i;
    }
  }
  return -1;
}

bool TListBox::Command(WORD code) {
  if (code == LBN_SELCHANGE && onClick) {
    onClick();
    return true;
  }
  if (code == LBN_DBLCLK && onDblClick) {
    onDblClick();
    return true;
  }
  return false;
}

void TListBox::MeasureItem(MEASUREITEMSTRUCT& item) {
  item.itemHeight = static_cast<UINT>(itemHeight_);
}

void TListBox::DrawItem(const DRAWITEMSTRUCT& item) {
  Canvas canvas(item.hDC);
  SelectObject(item.hDC, CurrentFont());
  // An itemID of all one bits means no item; the cast turns it into -1, which DrawListItem draws
  // as an empty text.
  DrawListItem(canvas, static_cast<int>(item.itemID), item.rcItem, item.itemState);
  // The focus rectangle comes last, or the item's fill would cover it.
  if ((item.itemState & ODS_FOCUS) != 0) {
    DrawFocusRect(item.hDC, &item.rcItem);
  }
}

void TListBox::DrawListItem(Canvas& canvas, int index, const RECT& rect, UINT state) {
  DrawTextItem(canvas, index >= 0 ? Item(index) : std::string(), rect, state, 2);
}

// --- TComboBox ---

TComboBox::TComboBox(Container* parent, int left, int top, int width, int height, bool sorted,
                     bool ownerDraw)
    : Control(parent, left, top, width, height) {
  SetColor(clWindow);
  DWORD style = WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST;
  if (sorted) {
    style |= CBS_SORT;
  }
  if (ownerDraw) {
    style |= CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
    // Set before the window is created, because Windows may ask MeasureItem for it during
    // creation.
    itemHeight_ = height - 6;  // the closed box: the item and its frame
  }
  CreateHandle("COMBOBOX", style, 0, std::string());
  if (ownerDraw) {
    // Index -1 is the closed box's own field, index 0 the items of the list.
    SendMessageA(Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), itemHeight_);
    SendMessageA(Handle(), CB_SETITEMHEIGHT, 0, itemHeight_);
  }
  // The window's height includes the dropped-down list: eight items.
  const POINT origin = parent->Origin();
  // With height 21 an owner-drawn box has 15-pixel items and gets 21 + 8 * 15 + 2 = 143. Origin is
  // added because a notebook page has no window and its controls are placed in the window behind
  // it.
  MoveWindow(Handle(), origin.x + left, origin.y + top, width, height + 8 * itemHeight_ + 2, FALSE);
}

int TComboBox::Add(CText text) {
  return static_cast<int>(
      SendMessageA(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

void TComboBox::Clear() {
  SendMessageA(Handle(), CB_RESETCONTENT, 0, 0);
}

int TComboBox::Count() const {
  return static_cast<int>(SendMessageA(Handle(), CB_GETCOUNT, 0, 0));
}

std::string TComboBox::Item(int index) const {
  return ListText(Handle(), CB_GETLBTEXTLEN, CB_GETLBTEXT, index);
}

// -1 when nothing is chosen.
int TComboBox::ItemIndex() const {
  return static_cast<int>(SendMessageA(Handle(), CB_GETCURSEL, 0, 0));
}

// Like the list box, this sends no selection notification, so onChange runs only for the user's
// choice.
void TComboBox::SetItemIndex(int index) {
  SendMessageA(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool TComboBox::Command(WORD code) {
  if (code == CBN_SELCHANGE && onChange) {
    onChange();
    return true;
  }
  return false;
}

void TComboBox::MeasureItem(MEASUREITEMSTRUCT& item) {
  item.itemHeight = static_cast<UINT>(itemHeight_);
}

void TComboBox::DrawItem(const DRAWITEMSTRUCT& item) {
  Canvas canvas(item.hDC);
  SelectObject(item.hDC, CurrentFont());
  // The index is -1 while the closed box has no choice to show.
  DrawListItem(canvas, static_cast<int>(item.itemID), item.rcItem, item.itemState);
  if ((item.itemState & ODS_FOCUS) != 0) {
    DrawFocusRect(item.hDC, &item.rcItem);
  }
}

void TComboBox::DrawListItem(Canvas& canvas, int index, const RECT& rect, UINT state) {
  DrawTextItem(canvas, index >= 0 ? Item(index) : std::string(), rect, state, 2);
}

// --- TCheckBox, TRadioButton ---

TCheckBox::TCheckBox(Container* parent, int left, int top, int width, int height, CText caption,
                     bool checked)
    : Control(parent, left, top, width, height) {
  CreateHandle("BUTTON", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 0, caption);
  SetChecked(checked);
}

bool TCheckBox::Checked() const {
  return SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TCheckBox::SetChecked(bool checked) {
  SendMessageA(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TCheckBox::Command(WORD code) {
  // The automatic check box has already toggled when this arrives, so Checked() gives the new
  // state in onClick.
  if (code == BN_CLICKED && onClick) {
    onClick();
    return true;
  }
  return false;
}

namespace {

// A radio button starts a group unless the control created just before it
// in the same container is a radio button.
DWORD RadioGroupStyle(Container* parent) {
  const auto& controls = parent->Controls();
  if (controls.size() >= 2 && controls[controls.size() - 2]->AsRadioButton() != nullptr) {
    return 0;
  }
  return WS_GROUP;
}

}  // namespace

TRadioButton::TRadioButton(Container* parent, int left, int top, int width, int height,
                           CText caption, bool checked)
    : Control(parent, left, top, width, height) {
  CreateHandle("BUTTON", WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON | RadioGroupStyle(parent), 0,
               caption);
  SetChecked(checked);
}

bool TRadioButton::Checked() const {
  return SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// BM_SETCHECK changes one button only, so the neighbours are cleared by hand, outwards in both
// directions up to the first control that isn't a radio button. With A, B, a label and C, checking
// B clears A and leaves C alone.
void TRadioButton::SetChecked(bool checked) {
  SendMessageA(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  if (!checked) {
    return;
  }
  // The others of the group are cleared, as a click does.
  const auto& controls = Parent()->Controls();
  auto self = std::find_if(controls.begin(), controls.end(),
                           [this](const std::unique_ptr<Control>& c) { return c.get() == this; });
  if (self == controls.end()) {
    return;
  }
  for (auto it = self + 1; it != controls.end(); ++it) {
    auto* radio = (*it)->AsRadioButton();
    if (radio == nullptr) {
      break;
    }
    SendMessageA(radio->Handle(), BM_SETCHECK, BST_UNCHECKED, 0);
  }
  // Steps back before looking, which skips this button itself and stops safely at the first
  // control.
  for (auto it = self; it != controls.begin();) {
    --it;
    auto* radio = (*it)->AsRadioButton();
    if (radio == nullptr) {
      break;
    }
    SendMessageA(radio->Handle(), BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

bool TRadioButton::Command(WORD code) {
  if (code == BN_CLICKED && onClick) {
    onClick();
    return true;
  }
  return false;
}

// --- TButton ---

TButton::TButton(Container* parent, int left, int top, int width, int height, CText caption)
    : Control(parent, left, top, width, height) {
  CreateHandle("BUTTON", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0, caption);
}

void TButton::SetDefault(bool isDefault) {
  OwnerForm()->SetDefaultButton(isDefault ? this : nullptr);
  // The form is told which button Enter clicks; the style only gives the button its default look,
  // redrawn at once.
  SendMessageA(Handle(), BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::SetCancel(bool isCancel) {
  OwnerForm()->SetCancelButton(isCancel ? this : nullptr);
}

// modalResult is read after onClick, so the handler may still change it, for example to 0 to keep
// the form open. The button must therefore outlive its handler.
void TButton::Click() {
  if (onClick) {
    onClick();
  }
  if (modalResult != 0) {
    OwnerForm()->SetModalResult(modalResult);
  }
}

bool TButton::Command(WORD code) {
  // Handled even without an onClick, since the button may still have a modal result to set.
  if (code == BN_CLICKED) {
    Click();
    return true;
  }
  return false;
}

// --- TNotebook ---

Form* TNotebookPage::OwnerForm() {
  return notebook_->OwnerForm();
}

// Adds up the offsets through nested notebooks: a parent origin of (10, 20) and a notebook at (5,
// 30) give (15, 50).
POINT TNotebookPage::Origin() const {
  POINT origin = notebook_->Parent()->Origin();
  origin.x += notebook_->Left();
  origin.y += notebook_->Top();
  return origin;
}

// Asking the notebook as well hides the contents of a nested notebook along with the outer page.
bool TNotebookPage::ContentsShowing() const {
  return notebook_->PageIndex() == index_ && notebook_->Showing();
}

Color TNotebookPage::BackgroundColor() const {
  return notebook_->BackColor();
}

void TNotebookPage::UpdateShowing() {
  for (const auto& control : Controls()) {
    control->UpdateShowing();
  }
}

TNotebook::TNotebook(Container* parent, int left, int top, int width, int height, int pageCount)
    : Control(parent, left, top, width, height) {
  for (int i = 0; i < pageCount; ++i) {
    // A page's index must equal its position in pages_, as ContentsShowing compares it with
    // PageIndex.
    pages_.push_back(std::make_unique<TNotebookPage>(this, i));
  }
}

TNotebook::~TNotebook() {
  // The pages' controls go before the notebook.
  while (!pages_.empty()) {
    // Done in the destructor's body, while the notebook that the pages point to is still whole.
    pages_.pop_back();
  }
}

void TNotebook::SetPageIndex(int index) {
  // With no pages every index is refused here, so pages_ is never indexed when empty.
  if (index < 0 || index >= PageCount() || index == pageIndex_) {
    return;
  }
  const int old = pageIndex_;
  // Must change before the updates below, because ContentsShowing reads it to decide which page is
  // visible.
  pageIndex_ = index;
  // Hide the old page before showing the new one, so the focus never
  // rests on a hidden control.
  pages_[static_cast<std::size_t>(old)]->UpdateShowing();
  pages_[static_cast<std::size_t>(index)]->UpdateShowing();
}

// The hidden pages are asked too; their controls find ContentsShowing false.
void TNotebook::UpdateShowing() {
  for (auto& page : pages_) {
    page->UpdateShowing();
  }
}

// --- TPaintBox, TBevel, TImage ---

TPaintBox::TPaintBox(Container* parent, int left, int top, int width, int height)
    : Control(parent, left, top, width, height) {
  CreateHandle(OwnClass("TPaintBox"), WS_VISIBLE, 0, std::string());
}

void TPaintBox::Paint(Canvas& canvas) {
  RECT r;
  GetClientRect(Handle(), &r);
  canvas.SetBrushColor(Parent()->BackgroundColor());
  canvas.FillRect(r);
  if (onPaint) {
    // Set after the fill, which used the same brush for the parent's colour.
    canvas.SetBrushColor(color);
    onPaint(canvas);
  }
}

TBevel::TBevel(Container* parent, int left, int top, int width, int height, BevelShape shape,
               BevelStyle style)
    : Control(parent, left, top, width, height), shape_(shape), style_(style) {
  // A disabled window takes no mouse input, so clicks on the bevel go to its parent.
  CreateHandle(OwnClass("TBevel"), WS_VISIBLE | WS_DISABLED, 0, std::string());
}

void TBevel::Paint(Canvas& canvas) {
  RECT r;
  GetClientRect(Handle(), &r);
  canvas.SetBrushColor(BackColor());
  canvas.FillRect(r);
  const Color shadow = clBtnShadow;
  const Color light = clBtnHighlight;
  // A lowered bevel is dark at the top left and light at the bottom right; a raised one is the
  // reverse.
  const Color first = style_ == BevelStyle::Lowered ? shadow : light;
  const Color second = style_ == BevelStyle::Lowered ? light : shadow;
  auto line = [&canvas](Color color, int x, int y, int w, int h) {
    canvas.SetBrushColor(color);
    canvas.FillRect(RECT{x, y, x + w, y + h});
  };
  const int w = r.right;
  const int h = r.bottom;
  switch (shape_) {
    case BevelShape::Box:
      line(first, 0, 0, w, 1);
      line(first, 0, 0, 1, h);
      line(second, 0, h - 1, w, 1);
      line(second, w - 1, 0, 1, h);
      break;
    // Two outlines one pixel apart make a groove or ridge. With w = 10 and h = 8 the first spans x
    // 0 to 8 and y 0 to 6; the second runs just inside it at the top left and just outside at x =
    // 9 and y = 7.
    case BevelShape::Frame:
      line(first, 0, 0, w - 1, 1);
      line(first, 0, 0, 1, h - 1);
      line(first, w - 2, 0, 1, h - 1);
      line(first, 0, h - 2, w - 1, 1);
      line(second, 1, 1, w - 3, 1);
      line(second, 1, 1, 1, h - 3);
      line(second, w - 1, 0, 1, h);
      line(second, 0, h - 1, w, 1);
      break;
    case BevelShape::TopLine:
      line(first, 0, 0, w, 1);
      line(second, 0, 1, w, 1);
      break;
    case BevelShape::BottomLine:
      line(first, 0, h - 2, w, 1);
      line(second, 0, h - 1, w, 1);
      break;
    case BevelShape::LeftLine:
      line(first, 0, 0, 1, h);
      line(second, 1, 0, 1, h);
      break;
    case BevelShape::RightLine:
      line(first, w - 2, 0, 1, h);
      line(second, w - 1, 0, 1, h);
      break;
  }
}

TImage::TImage(Container* parent, int left, int top, int width, int height)
    : Control(parent, left, top, width, height) {
  CreateHandle(OwnClass("TImage"), WS_VISIBLE, 0, std::string());
}

bool TImage::LoadFromResource(const char* name) {
  // Replaces the earlier bitmap even when loading fails; the image then shows only its background.
  bitmap_ = LoadResourceBitmap(name);
  Invalidate();
  return static_cast<bool>(bitmap_);
}

void TImage::SetStretch(bool stretch) {
  stretch_ = stretch;
  Invalidate();
}

void TImage::Paint(Canvas& canvas) {
  RECT r;
  GetClientRect(Handle(), &r);
  canvas.SetBrushColor(BackColor());
  canvas.FillRect(r);
  if (!bitmap_) {
    return;
  }
  if (!stretch_) {
    canvas.Draw(0, 0, bitmap_.Get());
    return;
  }
  const SIZE size = BitmapSize(bitmap_.Get());
  HDC memory = CreateCompatibleDC(canvas.Handle());
  {
    // The scope deselects the bitmap before the DC is deleted.
    ScopedSelect select(memory, bitmap_.Get());
    // Fills the whole client area, without keeping the bitmap's proportions.
    StretchBlt(canvas.Handle(), 0, 0, r.right, r.bottom, memory, 0, 0, size.cx, size.cy, SRCCOPY);
  }
  DeleteDC(memory);
}

}  // namespace qz
