// The status bar: parts side by side along the bottom of the parent's client area,
// one plain label each. The program refreshes it several times a second, so a text
// that did not change must leave the labels, and so the screen reader, alone.
#include "platform/win32/win32_commctrl.h"
#include "platform/win32/win32_internal.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QResizeEvent>
#include <QSizeGrip>

#include <algorithm>

namespace win32 {
namespace {

// SB_SETPARTS with more edges than this is refused and changes nothing.
constexpr int kMaxParts = 256;
constexpr int kMinHeight = 22;

// Holds text and kind exactly as last set. The label shows the form that shown_form derives from
// them.
struct Part {
  std::wstring text;  // as the program gave it
  WORD kind = 0;      // SBT_*
  QLabel* label = nullptr;
};

// "left\tcentre\tright": Windows aligns a part's text by the tabs in it.
void shown_form(const std::wstring& text, QString* shown, Qt::Alignment* align) {
  // With "\tReady", the pieces are "" and "Ready". The one filled piece has index 1, so it is
  // centred. With "a\t\tb" two pieces are filled, so the text stays left and shows as "a   b".
  const QStringList pieces = to_qstring(text).split(QLatin1Char('\t'));
  *align = Qt::AlignLeft | Qt::AlignVCenter;
  if (pieces.size() == 1) {
    *shown = pieces.front();
    return;
  }
  // Tracks the index of the last non-empty piece. Alignment changes only when exactly one piece
  // has text.
  int filled = -1;
  int filled_count = 0;
  for (int i = 0; i < pieces.size(); ++i) {
    if (pieces[i].isEmpty()) continue;
    filled = i;
    ++filled_count;
  }
  if (filled_count == 1 && filled == 1) *align = Qt::AlignHCenter | Qt::AlignVCenter;
  if (filled_count == 1 && filled >= 2) *align = Qt::AlignRight | Qt::AlignVCenter;
  QStringList kept;
  for (const QString& p : pieces)
    if (!p.isEmpty()) kept << p;
  *shown = kept.join(QStringLiteral("   "));
}

class StatusBarWidget : public QWidget {
 public:
  // Starts with a single part whose edge -1 reaches the right side. The simple label exists from
  // the start but stays hidden until SB_SIMPLE.
  StatusBarWidget(QWidget* parent, bool grip) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    simple_.label = make_label();
    simple_.label->hide();
    // edges_ and parts_ always have the same length, because lay_out indexes edges_ by part.
    edges_.push_back(-1);
    parts_.resize(1);
    parts_[0].label = make_label();
    if (grip) grip_ = new QSizeGrip(this);
  }

  int bar_height() const { return std::max(kMinHeight, fontMetrics().height() + 6); }

  // Parts that remain keep their text and label. Extra parts are deleted from the end, and new
  // ones start hidden while simple mode is on.
  bool set_parts(const int* edges, int count) {
    if (!edges || count <= 0 || count > kMaxParts) return false;
    edges_.assign(edges, edges + count);
    while (static_cast<int>(parts_.size()) > count) {
      delete parts_.back().label;
      parts_.pop_back();
    }
    while (static_cast<int>(parts_.size()) < count) {
      Part p;
      p.label = make_label();
      p.label->setVisible(!simple_mode_);
      parts_.push_back(p);
    }
    lay_out();
    return true;
  }

  int part_count() const { return static_cast<int>(parts_.size()); }
  // i must be below part_count.
  int edge(int i) const { return edges_[static_cast<size_t>(i)]; }

  Part* part(int index) {
    // SB_SIMPLEID is checked before the range check, so it reaches the simple part even though it
    // lies outside the part indexes.
    if (index == SB_SIMPLEID) return &simple_;
    if (index < 0 || index >= part_count()) return nullptr;
    return &parts_[static_cast<size_t>(index)];
  }

  bool set_text(int index, const std::wstring& text, WORD kind) {
    Part* p = part(index);
    if (!p) return false;
    // Identical text and kind report success without calling present.
    if (p->text == text && p->kind == kind) return true;
    p->text = text;
    p->kind = kind;
    present(*p);
    return true;
  }

  // Only visibility changes here, so the texts of both modes survive a switch back and forth.
  void set_simple(bool on) {
    if (on == simple_mode_) return;
    simple_mode_ = on;
    for (Part& p : parts_) p.label->setVisible(!on);
    simple_.label->setVisible(on);
  }
  bool simple() const { return simple_mode_; }

  // The parts a screen reader is given: those that show a text. Empty parts would be
  // unnamed labels, and the size grip is nothing to read.
  std::vector<QLabel*> readable_parts() const {
    std::vector<QLabel*> labels;
    if (simple_mode_) {
      if (!simple_.label->text().isEmpty()) labels.push_back(simple_.label);
      return labels;
    }
    for (const Part& p : parts_)
      if (!p.label->text().isEmpty()) labels.push_back(p.label);
    return labels;
  }

  // Returns the label's displayed form, with tabs resolved, not the stored text. In simple mode
  // only index 0 or SB_SIMPLEID answer; otherwise SB_SIMPLEID gives an empty string.
  std::wstring shown_text(int index) {
    if (simple_mode_) return index == 0 || index == SB_SIMPLEID ? from_qstring(simple_.label->text()) : L"";
    Part* p = index == SB_SIMPLEID ? nullptr : part(index);
    return p ? from_qstring(p->label->text()) : L"";
  }

 protected:
  // Edges are absolute positions, so every resize places all labels again.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    lay_out();
  }

 private:
  QLabel* make_label() {
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);  // titles with '<' are not markup
    label->setFocusPolicy(Qt::NoFocus);
    label->setMargin(2);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label->show();
    return label;
  }

  // Touches only what differs, so a repeated text sends the screen reader nothing.
  static void present(Part& p) {
    QString shown;
    Qt::Alignment align;
    // An owner-draw part always shows as empty, whatever text it holds.
    shown_form(p.kind & SBT_OWNERDRAW ? std::wstring() : p.text, &shown, &align);
    if (p.label->alignment() != align) p.label->setAlignment(align);
    int frame = QFrame::StyledPanel | QFrame::Sunken;
    // SBT_NOBORDERS wins over SBT_POPOUT when both are set.
    if (p.kind & SBT_NOBORDERS) frame = QFrame::NoFrame;
    else if (p.kind & SBT_POPOUT) frame = QFrame::StyledPanel | QFrame::Raised;
    if (p.label->frameStyle() != frame) p.label->setFrameStyle(frame);
    if (p.label->text() != shown) p.label->setText(shown);
  }

  // Take width 300, a grip 16 wide and edges {100, -1}. Part 0 spans 0..100 and part 1 spans
  // 100..284. An edge beyond the width is cut to the width, and one left of the previous edge
  // gives a part of zero width.
  void lay_out() {
    const int w = width();
    const int h = height();
    int grip_width = 0;
    if (grip_) {
      const QSize hint = grip_->sizeHint();
      grip_width = std::min(hint.width(), w);
      grip_->setGeometry(w - grip_width, std::max(0, h - hint.height()), grip_width, std::min(hint.height(), h));
    }
    int left = 0;
    for (size_t i = 0; i < parts_.size(); ++i) {
      int right = edges_[i] < 0 ? w - grip_width : std::min(edges_[i], w);
      right = std::max(right, left);
      parts_[i].label->setGeometry(left, 0, right - left, h);
      left = right;
    }
    simple_.label->setGeometry(0, 0, std::max(0, w - grip_width), h);
  }

  std::vector<int> edges_;
  std::vector<Part> parts_;
  Part simple_;
  bool simple_mode_ = false;
  QSizeGrip* grip_ = nullptr;
};

StatusBarWidget* bar_of(HWND hwnd) {
  Window* w = window_from_handle(hwnd);
  return w ? dynamic_cast<StatusBarWidget*>(w->widget.data()) : nullptr;
}

// Across the parent's client area at its bottom, at the bar's own height.
void dock(HWND hwnd, StatusBarWidget* bar) {
  // Handling WM_SIZE calls dock, so this flag stops a nested call while MoveWindow is running. It
  // is shared by every status bar.
  static bool docking = false;
  if (docking) return;
  RECT client{};
  if (!GetClientRect(GetParent(hwnd), &client)) return;
  const int h = bar->bar_height();
  docking = true;
  // Spans the full client width and sits flush with the client's bottom edge.
  MoveWindow(hwnd, 0, client.bottom - h, client.right, h, TRUE);
  docking = false;
}

LRESULT text_result(const Part& p) {
  // The low word is the text length capped at 0xFFFF, and the high word is the SBT_* kind.
  return MAKELRESULT(static_cast<WORD>(std::min<size_t>(p.text.size(), 0xFFFF)), p.kind);
}

LRESULT CALLBACK status_bar_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  StatusBarWidget* bar = bar_of(hwnd);
  if (!bar) return DefWindowProcW(hwnd, msg, wparam, lparam);
  switch (msg) {
    case WM_CREATE:
    case WM_SIZE:
      dock(hwnd, bar);
      return 0;
    case SB_SETPARTS:
      // wparam gives the count and lparam the array of right edges. An edge of -1 reaches the
      // right side.
      return bar->set_parts(reinterpret_cast<const int*>(lparam), static_cast<int>(wparam)) ? TRUE : FALSE;
    case SB_GETPARTS: {
      auto* edges = reinterpret_cast<int*>(lparam);
      // Copies at most wparam edges, but always returns the full part count. A null array copies
      // nothing.
      const int n = std::min(static_cast<int>(wparam), bar->part_count());
      for (int i = 0; edges && i < n; ++i) edges[i] = bar->edge(i);
      return bar->part_count();
    }
    case SB_SETTEXTW: {
      // The high byte of wparam carries the kind and the low byte the part index, so 255
      // (SB_SIMPLEID) reaches the simple part.
      const WORD kind = static_cast<WORD>(wparam & 0xFF00);
      const auto* text = reinterpret_cast<LPCWSTR>(lparam);
      // A null pointer or an owner-draw kind is stored as empty text.
      const std::wstring value = text && !(kind & SBT_OWNERDRAW) ? std::wstring(text) : std::wstring();
      return bar->set_text(LOBYTE(wparam), value, kind) ? TRUE : FALSE;
    }
    case SB_GETTEXTW:
    case SB_GETTEXTLENGTHW: {
      const Part* p = bar->part(LOBYTE(wparam));
      if (!p) return 0;
      if (msg == SB_GETTEXTW && lparam)  // Windows trusts the buffer to be large enough
        copy_to_buffer(p->text, reinterpret_cast<LPWSTR>(lparam), static_cast<int>(p->text.size() + 1));
      return text_result(*p);
    }
    case SB_SIMPLE:
      bar->set_simple(wparam != 0);
      return 0;
    case SB_ISSIMPLE:
      return bar->simple() ? TRUE : FALSE;
    case SB_GETRECT: {
      // Unlike the text messages, the whole wparam is the index here. The rect is the label's
      // geometry in the bar's own coordinates.
      const Part* p = bar->part(static_cast<int>(wparam));
      auto* rect = reinterpret_cast<RECT*>(lparam);
      if (!p || !rect) return FALSE;
      const QRect r = p->label->geometry();
      *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
      return TRUE;
    }
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<LPCWSTR>(lparam);
      // Window text becomes part 0 with kind 0. DefWindowProcW then handles the same message as
      // well.
      bar->set_text(0, text ? text : L"", 0);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    case WM_GETTEXT:
      // Answers from part 0's stored text rather than the default window text.
      return copy_to_buffer(bar->part(0)->text, reinterpret_cast<LPWSTR>(lparam), static_cast<int>(wparam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(bar->part(0)->text.size());
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

// Screen readers find the bar by its role (Orca reads it on request) and read its parts.
class StatusBarAccessible : public QAccessibleWidget {
 public:
  explicit StatusBarAccessible(StatusBarWidget* bar) : QAccessibleWidget(bar, QAccessible::StatusBar) {}

  // The child list is rebuilt from readable_parts on each call, so a child's index shifts as other
  // parts gain or lose text.
  int childCount() const override { return static_cast<int>(bar()->readable_parts().size()); }
  QAccessibleInterface* child(int index) const override {
    const std::vector<QLabel*> parts = bar()->readable_parts();
    if (index < 0 || index >= static_cast<int>(parts.size())) return nullptr;
    return QAccessible::queryAccessibleInterface(parts[static_cast<size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const std::vector<QLabel*> parts = bar()->readable_parts();
    for (size_t i = 0; child && i < parts.size(); ++i)
      if (child->object() == parts[i]) return static_cast<int>(i);
    return -1;
  }

 private:
  StatusBarWidget* bar() const { return static_cast<StatusBarWidget*>(object()); }
};

// Returns null for every other object, so Qt falls back to its other factories for them.
QAccessibleInterface* status_bar_accessible(const QString&, QObject* object) {
  auto* bar = dynamic_cast<StatusBarWidget*>(object);
  return bar ? new StatusBarAccessible(bar) : nullptr;
}

}  // namespace

// Gives an empty string for a handle that is not a status bar.
std::wstring status_bar_shown_text(HWND status_bar, int part) {
  StatusBarWidget* bar = bar_of(status_bar);
  return bar ? bar->shown_text(part) : std::wstring();
}

void register_status_bar_class() {
  // Installs the accessibility factory once, however many times the class is registered.
  static bool factory_installed = false;
  if (!factory_installed) {
    QAccessible::installFactory(status_bar_accessible);
    factory_installed = true;
  }
  register_builtin_class(STATUSCLASSNAMEW, status_bar_proc, [](Window* window, QWidget* parent) -> QWidget* {
    auto* bar = new StatusBarWidget(parent, (window->style & SBARS_SIZEGRIP) != 0);
    // A window created with text shows it in part 0.
    if (!window->text.empty()) bar->set_text(0, window->text, 0);
    return bar;
  });
}

}  // namespace win32
