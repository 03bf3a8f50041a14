// The tab control: only the tabs (a QTabBar); the program shows and hides the page
// controls itself. A change the user makes is first put to the parent with
// TCN_SELCHANGING, which may refuse it, then told with TCN_SELCHANGE.
#include "platform/win32/win32_commctrl.h"
#include "platform/win32/win32_input.h"
#include "platform/win32/win32_internal.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QWheelEvent>

#include <algorithm>

namespace win32 {
namespace {

constexpr int kDisplayMargin = 2;
const char* const kShownTabProperty = "win32_shown_tab";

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

// The tabs as a screen reader reads them: a page tab list named by the page that shows,
// whose tabs say which one is selected. Qt's own list keeps no "selected" on its tabs and
// never says that its name followed the page.
class PageTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  PageTabAccessible(QTabBar* bar, int index) : bar_(bar), index_(index) {}

  bool isValid() const override { return bar_ && index_ < bar_->count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(bar_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text kind) const override {
    if (!isValid() || kind != QAccessible::Name) return {};
    return bar_->tabText(index_).replace(QStringLiteral("&&"), QStringLiteral("&"));
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect local = bar_->tabRect(index_);
    return QRect(bar_->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    const bool current = index_ == bar_->currentIndex();
    s.selectable = true;
    s.selected = current;
    s.focusable = true;
    s.focused = current && bar_->hasFocus();
    s.disabled = !bar_->isTabEnabled(index_);
    s.invisible = !bar_->isVisible() || !bar_->isTabVisible(index_);
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    Window* w = bar_ ? window_from_widget(bar_) : nullptr;
    if (w && name == pressAction()) user_select(w->handle, bar_, index_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QTabBar> bar_;
  int index_;
};

class PageTabListAccessible : public QAccessibleWidget {
 public:
  explicit PageTabListAccessible(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
  ~PageTabListAccessible() override {
    for (QAccessible::Id id : tabs_) QAccessible::deleteAccessibleInterface(id);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Name) return QAccessibleWidget::text(kind);
    if (!bar()->accessibleName().isEmpty()) return bar()->accessibleName();
    QAccessibleInterface* shown = child(bar()->currentIndex());
    return shown ? shown->text(QAccessible::Name) : QString();
  }
  int childCount() const override { return bar()->count(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= bar()->count()) return nullptr;
    auto it = tabs_.find(index);
    if (it == tabs_.end()) it = tabs_.insert(index, QAccessible::registerAccessibleInterface(new PageTabAccessible(bar(), index)));
    return QAccessible::accessibleInterface(it.value());
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child || child->role() != QAccessible::PageTab) return -1;
    for (auto it = tabs_.begin(); it != tabs_.end(); ++it)
      if (QAccessible::accessibleInterface(it.value()) == child) return it.key() < bar()->count() ? it.key() : -1;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = bar()->mapFromGlobal(QPoint(x, y));
    const int index = bar()->tabAt(local);
    return index >= 0 ? child(index) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    return bar()->hasFocus() ? child(bar()->currentIndex()) : nullptr;
  }
  // With the keyboard on the row its shown tab is what is focused, not the row as well: a
  // reader finding both would take the row for a second control.
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (s.focused && bar()->currentIndex() >= 0) s.focused = false;
    return s;
  }

 private:
  QTabBar* bar() const { return static_cast<QTabBar*>(object()); }
  mutable QMap<int, QAccessible::Id> tabs_;
};

QAccessibleInterface* tab_bar_accessible(const QString&, QObject* object) {
  auto* bar = dynamic_cast<TabBarWidget*>(object);
  return bar ? new PageTabListAccessible(bar) : nullptr;
}

// The page that shows changed, by the user or the program: the list's name follows it,
// the two tabs say which is selected now, and a reader in the list hears the new tab
// (Qt says that itself while accessibility is active).
void tell_page_change(QTabBar* bar, int previous, int current) {
  if (previous == current) return;
  QAccessibleEvent name(bar, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&name);
  QAccessible::State selected;
  selected.selected = true;
  for (int index : {previous, current}) {
    if (index < 0 || index >= bar->count()) continue;
    QAccessibleStateChangeEvent change(bar, selected);
    change.setChild(index);
    QAccessible::updateAccessibility(&change);
  }
  if (current >= 0 && !QAccessible::isActive()) announce_selection(bar, current);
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
      // Ctrl+Tab and Ctrl+Shift+Tab go round the pages, as in the desktop's tabbed dialogs.
      if (wparam == VK_TAB && GetKeyState(VK_CONTROL) < 0 && count > 1) {
        const int step = GetKeyState(VK_SHIFT) < 0 ? count - 1 : 1;
        user_select(hwnd, bar, (std::max(bar->currentIndex(), 0) + step) % count);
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
  static bool factory_installed = false;
  if (!factory_installed) {
    QAccessible::installFactory(tab_bar_accessible);
    factory_installed = true;
  }
  register_builtin_class(WC_TABCONTROLW, tab_proc, [](Window* window, QWidget* parent) -> QWidget* {
    auto* bar = new TabBarWidget(parent);
    bar->setProperty(kShownTabProperty, -1);
    bar->setFocusPolicy(Qt::StrongFocus);  // a click focuses it, as on Windows
    bar->setExpanding(false);
    bar->setUsesScrollButtons(true);
    bar->setElideMode(Qt::ElideNone);
    window->control = std::make_unique<TabData>();
    QObject::connect(bar, &QTabBar::currentChanged, bar, [bar](int index) {
      const int previous = bar->property(kShownTabProperty).toInt();
      bar->setProperty(kShownTabProperty, index);
      tell_page_change(bar, previous, index);
      if (programmatic_change()) return;
      if (Window* w = window_from_widget(bar)) notify_parent(w->handle, TCN_SELCHANGE);
    });
    return bar;
  });
}

}  // namespace win32
