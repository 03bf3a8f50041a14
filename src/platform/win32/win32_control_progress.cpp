// The progress bar, on QProgressBar, whose value screen readers read. The range and
// position are kept here as Windows keeps them and only changes reach the widget.
#include "platform/win32/win32_commctrl.h"
#include "platform/win32/win32_internal.h"

#include <QProgressBar>

#include <algorithm>

namespace win32 {
namespace {

struct ProgressData : ControlData {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
  bool marquee = false;
};

// Keeps pos inside [low, high]. When the range is inverted it returns low instead, so for low 50
// and high 10 any position becomes 50.
int clamped(const ProgressData& d, int pos) {
  return d.low <= d.high ? std::clamp(pos, d.low, d.high) : d.low;
}

// PBM_STEPIT starts over from the other end when it passes one.
int wrapped(const ProgressData& d, int pos) {
  // A wrap carries the overshoot past the end into the other end. With low 0 and high 100, pos 110
  // becomes 0 + 110 % 100 = 10, and pos -5 becomes 100 - 5 % 100 = 95. A span of zero or less
  // always gives low.
  const int span = d.high - d.low;
  if (span <= 0) return d.low;
  if (pos > d.high) return d.low + (pos - d.low) % span;
  if (pos < d.low) return d.high - (d.low - pos) % span;
  return pos;
}

void apply(QProgressBar* bar, const ProgressData& d) {
  if (d.marquee) {
    // The stored pos is left as it is, so when marquee is turned off, the next apply shows it
    // again.
    if (bar->minimum() != 0 || bar->maximum() != 0) bar->setRange(0, 0);  // Qt's busy indicator
    return;
  }
  // An inverted range reaches the widget as the single value low, which is the value clamped gives
  // it.
  const int high = std::max(d.low, d.high);
  if (bar->minimum() != d.low || bar->maximum() != high) bar->setRange(d.low, high);
  if (bar->value() != d.pos) bar->setValue(d.pos);
}

// Both words are cut to 16 bits, so a 32-bit range outside 0..65535 comes back truncated.
LRESULT range_result(const ProgressData& d) {
  return MAKELRESULT(static_cast<WORD>(d.low), static_cast<WORD>(d.high));
}

LRESULT CALLBACK progress_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = window_from_handle(hwnd);
  auto* bar = w ? dynamic_cast<QProgressBar*>(w->widget.data()) : nullptr;
  auto* d = w ? dynamic_cast<ProgressData*>(w->control.get()) : nullptr;
  if (!bar || !d) return DefWindowProcW(hwnd, msg, wparam, lparam);
  LRESULT result = 0;
  switch (msg) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32:
      // This is read before the fields change, so both range messages return the previous range.
      result = range_result(*d);
      if (msg == PBM_SETRANGE) {
        d->low = LOWORD(lparam);
        d->high = HIWORD(lparam);
      } else {
        d->low = static_cast<int>(wparam);
        d->high = static_cast<int>(lparam);
      }
      // The new range may exclude the old position, so pos is clamped again.
      d->pos = clamped(*d, d->pos);
      break;
    case PBM_GETRANGE:
      if (auto* range = reinterpret_cast<PBRANGE*>(lparam)) *range = PBRANGE{d->low, d->high};
      // A nonzero wparam asks for low and zero asks for high. The PBRANGE is filled either way.
      return wparam ? d->low : d->high;
    case PBM_SETPOS:
      result = d->pos;
      d->pos = clamped(*d, static_cast<int>(wparam));
      break;
    case PBM_DELTAPOS:
      result = d->pos;
      d->pos = clamped(*d, d->pos + static_cast<int>(wparam));
      break;
    case PBM_SETSTEP:
      result = d->step;
      d->step = static_cast<int>(wparam);
      // The step changes nothing on screen, so this returns without apply.
      return result;
    case PBM_STEPIT:
      result = d->pos;
      // This steps past an end rather than stopping at it. With low 0, high 100, pos 95 and step
      // 10, the sum 105 becomes 5.
      d->pos = wrapped(*d, d->pos + d->step);
      break;
    case PBM_GETPOS:
      return d->pos;
    case PBM_SETMARQUEE:
      if (!(w->style & PBS_MARQUEE)) return TRUE;  // Windows animates only bars made for it
      d->marquee = wparam != 0;
      result = TRUE;
      break;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
  apply(bar, *d);
  return result;
}

}  // namespace

void register_progress_class() {
  // The bar starts at 0..100 with pos 0 and step 10, and apply runs before the data is attached so
  // the widget already matches it.
  register_builtin_class(PROGRESS_CLASSW, progress_proc, [](Window* window, QWidget* parent) -> QWidget* {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);  // Windows draws no percentage; the value is still read out
    bar->setFocusPolicy(Qt::NoFocus);
    if (window->style & PBS_VERTICAL) bar->setOrientation(Qt::Vertical);
    auto data = std::make_unique<ProgressData>();
    apply(bar, *data);
    window->control = std::move(data);
    return bar;
  });
}

}  // namespace win32
