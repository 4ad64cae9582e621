#include "forms/edge.h"

#include "core/error.h"
#include "forms/gdi.h"
#include "win/proc_address.h"

namespace qz {
namespace {

struct EdgeRow {
  UINT edge;
  UINT flags;
};

constexpr EdgeRow kEdgeRows[] = {
    {EDGE_RAISED, BF_RECT},           {EDGE_SUNKEN, BF_RECT},     {EDGE_RAISED, BF_RECT | BF_SOFT},
    {EDGE_SUNKEN, BF_RECT | BF_SOFT}, {BDR_RAISEDINNER, BF_RECT}, {BDR_SUNKENOUTER, BF_RECT},
};

using DrawEdgeFn = BOOL(WINAPI*)(HDC, LPRECT, UINT, UINT);

// Windows NT 3.51 has no DrawEdge.
DrawEdgeFn SystemDrawEdge() {
  return ProcAddress<DrawEdgeFn>("user32.dll", "DrawEdge");
}

void Line(HDC dc, int color, int x, int y, int w, int h) {
  RECT r{x, y, x + w, y + h};
  BrushHandle brush(CreateSolidBrush(GetSysColor(color)));
  FillRect(dc, &r, brush.Get());
}

// One ring of the frame: `topLeft` on the top and left sides, `bottomRight`
// on the others.
void Ring(HDC dc, const RECT& r, int topLeft, int bottomRight) {
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  if (w <= 0 || h <= 0) {
    return;
  }
  Line(dc, topLeft, r.left, r.top, w - 1, 1);
  Line(dc, topLeft, r.left, r.top, 1, h - 1);
  Line(dc, bottomRight, r.left, r.bottom - 1, w, 1);
  Line(dc, bottomRight, r.right - 1, r.top, 1, h);
}

// The same frames in the colours the system's DrawEdge uses (Windows before
// 4 has no light and dark shadow colours: the face and frame colours stand
// in for them).
void DrawEdgeOwn(HDC dc, RECT r, UINT edge) {
  const UINT outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER);
  const UINT inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
  if (outer == BDR_RAISEDOUTER) {
    Ring(dc, r, COLOR_BTNFACE, COLOR_WINDOWFRAME);
  } else if (outer == BDR_SUNKENOUTER) {
    Ring(dc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  }
  if (outer != 0) {
    InflateRect(&r, -1, -1);
  }
  if (inner == BDR_RAISEDINNER) {
    Ring(dc, r, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
  } else if (inner == BDR_SUNKENINNER) {
    Ring(dc, r, COLOR_WINDOWFRAME, COLOR_BTNFACE);
  }
}

}  // namespace

void DrawEdgeByStyle(Canvas& canvas, const RECT& rect, unsigned style) {
  style &= 0x7F;
  if (style >= sizeof kEdgeRows / sizeof kEdgeRows[0]) {
    throw Error("DrawEdgeByStyle: no such edge style");
  }
  RECT copy = rect;
  if (DrawEdgeFn drawEdge = SystemDrawEdge()) {
    drawEdge(canvas.Handle(), &copy, kEdgeRows[style].edge, kEdgeRows[style].flags);
  } else {
    DrawEdgeOwn(canvas.Handle(), copy, kEdgeRows[style].edge);
  }
}

}  // namespace qz
