// A device context over a bitmap compatible with the screen, for tests that
// draw and then read the pixels back.  Released at the end of the scope.
#pragma once

#include <windows.h>

#include "forms/gdi.h"

namespace qz::test {

class MemoryDc {
 public:
  MemoryDc(int width, int height) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_.Reset(CreateCompatibleBitmap(screen, width, height));
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_.Get());
  }
  ~MemoryDc() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;

  HDC Get() const { return dc_; }

 private:
  HDC dc_ = nullptr;
  BitmapHandle bitmap_;
  HGDIOBJ old_ = nullptr;
};

}  // namespace qz::test
