// A window's menu bar: attached to its frame, menu mode by Alt and F10 as on Windows,
// and a command chosen through the menus.
#include "platform/win32/win32_menu_internal.h"

#include "platform/win32/win32_input.h"
#include "platform/win32/win32_internal.h"

#include <QMainWindow>
#include <QMenuBar>



using namespace win32::menus;

namespace {

// Alt opens the menu bar only when released with no other key pressed since it went
// down (Alt+Shift+X is an accelerator, not the menu). Watches Qt's key presses before
// the input filter queues them.
bool g_alt_alone = false;

std::shared_ptr<Root> root_of_bar(const QObject* bar) {
  for (const auto& root : g_roots)
    if (root->bar && root->widget == bar) return root;
  return nullptr;
}

// Menu mode ends as Windows ends it: Escape, or Alt alone or F10 again.
void leave_menu_mode(QMenuBar* bar) {
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  win32::send_unfiltered(bar, &escape);
}

// The bar of ours in menu mode (it has the keyboard), or null.
QMenuBar* bar_in_menu_mode() {
  auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget());
  return bar && root_of_bar(bar) ? bar : nullptr;
}

bool g_alt_held = false;
bool g_alt_began_in_menu = false;  // Alt went down while the bar had the keyboard

class AltWatch : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) {
      if (auto root = root_of_bar(object)) end_session_later(root);
      return false;
    }
    if (event->type() == QEvent::FocusIn) {
      // The bar takes the keyboard: leaving it moves the focus back, which tells.
      if (auto root = root_of_bar(object)) root->tell_focus_at_end = false;
      return false;
    }
    // Only what comes from the keyboard: not the layer handing a queued key on. (Qt's
    // desktop platform marks no key event as spontaneous, so that cannot tell.) A key
    // is seen more than once on its way (its window, then the widget): that is harmless.
    if (win32::delivering_unfiltered()) return false;
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Alt) {
        if (!g_alt_held && !key->isAutoRepeat()) {
          g_alt_alone = true;
          g_alt_began_in_menu = bar_in_menu_mode() != nullptr;
        }
        g_alt_held = true;
        return false;
      }
      g_alt_alone = false;
      QMenuBar* bar = bar_in_menu_mode();
      if (bar && key->key() == Qt::Key_F10 && !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
        leave_menu_mode(bar);
        return true;
      }
    } else if (event->type() == QEvent::KeyRelease) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() != Qt::Key_Alt) return false;
      g_alt_held = false;
      if (!g_alt_began_in_menu) return false;
      // Alt alone in menu mode leaves it (Qt's bar may have left already), and the
      // release goes no further, so that it does not open the bar again.
      g_alt_began_in_menu = false;
      const bool alone = g_alt_alone;
      g_alt_alone = false;
      if (!alone) return false;
      if (QMenuBar* bar = bar_in_menu_mode()) leave_menu_mode(bar);
      return true;
    } else if (event->type() == QEvent::MouseButtonPress) {
      g_alt_alone = false;
    }
    return false;
  }
};

void install_alt_watch() {
  static AltWatch* watch = nullptr;
  if (watch || !qApp) return;
  watch = new AltWatch();
  watch->setParent(qApp);
  qApp->installEventFilter(watch);  // after the input filter, so it sees keys first
  QObject::connect(qApp, &QApplication::focusChanged, watch, [](QWidget* old, QWidget* now) {
    auto root = root_of_bar(now);
    if (root && old && old != now && old->window() == now->window()) root->focus_before = old;
  });
}

// Alt alone and F10 give the bar the keyboard with its first menu highlighted and not
// open, as Windows does. Qt's bar does exactly that when it sees Alt pressed and
// released alone over its window: it is shown that, past the input filter.
bool enter_menu_mode(QMenuBar* bar) {
  QWidget* frame = bar->parentWidget();
  if (!frame) return false;
  // As the keyboard reports them: the modifiers from before each key (Qt flips Alt's
  // own bit when it is read).
  QKeyEvent alt_down(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
  win32::send_unfiltered(frame, &alt_down);
  QKeyEvent alt_up(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
  win32::send_unfiltered(frame, &alt_up);
  return bar->hasFocus() && bar->activeAction();
}

void open_bar_action(QMenuBar* bar, QAction* action) {
  bar->setActiveAction(action);
  QMenu* popup = QMenu::menuInAction(action);
  if (!popup || !popup->isVisible()) return;
  for (QAction* item : popup->actions()) {
    if (!item->isSeparator() && item->isEnabled() && item->isVisible()) {
      popup->setActiveAction(item);
      break;
    }
  }
}


}  // namespace

// ---- windows and their menu bars ----

HMENU GetMenu(HWND hwnd) {
  win32::Window* window = win32::window_from_handle(hwnd);
  return window ? window->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  win32::Window* window = win32::window_from_handle(hwnd);
  if (!window) return FALSE;
  win32::run_on_ui_thread([&] {
    window->menu = menu;
    win32::attach_menu_bar(window, menu);
  });
  return TRUE;
}

BOOL DrawMenuBar(HWND hwnd) {
  if (!win32::window_from_handle(hwnd)) return FALSE;
  if (!win32::on_ui_thread()) {
    changed();
    return TRUE;
  }
  if (auto root = bar_root(hwnd)) sync_widget(root->widget, root->menu, root, 0);
  return TRUE;
}

namespace win32 {

void attach_menu_bar(Window* window, HMENU menu) {
  if (!window) return;
  install_alt_watch();
  if (auto old = bar_root(window->handle)) {
    teardown(old);
    if (old->frame && old->frame->menuWidget() == old->widget) old->frame->setMenuBar(nullptr);
  }
  QMainWindow* frame = window->frame;
  if (!frame || !menu) return;

  auto root = std::make_shared<Root>();
  root->owner = window->handle;
  root->menu = menu;
  root->bar = true;
  root->frame = frame;
  HWND owner = window->handle;
  root->choose = [owner](UINT id) { PostMessageW(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0); };
  auto* bar = new QMenuBar(frame);
  bar->setNativeMenuBar(false);  // keep it in the window, where the screen reader finds it
  win32::mark_layer_menu(bar);
  bar->setProperty(kMenuProperty, QVariant::fromValue(reinterpret_cast<quintptr>(menu)));
  root->widget = bar;
  g_roots.push_back(root);
  sync_widget(bar, menu, root, 0);
  frame->setMenuBar(bar);
  std::weak_ptr<Root> weak = root;
  QObject::connect(bar, &QObject::destroyed, [weak] {
    if (auto r = weak.lock()) teardown(r);
  });
}

void detach_menu(HMENU menu) {
  auto roots = g_roots;
  for (const auto& root : roots) {
    if (!root->bar || root->menu != menu) continue;
    teardown(root);
    if (root->frame && root->widget && root->frame->menuWidget() == root->widget)
      root->frame->setMenuBar(nullptr);
  }
  // A window's menu dies with the window, as on Windows.
  DestroyMenu(menu);
}

QWidget* focus_before_menu_bar(QWidget* bar) {
  auto root = root_of_bar(bar);
  return root ? root->focus_before.data() : nullptr;
}

void menu_bar_key_done(QObject* object) {
  auto* bar = qobject_cast<QMenuBar*>(object);
  if (!bar || !bar->hasFocus() || bar->activeAction()) return;
  for (QAction* action : bar->actions())
    if (QMenu* popup = QMenu::menuInAction(action); popup && popup->isVisible()) return;
  focus_back_in(window_from_widget(bar));
}

bool menu_bar_key(Window* window, UINT msg, WPARAM vk, LPARAM) {
  if (!window) return false;
  auto root = bar_root(window->handle);
  auto* bar = root ? qobject_cast<QMenuBar*>(root->widget.data()) : nullptr;
  if (!bar || !bar->isVisible()) return false;
  QList<QAction*> actions = bar->actions();
  bool alt_alone = g_alt_alone;
  if (msg == WM_SYSKEYUP && vk == VK_MENU) g_alt_alone = false;
  bool open_first = (msg == WM_SYSKEYUP && vk == VK_MENU && alt_alone) ||
                    (msg == WM_SYSKEYDOWN && vk == VK_F10 && GetKeyState(VK_SHIFT) >= 0 &&
                     GetKeyState(VK_CONTROL) >= 0);
  if (open_first) {
    if (enter_menu_mode(bar)) {
      begin_session(root);
      return true;
    }
    // A bar that takes no keyboard focus: its first popup opens instead.
    for (QAction* action : actions) {
      if (!action->isSeparator() && action->isEnabled() && action->isVisible()) {
        open_bar_action(bar, action);
        return true;
      }
    }
    return false;
  }
  if (msg != WM_SYSKEYDOWN || vk == VK_MENU || vk == VK_F10) return false;
  wchar_t wanted = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(vk)));
  for (QAction* action : actions) {
    if (action->isEnabled() && mnemonic_of(from_qstring(action->text())) == wanted) {
      open_bar_action(bar, action);
      return true;
    }
  }
  return false;
}

bool menu_command_greyed(HWND hwnd, UINT command) {
  Window* window = window_from_handle(hwnd);
  if (!window || !window->menu) return false;
  HMENU bar = window->menu;
  if (!open_path(hwnd, bar, command, bar_root(hwnd))) return false;
  bool found = false;
  bool disabled = model_item_disabled(bar, command, &found);
  return found && disabled;
}

bool choose_menu_item(HWND hwnd, UINT command) {
  Window* window = window_from_handle(hwnd);
  if (!window || !window->menu) return false;
  auto root = bar_root(hwnd);
  HMENU holder = open_path(hwnd, window->menu, command, root);
  if (!holder) return false;
  bool found = false;
  if (model_item_disabled(holder, command, &found) || !found) return false;
  QWidget* qholder = realised(root, holder);
  if (!qholder && root && holder == root->menu) qholder = root->widget;
  if (QAction* action = action_for(qholder, command)) {
    if (!action->isEnabled()) return false;
    action->trigger();  // the bar's own path: posts WM_COMMAND
    return true;
  }
  PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(command, 0), 0);
  return true;
}

}  // namespace win32
