// The standard controls of the forms: labels, edits, memos, list and combo
// boxes, check boxes, radio buttons, buttons, notebooks, paint boxes,
// bevels and images.  See control.h for how they are created and owned.
#pragma once

#include <functional>
#include <string>

#include "forms/control.h"

namespace qz {

enum class Alignment { Left, Right, Center };

// A text.  A `&` underlines the next character (unless showAccelChar is
// off) and Alt with that character moves the focus to the focus control.
// Created with automatic sizing off: the tables give every label's size.
class TLabel : public Control {
 public:
  TLabel(Container* parent, int left, int top, int width, int height, CText caption,
         bool wordWrap = false);

  // Sizes the label to its text (word-wrapped labels keep their width).
  void SetAutoSize(bool autoSize);
  void SetWordWrap(bool wordWrap);
  void SetShowAccelChar(bool show);
  void SetAlignment(Alignment alignment);
  void SetCaption(CText caption);
  // A new caption, painted at once.
  void ShowCaptionNow(CText caption);

  Control* FocusControl() const { return focusControl_; }
  void SetFocusControl(Control* control) { focusControl_ = control; }
  // The accelerator character (upper case) or 0.
  char AccelChar() const;
  TLabel* AsLabel() override { return this; }

 protected:
  TLabel(Container* parent, int left, int top, int width, int height);
  void Paint(Canvas& canvas) override;
  bool PaintsWholeArea() const override { return !transparent_; }
  // Fills the background (unless transparent) and draws `text` with the
  // label's alignment and wrapping, engraved when disabled.
  void PaintText(Canvas& canvas, const std::string& text);
  void AdjustSize();

  bool wordWrap_ = false;
  bool autoSize_ = false;
  bool showAccelChar_ = true;
  bool transparent_ = false;
  Alignment alignment_ = Alignment::Left;
  Control* focusControl_ = nullptr;
};

// A one-line edit field.
class TEdit : public Control {
 public:
  TEdit(Container* parent, int left, int top, int width, int height, CText text = "");
  // At most `length` characters can be typed (0: no limit).
  void SetMaxLength(int length);
  void SelectAll();
  bool Command(WORD code) override;
  TEdit* AsEdit() override { return this; }

  std::function<void()> onChange;
};

// A read-only multi-line text with a vertical scroll bar; lines end in
// CR LF.  Enter and Tab are left to the dialog.
class TMemo : public Control {
 public:
  TMemo(Container* parent, int left, int top, int width, int height);

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// A list of texts, one selectable.
class TListBox : public Control {
 public:
  // `ownerDraw`: items are drawn by DrawListItem (item height fixed).
  TListBox(Container* parent, int left, int top, int width, int height, bool sorted = false,
           bool ownerDraw = false);

  void SetItemHeight(int height);
  int ItemHeight() const { return itemHeight_; }

  int Add(CText text);
  void Clear();
  int Count() const;
  std::string Item(int index) const;
  int ItemIndex() const;
  void SetItemIndex(int index);
  // Index of the item whose text equals `text` (case-insensitive), or -1.
  int IndexOf(const std::string& text) const;

  std::function<void()> onClick;     // the selection changed
  std::function<void()> onDblClick;  // an item was double-clicked

  bool Command(WORD code) override;
  void DrawItem(const DRAWITEMSTRUCT& item) override;
  void MeasureItem(MEASUREITEMSTRUCT& item) override;

 protected:
  // Draws one item of an owner-drawn list; the default draws its text,
  // highlighted when selected.
  virtual void DrawListItem(Canvas& canvas, int index, const RECT& rect, UINT state);

  int itemHeight_ = 13;
};

// A drop-down list to choose one text from (no typing).
class TComboBox : public Control {
 public:
  // `height` is the height of the closed box; the list drops 8 items down.
  TComboBox(Container* parent, int left, int top, int width, int height, bool sorted = false,
            bool ownerDraw = false);

  int Add(CText text);
  void Clear();
  int Count() const;
  std::string Item(int index) const;
  int ItemIndex() const;
  void SetItemIndex(int index);

  std::function<void()> onChange;  // the user chose another item

  bool Command(WORD code) override;
  void DrawItem(const DRAWITEMSTRUCT& item) override;
  void MeasureItem(MEASUREITEMSTRUCT& item) override;

 protected:
  // As TListBox::DrawListItem; index -1 draws the empty box.
  virtual void DrawListItem(Canvas& canvas, int index, const RECT& rect, UINT state);
  // Height of the items of an owner-drawn box.
  int itemHeight_ = 16;
};

// A check box with its caption.
class TCheckBox : public Control {
 public:
  TCheckBox(Container* parent, int left, int top, int width, int height, CText caption,
            bool checked = false);
  bool Checked() const;
  void SetChecked(bool checked);
  bool Command(WORD code) override;

  std::function<void()> onClick;
};

// A radio button; consecutive radio buttons of one container form a group
// (choosing one clears the others, arrow keys move within it).
class TRadioButton : public Control {
 public:
  TRadioButton(Container* parent, int left, int top, int width, int height, CText caption,
               bool checked = false);
  bool Checked() const;
  void SetChecked(bool checked);
  bool Command(WORD code) override;
  TRadioButton* AsRadioButton() override { return this; }

  std::function<void()> onClick;
};

// A push button.  A click calls onClick, then sets the form's modal result
// when the button has one.  The form's default button is clicked by Enter
// (unless another button has the focus), its cancel button by Esc.
class TButton : public Control {
 public:
  TButton(Container* parent, int left, int top, int width, int height, CText caption);

  void SetDefault(bool isDefault);
  void SetCancel(bool isCancel);
  int modalResult = 0;  // mrOk, mrCancel or 0
  std::function<void()> onClick;

  // What a click does (also from the keyboard).
  void Click();
  bool Command(WORD code) override;
  TButton* AsButton() override { return this; }
};

class TNotebook;

// One page of a notebook.
class TNotebookPage : public Container {
 public:
  TNotebookPage(TNotebook* notebook, int index) : notebook_(notebook), index_(index) {}
  Form* OwnerForm() override;
  POINT Origin() const override;
  bool ContentsShowing() const override;
  Color BackgroundColor() const override;
  void UpdateShowing();

 private:
  TNotebook* notebook_;
  int index_;
};

// Pages of controls of which one is shown at a time.  The notebook has no
// window of its own: its pages' controls are shown and hidden with it.
class TNotebook : public Control {
 public:
  TNotebook(Container* parent, int left, int top, int width, int height, int pageCount);
  ~TNotebook() override;

  int PageCount() const { return static_cast<int>(pages_.size()); }
  TNotebookPage* Page(int index) { return pages_.at(static_cast<std::size_t>(index)).get(); }
  int PageIndex() const { return pageIndex_; }
  void SetPageIndex(int index);

  void UpdateShowing() override;
  TNotebook* AsNotebook() override { return this; }

 private:
  std::vector<std::unique_ptr<TNotebookPage>> pages_;
  int pageIndex_ = 0;
};

// An area the program paints in onPaint.  Its colour is the canvas's brush
// colour when onPaint is called; the area is first filled with the parent's
// colour.
class TPaintBox : public Control {
 public:
  TPaintBox(Container* parent, int left, int top, int width, int height);

  std::function<void(Canvas& canvas)> onPaint;
  Color color = clBtnFace;

 protected:
  void Paint(Canvas& canvas) override;
};

enum class BevelShape { Box, Frame, TopLine, BottomLine, LeftLine, RightLine };
enum class BevelStyle { Lowered, Raised };

// A line or frame drawn in the button shadow and highlight colours.
class TBevel : public Control {
 public:
  TBevel(Container* parent, int left, int top, int width, int height,
         BevelShape shape = BevelShape::Box, BevelStyle style = BevelStyle::Lowered);

 protected:
  void Paint(Canvas& canvas) override;

 private:
  BevelShape shape_;
  BevelStyle style_;
};

// A bitmap, drawn at the top left (or stretched to the control).
class TImage : public Control {
 public:
  TImage(Container* parent, int left, int top, int width, int height);
  // A bitmap of the program's resources; false when there is none.
  bool LoadFromResource(const char* name);
  void SetStretch(bool stretch);
  HBITMAP Bitmap() const { return bitmap_.Get(); }

 protected:
  void Paint(Canvas& canvas) override;

 private:
  BitmapHandle bitmap_;
  bool stretch_ = false;
};

}  // namespace qz
