// Three-dimensional frames drawn from a small table of edge styles.
#pragma once

#include <windows.h>

#include "forms/canvas.h"

namespace qz {

enum TEdgeStyle : unsigned char {
  esRaised = 0,
  esSunken = 1,
  esRaisedSoft = 2,
  esSunkenSoft = 3,
  esRaisedInner = 4,
  esSunkenOuter = 5,
};

// Draws the frame of `style` (its low 7 bits) around `rect`; the rectangle
// is not changed.  Only the six styles above exist.
void DrawEdgeByStyle(Canvas& canvas, const RECT& rect, unsigned style);

}  // namespace qz
