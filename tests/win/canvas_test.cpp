// Bitmaps of the program's resources drawn on a canvas.
#include "forms/canvas.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "memory_dc.h"

namespace qz {
namespace {

TEST(CanvasTest, ResourceBitmapIsDrawnPixelForPixel) {
  BitmapHandle bitmap = LoadResourceBitmap("TESTBITMAP");
  ASSERT_TRUE(bitmap);
  const SIZE size = BitmapSize(bitmap.Get());
  EXPECT_EQ(size.cx, 4);
  EXPECT_EQ(size.cy, 3);

  const test::MemoryDc memory(10, 10);
  HDC dc = memory.Get();
  {
    Canvas canvas(dc);
    canvas.SetBrushColor(clWhite);
    canvas.FillRect(RECT{0, 0, 10, 10});
    canvas.Draw(2, 3, bitmap.Get());
  }
  // The fixture's pixel (x, y) is red 60x, green 100y, blue 200.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(GetPixel(dc, 2 + x, 3 + y), RGB(60 * x, 100 * y, 200)) << x << "," << y;
    }
  }
  EXPECT_EQ(GetPixel(dc, 1, 3), RGB(255, 255, 255));  // nothing drawn outside
}

TEST(CanvasTest, MissingBitmapIsEmpty) {
  EXPECT_FALSE(LoadResourceBitmap("NOSUCHBITMAP"));
  EXPECT_EQ(BitmapSize(nullptr).cx, 0);
}

}  // namespace
}  // namespace qz
