/*
 * Fills, draws and links an owner-drawn drive box and folder list, and splits typed paths into
 * drive, folder and file name. A new path enters at SetShownDir, is checked by SplitDirSpec,
 * changes the drive through the linked box or SelectDrive, and ends in ChangeToDir, which refills
 * the list and reports the change. A drive picked in the box goes through SetDriveLetter to the
 * list's SelectDrive. The process's current directory is shared state: the code changes into
 * folders to test them and reads the resulting path back from the system. Failed changes raise an
 * exception, so callers must expect one.
 */
#include "forms/file_controls.h"

#include <algorithm>
#include <cctype>

#include "core/format/errors.h"
#include "core/text.h"
#include "win/error_mode.h"
#include "win/handles.h"
#include "win/lead_bytes.h"
#include "win/path_attributes.h"
#include "win/proc_address.h"
#include "win/win_file.h"
#include "win/windows_version.h"

namespace qz {
namespace {

// The cast matters because toupper is undefined for negative values, which a signed char above 127
// would give.
char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// The process's current directory, its drive letter in capitals: Wine
// reports the drive in the case it was last set in ("c:\..."), and the
// wizard proposes the shown directory as the installation directory.
std::string CurrentDir() {
  char buffer[MAX_PATH + 1];
  const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
  // When the buffer is too small the call returns the size it needs, not a length, so both that
  // case and a failure (0) give an empty string.
  std::string dir =
      length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
  if (dir.size() >= 2 && dir[1] == ':') {
    dir[0] = Upper(dir[0]);
  }
  return dir;
}

// Changes the current directory; raises EInOutError with the system's code.
void ChangeDir(const std::string& dir) {
  if (!SetCurrentDirectoryA(dir.c_str())) {
    ThrowInOutError(GetLastError());
  }
}

// A copy of `source` whose pixels of the background colour (its bottom-left
// pixel) become `background`.
BitmapHandle MakeGlyph(HBITMAP source, COLORREF background) {
  const SIZE size = BitmapSize(source);
  HDC screen = GetDC(nullptr);
  HDC from = CreateCompatibleDC(screen);
  HDC to = CreateCompatibleDC(screen);
  // The bitmap is made compatible with the screen, not with the new memory context: that one still
  // holds a monochrome bitmap and would give a monochrome glyph.
  BitmapHandle glyph(CreateCompatibleBitmap(screen, size.cx, size.cy));
  ReleaseDC(nullptr, screen);
  if (from != nullptr && to != nullptr && glyph) {
    // Both selections end with this block, before the contexts are deleted, so the bitmaps are
    // free again when the function returns.
    ScopedSelect selectFrom(from, source);
    ScopedSelect selectTo(to, glyph.Get());
    BitBlt(to, 0, 0, size.cx, size.cy, from, 0, 0, SRCCOPY);
    const COLORREF transparent = GetPixel(from, 0, size.cy - 1);
    for (int y = 0; y < size.cy; ++y) {
      for (int x = 0; x < size.cx; ++x) {
        // The comparison reads the source, which stays unchanged, so pixels already recoloured in
        // the copy cannot affect it. For a 16 by 16 picture the key pixel is (0, 15).
        if (GetPixel(from, x, y) == transparent) {
          SetPixel(to, x, y, background);
        }
      }
    }
  }
  if (from != nullptr) {
    DeleteDC(from);
  }
  if (to != nullptr) {
    DeleteDC(to);
  }
  return glyph;
}

// Loads the pictures `names` (the "95" variants on Windows 4 and later) as
// glyph pairs on `color` and on the highlight colour.
template <std::size_t N>
void LoadGlyphs(std::array<GlyphPair, N>& glyphs, const char* const (&names)[N], Color color) {
  for (std::size_t i = 0; i < N; ++i) {
    std::string name = names[i];
    if (HasWin4Shell()) {
      name += "95";
    }
    BitmapHandle source = LoadResourceBitmap(name.c_str());
    // Both old glyphs are dropped first, so a picture that fails to load leaves an empty pair and
    // the item is drawn with text alone.
    glyphs[i].normal.Reset();
    glyphs[i].selected.Reset();
    if (source) {
      glyphs[i].normal = MakeGlyph(source.Get(), ColorToRGB(color));
      glyphs[i].selected = MakeGlyph(source.Get(), GetSysColor(COLOR_HIGHLIGHT));
    }
  }
}

// Draws the glyph (if any) at `indent` and the text right of it, as both
// lists draw their items.
void DrawGlyphItem(Canvas& canvas, const RECT& rect, HBITMAP glyph, int indent,
                   const std::string& text, UINT state) {
  const bool selected = (state & ODS_SELECTED) != 0;
  canvas.SetBrushColor(selected ? clHighlight : clWindow);
  canvas.FillRect(rect);
  // Without a glyph 16 pixels are still reserved, so the text lines up with that of items having a
  // 16-pixel picture. With indent 4 it starts at 4 + 16 + 4 = 24.
  int width = 16;
  if (glyph != nullptr) {
    const SIZE size = BitmapSize(glyph);
    width = size.cx;
    // Centres the glyph vertically: in a row from 32 to 52 a 16-pixel glyph is drawn at (84 - 16)
    // / 2 = 34.
    canvas.Draw(rect.left + indent, (rect.top + rect.bottom - size.cy) / 2, glyph);
  }
  canvas.SetTransparentText(true);
  canvas.SetTextColor(selected ? clHighlightText : clWindowText);
  RECT r = rect;
  r.left += width + indent + 4;
  DrawTextA(canvas.Handle(), text.c_str(), static_cast<int>(text.size()), &r,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

std::string VolumeLabelOf(char letter) {
  const std::string root = std::string(1, letter) + ":\\";
  char label[MAX_PATH + 1] = "";
  {
    // Keeps the system from putting up its own error box when a drive holds no medium; the failure
    // then simply gives an empty label.
    ScopedErrorMode quiet(SEM_FAILCRITICALERRORS);
    if (!GetVolumeInformationA(root.c_str(), label, sizeof label, nullptr, nullptr, nullptr,
                               nullptr, 0)) {
      label[0] = '\0';
    }
  }
  // Codes above 96 are the small letters ('a' is 97), so the label takes the case of the drive
  // letter it will stand beside.
  return static_cast<unsigned char>(letter) > 96 ? AsciiLower(label, SystemLeadBytes())
                                                 : AsciiUpper(label, SystemLeadBytes());
}

// Gives the remote name the drive is connected to, in the case of the letter. When there is no
// such connection, or the function cannot be found, the volume label is used instead.
std::string NetworkNameOf(char letter) {
  const std::string local = std::string(1, Upper(letter)) + ":";
  char remote[MAX_PATH] = "";
  DWORD length = sizeof remote;
  // MPR.DLL is no KnownDLL: taken from the system directory at run time
  // rather than imported (which would look beside the program first).
  using GetConnectionFn = DWORD(WINAPI*)(LPCSTR, LPSTR, LPDWORD);
  const auto getConnection = ProcAddress<GetConnectionFn>("mpr.dll", "WNetGetConnectionA");
  if (getConnection != nullptr && getConnection(local.c_str(), remote, &length) == NO_ERROR) {
    return static_cast<unsigned char>(letter) > 96 ? AsciiLower(remote, SystemLeadBytes())
                                                   : AsciiUpper(remote, SystemLeadBytes());
  }
  return VolumeLabelOf(letter);
}

// The order must match the values of TDriveItemKind, because DrawListItem uses the kind as index
// into the glyphs loaded from these names.
constexpr const char* kDriveGlyphNames[5] = {"NFC_FLOPPY", "NFC_HARD", "NFC_NETWORK", "NFC_CDROM",
                                             "NFC_RAM"};
// Likewise indexed by TFolderItemKind when a folder is drawn.
constexpr const char* kFolderGlyphNames[3] = {"NFC_CLOSEDFOLDER", "NFC_OPENFOLDER",
                                              "NFC_CURRENTFOLDER"};

}  // namespace

int FontPixelHeight(HFONT font) {
  HDC dc = GetDC(nullptr);
  TEXTMETRICA metrics{};
  {
    // The inner block puts the context's old font back before the context is released.
    ScopedSelect select(dc, font);
    GetTextMetricsA(dc, &metrics);
  }
  ReleaseDC(nullptr, dc);
  return metrics.tmHeight;
}

// --- TNewDriveComboBox ---

TNewDriveComboBox::TNewDriveComboBox(Container* parent, int left, int top, int width, int height)
    : TComboBox(parent, left, top, width, height, false, true) {
  LoadDriveGlyphs();
  const std::string current = CurrentDir();
  driveLetter_ = current.size() >= 2 && current[1] == ':' ? current[0] : '\0';
  // Rows are at least 16 pixels high to leave room for the drive glyphs, even with a small font.
  itemHeight_ = std::max(FontPixelHeight(CurrentFont()), 16);
  // Index -1 sets the height of the closed box's field, index 0 that of the rows in the drop-down
  // list.
  SendMessageA(Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), itemHeight_);
  SendMessageA(Handle(), CB_SETITEMHEIGHT, 0, itemHeight_);
  Subclass();
  BuildDriveList();
  SetDriveLetter(driveLetter_);
}

TNewDriveComboBox::~TNewDriveComboBox() {
  if (dirList_ != nullptr) {
    // Clears the list's pointer back to this box, so SetShownDir there falls back to its own
    // SelectDrive.
    dirList_->linkedDriveCombo_ = nullptr;
  }
}

void TNewDriveComboBox::LoadDriveGlyphs() {
  LoadGlyphs(glyphs_, kDriveGlyphNames, BackColor());
}

void TNewDriveComboBox::SetDirList(TNewDirectoryListBox* list) {
  // The previous list is unlinked first; otherwise it would go on sending its drive changes to
  // this box.
  if (dirList_ != nullptr) {
    dirList_->linkedDriveCombo_ = nullptr;
  }
  dirList_ = list;
  if (list != nullptr) {
    list->linkedDriveCombo_ = this;
  }
}

void TNewDriveComboBox::SetTextCase(TNewTextCase textCase) {
  textCase_ = textCase;
  const char letter = driveLetter_;
  // The case is part of the item texts, so the list is built anew and the same drive is then
  // selected again.
  BuildDriveList();
  SetDriveLetter(letter);
}

void TNewDriveComboBox::AddDriveItem(char letter, const std::string& text, TDriveItemKind kind) {
  // The text has to begin with the letter and a colon: SetDriveLetter searches for them and
  // Command reads the letter back from the first character. Floppies show just "a:", others
  // something like "c: label".
  const int index = Add(std::string(1, letter) + ":" + (kind == dkFloppy ? "" : " " + text));
  SendMessageA(Handle(), CB_SETITEMDATA, static_cast<WPARAM>(index), kind);
}

void TNewDriveComboBox::BuildDriveList() {
  Clear();
  const std::uint32_t drives = PresentDrives();
  for (int i = 0; i < 26; ++i) {
    // Bit 0 stands for drive A, so bit 2 gives 'a' + 2 = 'c'.
    if ((drives & (1u << i)) == 0) {
      continue;
    }
    char letter = static_cast<char>('a' + i);
    const std::string root = std::string(1, letter) + ":\\";
    const UINT type = GetDriveTypeA(root.c_str());
    if (textCase_ == TNewTextCase::tcUpperCase) {
      letter = Upper(letter);
    }
    switch (type) {
      case DRIVE_REMOVABLE:
        AddDriveItem(letter, std::string(), dkFloppy);  // the drive is not touched
        break;
      case DRIVE_REMOTE:
        AddDriveItem(letter, NetworkNameOf(letter), dkNetwork);
        break;
      case DRIVE_CDROM:
        AddDriveItem(letter, VolumeLabelOf(letter), dkCDROM);
        break;
      case DRIVE_RAMDISK:
        AddDriveItem(letter, VolumeLabelOf(letter), dkRAM);
        break;
      default:
        AddDriveItem(letter, VolumeLabelOf(letter), dkHard);
        break;
    }
  }
}

TDriveItemKind TNewDriveComboBox::ItemKind(int index) const {
  const LRESULT data = SendMessageA(Handle(), CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  // A failed query returns CB_ERR (-1), which lies outside the range and is treated as a hard
  // disk. This keeps the result usable as a glyph index.
  return data >= dkFloppy && data <= dkRAM ? static_cast<TDriveItemKind>(data) : dkHard;
}

void TNewDriveComboBox::SetDriveLetter(char letter) {
  // The index test matters after a rebuild: with nothing selected, the same letter must still go
  // through to select its row.
  if (ItemIndex() >= 0 && Upper(letter) == Upper(driveLetter_)) {
    return;
  }
  const char oldLetter = driveLetter_;
  const int oldIndex = ItemIndex();
  try {
    if (letter == '\0') {
      driveLetter_ = '\0';
      SetItemIndex(-1);
    } else {
      driveLetter_ = Upper(letter);
      if (textCase_ == TNewTextCase::tcLowerCase) {
        // Adding 32 turns a capital into its small letter: 'C' (67) becomes 'c' (99).
        driveLetter_ = static_cast<char>(driveLetter_ + 32);
      }
      for (int i = 0; i < Count(); ++i) {
        const std::string item = Item(i);
        if (item.size() >= 2 && Upper(item[0]) == Upper(driveLetter_) && item[1] == ':') {
          SetItemIndex(i);
          break;
        }
      }
    }
    if (dirList_ != nullptr) {
      // This can throw, for instance when the drive is not ready. It comes before onChange, so
      // handlers are not told of a drive the list could not open.
      dirList_->SelectDrive(driveLetter_);
    }
    if (onChange) {
      onChange();
    }
  } catch (...) {
    // The box keeps showing the drive it had.
    driveLetter_ = oldLetter;
    SetItemIndex(oldIndex);
    throw;
  }
}

bool TNewDriveComboBox::Command(WORD code) {
  if (code != CBN_SELCHANGE) {
    return false;
  }
  const int index = ItemIndex();
  if (index >= 0) {
    try {
      SetDriveLetter(Item(index)[0]);
    } catch (...) {
      // The user's pick has already moved the selection by the time this notification arrives, so
      // SetDriveLetter cannot restore the earlier row. Clearing the selection also lets the
      // earlier drive be picked again, as its index test then fails.
      SetItemIndex(-1);
      throw;
    }
  }
  return true;
}

void TNewDriveComboBox::DrawListItem(Canvas& canvas, int index, const RECT& rect, UINT state) {
  HBITMAP glyph = nullptr;
  std::string text;
  // A negative index means there is no item to show, so just the background is painted.
  if (index >= 0) {
    const GlyphPair& pair = glyphs_[ItemKind(index)];
    glyph = ((state & ODS_SELECTED) != 0 ? pair.selected : pair.normal).Get();
    text = Item(index);
  }
  DrawGlyphItem(canvas, rect, glyph, 4, text, state);
}

LRESULT TNewDriveComboBox::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SYSCOLORCHANGE) {
    // The glyphs have system colours painted into them and must be made again when those change.
    LoadDriveGlyphs();
  }
  return TComboBox::WndProc(msg, wParam, lParam);
}

// --- TNewDirectoryListBox ---

TNewDirectoryListBox::TNewDirectoryListBox(Container* parent, int left, int top, int width,
                                           int height)
    : TListBox(parent, left, top, width, height, false, true) {
  LoadFolderGlyphs();
  shownDir_ = CurrentDir();
  SetItemHeight(std::max(FontPixelHeight(CurrentFont()), 15));
  Subclass();
  RebuildList();
}

TNewDirectoryListBox::~TNewDirectoryListBox() {
  if (linkedDriveCombo_ != nullptr) {
    linkedDriveCombo_->dirList_ = nullptr;
  }
}

void TNewDirectoryListBox::LoadFolderGlyphs() {
  LoadGlyphs(glyphs_, kFolderGlyphNames, BackColor());
}

void TNewDirectoryListBox::SetDirLabel(TLabel* label) {
  dirLabel_ = label;
  if (label != nullptr) {
    // The label is filled at once; later changes reach it through DirChanged. Passing null stops
    // the updates.
    label->SetCaption(shownDir_);
  }
}

TFolderItemKind TNewDirectoryListBox::ItemKind(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
    return fkClosed;
  }
  return items_[static_cast<std::size_t>(index)].kind;
}

// Refills the list with the folders leading to shownDir_, then its subfolders. Row i of the list
// must stay item i of items_, as drawing and ItemPath look items up by row. If the volume cannot
// be read, both stay empty.
void TNewDirectoryListBox::RebuildList() {
  // Redrawing is off while rows are added, to avoid flicker; it has to be turned on again on the
  // way out, also when the volume query fails.
  SendMessageA(Handle(), WM_SETREDRAW, FALSE, 0);
  Clear();
  items_.clear();
  const TLeadBytes& lead = SystemLeadBytes();
  // GetVolumeInformationA wants the root with a trailing backslash.
  const std::string root = DrivePartOf(shownDir_, lead) + "\\";
  DWORD flags = 0;
  if (GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
    volumePreservesCase_ = (flags & (FS_CASE_IS_PRESERVED | FS_CASE_SENSITIVE)) != 0;
    volumeCaseSensitive_ = (flags & FS_CASE_SENSITIVE) != 0;
    items_ = AncestorItems(shownDir_, lead);
    // Taken before the subfolders are appended, so it is the row of the shown folder itself: three
    // leading items give row 2.
    const int current = static_cast<int>(items_.size()) - 1;
    std::vector<std::string> subdirs;
    WIN32_FIND_DATAA data;
    FindHandle find(FindFirstFileA(JoinPath(shownDir_, "*.*", lead).c_str(), &data));
    if (find) {
      do {
        const std::string name = data.cFileName;
        // Hidden and system folders are passed over, as a file search for
        // plain directories does.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0 &&
            name != "." && name != "..") {
          subdirs.push_back(name);
        }
      } while (FindNextFileA(find.Get(), &data));
    }
    std::sort(subdirs.begin(), subdirs.end(), [](const std::string& a, const std::string& b) {
      return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) ==
             CSTR_LESS_THAN;
    });
    for (const std::string& name : subdirs) {
      items_.push_back({name, fkClosed});
    }
    for (const FolderItem& item : items_) {
      Add(item.text);
    }
    SetItemIndex(current);
  }
  SendMessageA(Handle(), WM_SETREDRAW, TRUE, 0);
  Invalidate();
}

void TNewDirectoryListBox::DirChanged() {
  if (dirLabel_ != nullptr) {
    dirLabel_->SetCaption(shownDir_);
  }
  if (onChange) {
    onChange();
  }
}

int TNewDirectoryListBox::ComparePaths(const std::string& a, const std::string& b) const {
  if (volumeCaseSensitive_) {
    // CompareStringA returns 1, 2 or 3 for less, equal and greater; subtracting CSTR_EQUAL (2)
    // gives -1, 0 or 1, with the same sign meaning as lstrcmpiA.
    return CompareStringA(LOCALE_USER_DEFAULT, 0, a.c_str(), -1, b.c_str(), -1) - CSTR_EQUAL;
  }
  return lstrcmpiA(a.c_str(), b.c_str());
}

std::string TNewDirectoryListBox::ItemPath(int index) const {
  return FolderItemPath(shownDir_, items_, index, SystemLeadBytes());
}

void TNewDirectoryListBox::OpenSelectedItem() {
  const int index = ItemIndex();
  if (index >= 0) {
    SetShownDir(ItemPath(index));
  }
}

void TNewDirectoryListBox::SetShownDir(const std::string& path) {
  if (path.empty() || ComparePaths(path, shownDir_) == 0) {
    return;
  }
  // Raises an exception if the folder cannot be entered, before the shown drive or folder is
  // touched. A file name or mask in the path is ignored here.
  const DirSpec parts = SplitDirSpec(path);
  // While set, SelectDrive changes the drive without refilling the list or reporting. Going from
  // C:\A to D:\B thus gives one refill and one onChange of the list, both from ChangeToDir,
  // instead of a first round for the folder D: happened to be in.
  changingDrive_ = true;
  try {
    if (ShownDrive() != parts.drive) {
      if (linkedDriveCombo_ != nullptr) {
        linkedDriveCombo_->SetDriveLetter(parts.drive);
      } else {
        SelectDrive(parts.drive);
      }
    }
  } catch (...) {
    changingDrive_ = false;
    throw;
  }
  changingDrive_ = false;
  ChangeToDir(parts.dirPart);
}

void TNewDirectoryListBox::SelectDrive(char letter) {
  if (Upper(letter) == Upper(ShownDrive())) {
    return;
  }
  if (letter != '\0') {
    // A letter and colon without a backslash mean the folder last current on that drive, so the
    // full path has to be read back. If the change throws, shownDir_ keeps its old value.
    ChangeDir(std::string(1, letter) + ":");
    shownDir_ = CurrentDir();
  }
  if (!changingDrive_) {
    RebuildList();
    DirChanged();
  }
}

void TNewDirectoryListBox::ChangeToDir(const std::string& dir) {
  // Other code may have moved the process's current directory, and `dir` carries no drive letter,
  // so the shown folder is made current first to resolve it on the right drive.
  SetCurrentDirectoryA(shownDir_.c_str());
  ChangeDir(dir);
  shownDir_ = CurrentDir();
  RebuildList();
  DirChanged();
}

bool TNewDirectoryListBox::Command(WORD code) {
  if (code == LBN_DBLCLK) {
    if (onDblClick) {
      // The handler runs before the folder is opened, so it still sees the old folder and
      // selection.
      onDblClick();
    }
    OpenSelectedItem();
    return true;
  }
  return TListBox::Command(code);
}

void TNewDirectoryListBox::DrawListItem(Canvas& canvas, int index, const RECT& rect, UINT state) {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
    DrawGlyphItem(canvas, rect, nullptr, 4, std::string(), state);
    return;
  }
  const FolderItem& item = items_[static_cast<std::size_t>(index)];
  const GlyphPair& pair = glyphs_[item.kind];
  HBITMAP glyph = ((state & ODS_SELECTED) != 0 ? pair.selected : pair.normal).Get();
  // Each leading folder sits 4 pixels further right than the one above: row 0 at 4, row 2 at 12.
  // Subfolders share one indent, whatever their row; a depth of 3 gives 16.
  int indent = index * 4 + 4;
  if (glyph != nullptr && item.kind == fkClosed) {
    indent =
        PathDepth(shownDir_, SystemLeadBytes()) * 4 + 4;  // one step right of the current folder
  }
  DrawGlyphItem(
      canvas, rect, glyph, indent,
      FolderDisplayName(item.text, volumePreservesCase_, volumeCaseSensitive_, SystemLeadBytes()),
      state);
}

LRESULT TNewDirectoryListBox::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETDLGCODE: {
      // Enter opens the selected folder instead of reaching the dialog.
      const auto* keyMsg = reinterpret_cast<const MSG*>(lParam);
      LRESULT code = TListBox::WndProc(msg, wParam, lParam);
      if (keyMsg != nullptr && keyMsg->message == WM_KEYDOWN && keyMsg->wParam == VK_RETURN) {
        // Added to the list's own answer, so the keys it already asks for keep working.
        code |= DLGC_WANTMESSAGE;
      }
      return code;
    }
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) {
        OpenSelectedItem();
        return 0;
      }
      break;
    case WM_SYSCOLORCHANGE:
      LoadFolderGlyphs();
      break;
    default:
      break;
  }
  return TListBox::WndProc(msg, wParam, lParam);
}

// --- SplitDirSpec ---

namespace {

// Restores the process's current directory at the end of its scope.
class CurrentDirRestorer {
 public:
  explicit CurrentDirRestorer(std::string dir) : dir_(std::move(dir)) {}
  // Runs also when a ChangeDir in SplitDirSpec throws, so a failed check does not leave the
  // process in another folder.
  ~CurrentDirRestorer() { SetCurrentDirectoryA(dir_.c_str()); }
  CurrentDirRestorer(const CurrentDirRestorer&) = delete;
  CurrentDirRestorer& operator=(const CurrentDirRestorer&) = delete;

 private:
  std::string dir_;
};

// Length of the name part (after the last backslash or colon).
std::size_t NamePartLength(const std::string& path) {
  return path.size() - DirectoryPartLength(path, SystemLeadBytes());
}

bool IsExistingFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // False for folders as well as for names that do not exist; SplitDirSpec tries to enter both,
  // and the missing one then raises the error.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

// Splits a path by actually changing into its parts. "D:\A\B" first gives drive D, folder "\A" and
// name "B"; if B is a folder, it is entered and joined on, giving "\A\B" and no file name. Raises
// EInOutError for a folder that cannot be entered.
DirSpec SplitDirSpec(const std::string& text) {
  DirSpec parts;
  const std::string saveDir = CurrentDir();
  parts.drive = saveDir.empty() ? '\0' : saveDir[0];
  parts.dirPart = text;
  std::string root;
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    parts.dirPart = text.substr(1, text.size() - 2);
  } else {
    root = DrivePartOf(parts.dirPart, SystemLeadBytes());
    if (root.empty()) {
      // A path without a drive belongs to the current one.
      root = DrivePartOf(saveDir, SystemLeadBytes());
    } else {
      parts.dirPart.erase(0, root.size());
    }
    // A root that is not a letter and colon, such as a network share, gives no drive letter; it is
    // put back in front of dirPart at the end.
    parts.drive = root.size() >= 2 && root[1] == ':' ? root[0] : '\0';
  }
  CurrentDirRestorer restore(saveDir);
  // The rest of the path has lost its drive, so that drive must be current before the parts are
  // tested.
  SetCurrentDirectoryA(root.c_str());
  const std::size_t fileLength = NamePartLength(parts.dirPart);
  parts.filePart = parts.dirPart.substr(parts.dirPart.size() - fileLength);
  // One character besides the name is a lone leading backslash, as in "\B": it must stay as the
  // root instead of being cut off as a separator.
  if (parts.dirPart.size() == fileLength + 1) {
    parts.dirPart = "\\";
  } else if (parts.dirPart.size() > fileLength) {
    parts.dirPart.resize(parts.dirPart.size() - fileLength - 1);
  } else {
    // A bare name lies in the current folder. With C:\work current, "docs" gives dirPart "\work"
    // and filePart "docs".
    const std::string current = CurrentDir();
    parts.dirPart =
        current.substr(std::min(current.size(), DrivePartOf(current, SystemLeadBytes()).size()));
    if (parts.dirPart.empty()) {
      parts.dirPart = "\\";
    }
  }
  if (!parts.dirPart.empty()) {
    ChangeDir(parts.dirPart);
  }
  // Names with wildcards and existing files stay in filePart; whatever else is left must be a
  // folder.
  if (!parts.filePart.empty() && parts.filePart.find_first_of("*?") == std::string::npos &&
      !IsExistingFile(parts.filePart)) {
    ChangeDir(parts.filePart);
    // A one-character dirPart is the root backslash, and adding another would double it.
    parts.dirPart =
        parts.dirPart.size() == 1 ? "\\" + parts.filePart : parts.dirPart + "\\" + parts.filePart;
    parts.filePart.clear();
  }
  if (parts.drive == '\0') {
    parts.dirPart = root + parts.dirPart;
  }
  return parts;
}

}  // namespace qz
