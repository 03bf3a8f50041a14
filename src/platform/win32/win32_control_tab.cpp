// The tab control: only the tabs (a QTabBar); the program shows and hides the page
// controls itself. A change the user makes is first put to the parent with
// TCN_SELCHANGING, which may refuse it, then told with TCN_SELCHANGE.
#include "platform/win32/win32_commctrl.h"
#include "platform/win32/win32_internal.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QWheelEvent>

#include <algorithm>

namespace win32 {
namespace {

constexpr int kDisplayMargin = 2;

struct TabItem {
  std::wstring text;
  int image = -1;
  LPARAM param = 0;
};

struct TabData : ControlData {
  std::vector<TabItem> items;  // in the bar's order
};

bool parent_allows_change(HWND hwnd) { return notify_parent(hwnd, TCN_SELCHANGING) == 0; }

class TabBarWidget : public QTabBar {
 public:
  explicit TabBarWidget(QWidget* parent) : QTabBar(parent) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      const int index = tabAt(event->position().toPoint());
      Window* w = window_from_widget(this);
      if (w && index >= 0 && index != currentIndex() && !parent_allows_change(w->handle)) {
        event->accept();
        return;
      }
    }
    QTabBar::mousePressEvent(event);
  }
  // Windows' tabs do not turn with the wheel, and arrows are the procedure's, so
  // nothing changes the page without asking the parent first.
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }
  void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

// "&General" is shown as Windows shows it, without Qt making a shortcut of it.
QString shown_text(const std::wstring& text) {
  QString shown = strip_mnemonic(to_qstring(text));
  shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return shown;
}

int tab_height(const QTabBar* bar) {
  if (bar->count() > 0) return bar->tabRect(0).height();
  return bar->fontMetrics().height() + 12;
}

void user_select(HWND hwnd, QTabBar* bar, int index) {
  if (index < 0 || index >= bar->count() || index == bar->currentIndex()) return;
  if (!parent_allows_change(hwnd) || !IsWindow(hwnd)) return;
  bar->setCurrentIndex(index);  // currentChanged tells the parent
}

void fill_item(TabItem* item, const TCITEMW& from) {
  if (from.mask & TCIF_TEXT) item->text = from.pszText ? from.pszText : L"";
  if (from.mask & TCIF_IMAGE) item->image = from.iImage;
  if (from.mask & TCIF_PARAM) item->param = from.lParam;
}

LRESULT CALLBACK tab_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = window_from_handle(hwnd);
  auto* bar = w ? dynamic_cast<TabBarWidget*>(w->widget.data()) : nullptr;
  auto* data = w ? dynamic_cast<TabData*>(w->control.get()) : nullptr;
  if (!bar || !data) return DefWindowProcW(hwnd, msg, wparam, lparam);
  const int count = bar->count();
  const int index = static_cast<int>(wparam);
  const bool valid = index >= 0 && index < count;
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      if (wparam == VK_LEFT || wparam == VK_RIGHT) {
        user_select(hwnd, bar, bar->currentIndex() + (wparam == VK_LEFT ? -1 : 1));
        return 0;
      }
      break;
    case TCM_GETITEMCOUNT:
      return count;
    case TCM_INSERTITEMW: {
      const auto* from = reinterpret_cast<const TCITEMW*>(lparam);
      if (!from || index < 0) return -1;
      const int at = std::min(index, count);
      TabItem item;
      fill_item(&item, *from);
      data->items.insert(data->items.begin() + at, item);
      ProgrammaticChange quiet;
      bar->insertTab(at, shown_text(item.text));
      return at;
    }
    case TCM_SETITEMW: {
      const auto* from = reinterpret_cast<const TCITEMW*>(lparam);
      if (!from || !valid) return FALSE;
      TabItem& item = data->items[static_cast<size_t>(index)];
      fill_item(&item, *from);
      const QString shown = shown_text(item.text);
      if (bar->tabText(index) != shown) bar->setTabText(index, shown);
      return TRUE;
    }
    case TCM_GETITEMW: {
      auto* to = reinterpret_cast<TCITEMW*>(lparam);
      if (!to || !valid) return FALSE;
      const TabItem& item = data->items[static_cast<size_t>(index)];
      if ((to->mask & TCIF_TEXT) && to->pszText) copy_to_buffer(item.text, to->pszText, to->cchTextMax);
      if (to->mask & TCIF_IMAGE) to->iImage = item.image;
      if (to->mask & TCIF_PARAM) to->lParam = item.param;
      return TRUE;
    }
    case TCM_DELETEITEM: {
      if (!valid) return FALSE;
      data->items.erase(data->items.begin() + index);
      ProgrammaticChange quiet;
      bar->removeTab(index);
      return TRUE;
    }
    case TCM_DELETEALLITEMS: {
      data->items.clear();
      ProgrammaticChange quiet;
      while (bar->count() > 0) bar->removeTab(bar->count() - 1);
      return TRUE;
    }
    case TCM_GETCURSEL:
      return bar->currentIndex();
    case TCM_SETCURSEL: {
      if (!valid) return -1;
      const int previous = bar->currentIndex();
      ProgrammaticChange quiet;
      bar->setCurrentIndex(index);
      return previous;
    }
    case TCM_ADJUSTRECT: {
      auto* rect = reinterpret_cast<RECT*>(lparam);
      if (!rect) return 0;
      // FALSE: the window's rectangle in, the display area out; TRUE: the reverse.
      const int sign = wparam ? -1 : 1;
      rect->top += sign * (tab_height(bar) + kDisplayMargin);
      rect->left += sign * kDisplayMargin;
      rect->right -= sign * kDisplayMargin;
      rect->bottom -= sign * kDisplayMargin;
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

void register_tab_control_class() {
  register_builtin_class(WC_TABCONTROLW, tab_proc, [](Window* window, QWidget* parent) -> QWidget* {
    auto* bar = new TabBarWidget(parent);
    bar->setFocusPolicy(Qt::StrongFocus);  // a click focuses it, as on Windows
    bar->setExpanding(false);
    bar->setUsesScrollButtons(true);
    bar->setElideMode(Qt::ElideNone);
    window->control = std::make_unique<TabData>();
    QObject::connect(bar, &QTabBar::currentChanged, bar, [bar](int) {
      if (programmatic_change()) return;
      if (Window* w = window_from_widget(bar)) notify_parent(w->handle, TCN_SELCHANGE);
    });
    return bar;
  });
}

}  // namespace win32
