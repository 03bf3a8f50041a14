// STATIC: a text label, or a plain black rectangle (the video's host).
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_internal.h"

#include <QLabel>
#include <QPainter>
#include <QStyle>

namespace win32 {
namespace {

// Qt underlines a label's mnemonic only while the label has a buddy; a Windows static
// shows it always (and never with SS_NOPREFIX), so the label draws its own text.
class StaticLabel : public QLabel {
 public:
  StaticLabel(DWORD style, QWidget* parent) : QLabel(parent), style_(style) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    drawFrame(&painter);
    int flags = static_cast<int>(alignment());
    if (wordWrap()) flags |= Qt::TextWordWrap;
    if (!(style_ & SS_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), text(), foregroundRole());
  }

 private:
  DWORD style_;
};

// What a screen reader should read of a label: the text without its '&' markers.
QString shown_text(const std::wstring& text, DWORD style) {
  const QString q = to_qstring(text);
  if (style & SS_NOPREFIX) return q;
  QString out;
  out.reserve(q.size());
  for (qsizetype i = 0; i < q.size(); ++i) {
    if (q[i] == QLatin1Char('&') && i + 1 < q.size()) ++i;
    else if (q[i] == QLatin1Char('&')) continue;
    out += q[i];
  }
  return out;
}

bool is_black_rect(DWORD style) { return (style & SS_TYPEMASK) == SS_BLACKRECT; }

void set_label_text(QLabel* label, const std::wstring& text, DWORD style) {
  // The name first: a label without one tells its new text itself, and then the name
  // would tell the same text again.
  const QString shown = shown_text(text, style);
  if (label->accessibleName() != shown) label->setAccessibleName(shown);
  label->setText(to_qstring(text));
  // The control this label names is read by the label's text, whatever it becomes
  // (a dialog translated after it was made).
  // One that only tells more of it (a unit after it) leaves its name alone.
  QWidget* named = label->buddy();
  if (named && !label->property(kTellsMoreProperty).toBool()) name_control(named, strip_mnemonic(to_qstring(text)));
}

QWidget* make_static(Window* window, QWidget* parent) {
  window->control = std::make_unique<StandardControlData>();
  const DWORD style = window->style;
  if (is_black_rect(style)) {
    auto* rect = new QWidget(parent);
    QPalette palette = rect->palette();
    palette.setColor(QPalette::Window, Qt::black);
    rect->setPalette(palette);
    rect->setAutoFillBackground(true);
    rect->setFocusPolicy(Qt::NoFocus);
    return rect;
  }
  auto* label = new StaticLabel(style, parent);
  label->setFocusPolicy(Qt::NoFocus);
  label->setTextFormat(Qt::PlainText);
  Qt::Alignment align = Qt::AlignLeft;
  switch (style & SS_TYPEMASK) {
    case SS_CENTER: align = Qt::AlignHCenter; break;
    case SS_RIGHT: align = Qt::AlignRight; break;
    default: break;
  }
  label->setAlignment(align | Qt::AlignTop);
  label->setWordWrap((style & SS_TYPEMASK) != SS_LEFTNOWORDWRAP);
  if (style & SS_SUNKEN) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  set_label_text(label, window->text, style);
  return label;
}

LRESULT CALLBACK static_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = window_from_handle(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_SETTEXT:
      if (auto* label = qobject_cast<QLabel*>(w->widget.data()))
        set_label_text(label, lparam ? reinterpret_cast<LPCWSTR>(lparam) : L"", w->style);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_LBUTTONDOWN:
      if (w->style & SS_NOTIFY) notify_parent_command(hwnd, STN_CLICKED);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace

void register_static_class() { register_builtin_class(L"STATIC", static_proc, make_static); }

}  // namespace win32
