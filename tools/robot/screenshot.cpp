/*
 * Captures the part of the screen that a window covers and saves it as an image file.
 * SaveScreenshot checks the file name, raises and repaints the window, waits for the drawing to
 * settle, and has VisibleRect cut the rectangle to the screen. It then hands over to
 * GrabWithImport under Wine or GrabWithBitBlt elsewhere. Both copy screen pixels, not the window's
 * own content, so raising and waiting must come before the grab. Each step reports through the
 * same detail string, and the small owner classes release the GDI handles on every return path.
 */
#include "screenshot.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "win_util.h"

namespace qz::robot {
namespace {

// Screen DC for the lifetime of the object.
class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ~ScreenDc() {
    if (dc_ != nullptr) {
      // A DC obtained with GetDC goes back through ReleaseDC; DeleteDC is for created ones such as
      // MemoryDc's.
      ReleaseDC(nullptr, dc_);
    }
  }
  // A copy would release the same DC twice.
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// Owns a DC in memory compatible with another one. A new memory DC holds only a 1x1 monochrome
// bitmap, so a real bitmap must be selected before anything is drawn into it.
class MemoryDc {
 public:
  explicit MemoryDc(HDC like) : dc_(CreateCompatibleDC(like)) {}
  ~MemoryDc() {
    if (dc_ != nullptr) {
      DeleteDC(dc_);
    }
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// Deletes a GDI object at the end of its scope. DeleteObject fails on a bitmap still selected into
// a DC, so any Selection of it has to end first.
class GdiObject {
 public:
  explicit GdiObject(HGDIOBJ object) : object_(object) {}
  ~GdiObject() {
    if (object_ != nullptr) {
      DeleteObject(object_);
    }
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  HGDIOBJ get() const { return object_; }

 private:
  HGDIOBJ object_;
};

// Selects an object into a DC and puts the previous one back.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~Selection() { SelectObject(dc_, previous_); }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

bool EndsWithNoCase(const std::string& text, const char* suffix) {
  const std::string s(suffix);
  // Without this check a text shorter than the suffix would make the pointer below start before
  // the string.
  if (text.size() < s.size()) {
    return false;
  }
  return lstrcmpiA(text.c_str() + text.size() - s.size(), s.c_str()) == 0;
}

// The window's rectangle cut to the screen.
bool VisibleRect(HWND window, RECT& rect, std::string& detail) {
  if (!GetWindowRect(window, &rect)) {
    detail = "no window rectangle: " + ErrorText(GetLastError());
    return false;
  }
  // Screen coordinates start at 0,0 on the primary monitor, which SM_CXSCREEN and SM_CYSCREEN also
  // measure. On a 1024x768 screen a window from -20,10 to 300,800 is cut to 0,10 to 300,768.
  rect.left = std::max<LONG>(rect.left, 0);
  rect.top = std::max<LONG>(rect.top, 0);
  rect.right = std::min<LONG>(rect.right, GetSystemMetrics(SM_CXSCREEN));
  rect.bottom = std::min<LONG>(rect.bottom, GetSystemMetrics(SM_CYSCREEN));
  // Nothing is left after the cut. Rejecting that here lets the grab functions count on a width
  // and height of at least 1.
  if (rect.right <= rect.left || rect.bottom <= rect.top) {
    detail = "the window is off the screen";
    return false;
  }
  return true;
}

// Formats the area as import's -crop expects it: left 10, top 20, right 110, bottom 70 gives
// "100x50+10+20". VisibleRect has already ruled out negative offsets.
std::string Geometry(const RECT& r) {
  return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" +
         std::to_string(r.left) + "+" + std::to_string(r.top);
}

// A missing file counts as empty, because the attribute query fails. Both halves of the 64-bit
// size are tested, as the low one is 0 at exact multiples of 4 GiB.
bool FileNotEmpty(const std::string& windowsPath) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return GetFileAttributesExA(windowsPath.c_str(), GetFileExInfoStandard, &data) != 0 &&
         (data.nFileSizeLow != 0 || data.nFileSizeHigh != 0);
}

// Under Wine: runs `import -window root -crop WxH+X+Y +repage FILE` on the
// X display Wine draws on (the DISPLAY of the Unix environment).
bool GrabWithImport(const RECT& rect, const std::string& utf8Path, std::string& detail) {
  // NTSTATUS CDECL __wine_unix_spawnvp(char* const argv[], int wait): runs a
  // Unix program and, with wait, returns its exit status.
  using Spawn = LONG(__cdecl*)(char* const*, int);
  // Looked up at run time because Windows' own ntdll lacks this export; linking to it would keep
  // the program from starting there.
  const auto spawn = reinterpret_cast<Spawn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "__wine_unix_spawnvp")));
  if (spawn == nullptr) {
    detail = "this Wine has no __wine_unix_spawnvp";
    return false;
  }
  const std::string unixPath = ToUnixPath(utf8Path);
  if (unixPath.empty()) {
    detail = "no Unix path for " + utf8Path;
    return false;
  }
  // Each argument is an element of its own, so a path with blanks needs no quoting. +repage drops
  // the crop offset that the image would otherwise carry.
  std::string args[] = {"import", "-window", "root", "-crop", Geometry(rect), "+repage", unixPath};
  std::vector<char*> argv;
  // Iterates by reference: argv points into the strings of args, which must stay alive and
  // unchanged until spawn returns.
  for (auto& a : args) {
    argv.push_back(&a[0]);
  }
  // The null pointer marks the end of the argument list.
  argv.push_back(nullptr);
  const LONG status = spawn(argv.data(), 1);
  // The check below uses an ANSI Win32 call, so the Unix path is converted back, for example from
  // /tmp/a.png to Z:\tmp\a.png.
  const std::string windowsPath = ToWindowsPath(Utf8ToAnsi(unixPath));
  if (status != 0 || !FileNotEmpty(windowsPath)) {
    detail = "import -crop " + Geometry(rect) + " " + unixPath + " failed (status " +
             std::to_string(status) + ")";
    return false;
  }
  detail = "saved " + Geometry(rect) + " of the X display to " + unixPath;
  return true;
}

// On Windows: BitBlt of the screen area into a bottom-up 24-bit BMP.
bool GrabWithBitBlt(const RECT& rect, const std::string& utf8Path, std::string& detail) {
  if (!EndsWithNoCase(utf8Path, ".bmp")) {
    detail = "without Wine only .bmp screenshots are supported";
    return false;
  }
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16, while a
  // width of 4 needs 12 and keeps 12.
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD imageSize = stride * static_cast<DWORD>(height);

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A positive height means the bottom row comes first, the order a BMP file stores, so the bits
  // can be written unchanged.
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = imageSize;

  ScreenDc screen;
  MemoryDc memory(screen.get());
  void* bits = nullptr;
  // The pixels at bits belong to the bitmap, so it has to live until they are written. Being
  // declared last, it is also destroyed before both DCs.
  GdiObject bitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (screen.get() == nullptr || memory.get() == nullptr || bitmap.get() == nullptr) {
    detail = "no device context or bitmap: " + ErrorText(GetLastError());
    return false;
  }
  {
    Selection select(memory.get(), bitmap.get());
    if (!BitBlt(memory.get(), 0, 0, width, height, screen.get(), rect.left, rect.top, SRCCOPY)) {
      detail = "BitBlt failed: " + ErrorText(GetLastError());
      return false;
    }
  }
  // GDI may batch drawing calls, so the copy must be flushed before the pixels are read directly
  // through bits.
  GdiFlush();

  BITMAPFILEHEADER header = {};
  header.bfType = 0x4D42;  // "BM"
  // The pixels follow the two headers of 14 and 40 bytes, at offset 54. A 5x2 image has 32 bytes
  // of pixels and a file size of 86.
  header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  header.bfSize = header.bfOffBits + imageSize;

  const std::wstring widePath = ToWide(utf8Path, CP_UTF8);
  UniqueHandle file(CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    detail = "cannot create " + utf8Path + ": " + ErrorText(GetLastError());
    return false;
  }
  DWORD written = 0;
  // The order of the writes is the file layout, and the chain stops at the first failure.
  const bool ok =
      WriteFile(file.get(), &header, sizeof(header), &written, nullptr) &&
      WriteFile(file.get(), &info.bmiHeader, sizeof(info.bmiHeader), &written, nullptr) &&
      WriteFile(file.get(), bits, imageSize, &written, nullptr) && written == imageSize;
  if (!ok) {
    detail = "cannot write " + utf8Path + ": " + ErrorText(GetLastError());
    return false;
  }
  detail = "saved " + Geometry(rect) + " of the screen to " + utf8Path;
  return true;
}

}  // namespace

bool SaveScreenshot(HWND window, const std::string& utf8Path, std::string& detail) {
  if (!EndsWithNoCase(utf8Path, ".png") && !EndsWithNoCase(utf8Path, ".bmp")) {
    detail = "a screenshot file ends in .png or .bmp";
    return false;
  }
  // Bring the window to the top and have it painted before the grab.
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // The program paints on its own thread, and the X server draws after
  // that: wait until the program is idle, then give the server a moment.
  DWORD pid = 0;
  // If the window is gone, pid stays 0, no process opens and the idle wait is skipped; VisibleRect
  // then reports the failure.
  GetWindowThreadProcessId(window, &pid);
  UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid));
  if (process) {
    WaitForInputIdle(process.get(), 2000);
  }
  Sleep(300);
  RECT rect;
  // Read after the wait, so that a move or resize during it is still taken into account.
  if (!VisibleRect(window, rect, detail)) {
    return false;
  }
  return UnderWine() ? GrabWithImport(rect, utf8Path, detail)
                     : GrabWithBitBlt(rect, utf8Path, detail);
}

}  // namespace qz::robot
