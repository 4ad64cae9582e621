/*
 * Lays out a fixed-size, centred dialog with a line of text above a gauge; the constructor sets
 * the gauge's range, and SetProgress moves it within that range.
 */
#include "uninst/progress_form.h"

#include <cstdint>
#include <limits>

#include "forms/gauge.h"
#include "forms/std_controls.h"

namespace qz {
namespace {

constexpr int kClientWidth = 420;
constexpr int kClientHeight = 96;
constexpr int kMargin = 16;

// The gauge counts records; a log holds at most 65535 of them.
std::int32_t GaugeValue(std::size_t count) {
  // Clamped before the cast, so a count of 3000000000 gives 2147483647 and not a negative number.
  const std::size_t limit = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(count < limit ? count : limit);
}

}  // namespace

TUninstProgressForm::TUninstProgressForm(const std::string& title, const std::string& text,
                                         std::size_t total)
    : Form("TUninstProgressForm") {
  caption = title;
  borderStyle = BorderStyle::Dialog;
  new TLabel(this, kMargin, kMargin, kClientWidth - 2 * kMargin, 16, text);
  gauge_ = new TNewGauge(this, kMargin, 48, kClientWidth - 2 * kMargin, 21);
  // Nothing to play back is done at once.
  gauge_->SetMaxValue(total == 0 ? 1 : GaugeValue(total));
  // A total of 0 shows 1 of 1, a full gauge; a total of 12 starts at 0 of 12.
  gauge_->SetProgress(total == 0 ? 1 : 0);
}

void TUninstProgressForm::CreateParams(FormParams& params) {
  Form::CreateParams(params);
  RECT rect = {0, 0, kClientWidth, kClientHeight};
  // Needs the styles the base class has just filled in. The frame pushes left and top below zero,
  // so the window size is the difference of the edges: -3 to 423 gives 426.
  AdjustWindowRectEx(&rect, params.style, FALSE, params.exStyle);
  params.width = rect.right - rect.left;
  params.height = rect.bottom - rect.top;
  params.left = (GetSystemMetrics(SM_CXSCREEN) - params.width) / 2;
  params.top = (GetSystemMetrics(SM_CYSCREEN) - params.height) / 2;
}

void TUninstProgressForm::SetProgress(std::size_t done) {
  // Takes a running count on the scale of the constructor's total, not a step or a percentage.
  gauge_->ShowProgressNow(GaugeValue(done));
}

}  // namespace qz
