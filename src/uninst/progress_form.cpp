#include "uninst/progress_form.h"

#include "forms/canvas.h"

namespace qz {
namespace {

constexpr int kClientWidth = 420;
constexpr int kClientHeight = 96;
constexpr int kMargin = 16;
constexpr int kTextHeight = 16;
constexpr int kGaugeTop = 48;
constexpr int kGaugeHeight = 20;

}  // namespace

TUninstProgressForm::TUninstProgressForm(const std::string& title, const std::string& text,
                                         std::size_t total)
    : Form("TUninstProgressForm"), text_(text), total_(total) {
  caption = title;
  borderStyle = BorderStyle::Dialog;
}

void TUninstProgressForm::CreateParams(FormParams& params) {
  Form::CreateParams(params);
  RECT rect = {0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&rect, params.style, FALSE, params.exStyle);
  params.width = rect.right - rect.left;
  params.height = rect.bottom - rect.top;
  params.left = (GetSystemMetrics(SM_CXSCREEN) - params.width) / 2;
  params.top = (GetSystemMetrics(SM_CYSCREEN) - params.height) / 2;
}

void TUninstProgressForm::Created() {
  HWND label = CreateWindowExA(0, "STATIC", text_.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, kMargin,
                               kMargin, kClientWidth - 2 * kMargin, kTextHeight, Handle(), nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(GetFontHandle()), FALSE);
}

RECT TUninstProgressForm::GaugeRect() const {
  return RECT{kMargin, kGaugeTop, kClientWidth - kMargin, kGaugeTop + kGaugeHeight};
}

void TUninstProgressForm::SetProgress(std::size_t done) {
  done_ = done < total_ ? done : total_;
  if (HandleAllocated()) {
    const RECT rect = GaugeRect();
    InvalidateRect(Handle(), &rect, FALSE);
    UpdateWindow(Handle());
  }
}

void TUninstProgressForm::Paint(Canvas& canvas) {
  Form::Paint(canvas);
  RECT rect = GaugeRect();
  DrawEdge(canvas.Handle(), &rect, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  const int gaugeWidth = rect.right - rect.left;
  const int filled = total_ == 0 ? gaugeWidth
                                 : static_cast<int>(static_cast<long long>(gaugeWidth) *
                                                    static_cast<long long>(done_) /
                                                    static_cast<long long>(total_));
  RECT bar = rect;
  bar.right = rect.left + filled;
  canvas.SetBrushColor(kSystemColorFlag | COLOR_HIGHLIGHT);
  canvas.FillRect(bar);
  RECT rest = rect;
  rest.left = bar.right;
  canvas.SetBrushColor(clWindow);
  canvas.FillRect(rest);
}

}  // namespace qz
