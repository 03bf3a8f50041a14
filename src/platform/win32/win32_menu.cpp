// Menus: the model behind HMENU (the truth) and its Qt realisation as menu bars and
// popups. Qt menus are brought up to date from the model in place, when a popup is about
// to show, after DrawMenuBar and shortly after any change.
#include "platform/win32/win32_menu.h"

#include "platform/win32/win32_input.h"
#include "platform/win32/win32_internal.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct MenuItem {
  UINT type = MFT_STRING;  // MFT_SEPARATOR, MFT_RADIOCHECK
  UINT state = 0;          // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_HILITE, MF_DEFAULT
  UINT id = 0;             // popups carry their handle here, as on Windows
  HMENU submenu = nullptr;
  std::wstring text;
  ULONG_PTR data = 0;
  // Windows draws a check on any item; a screen reader needs to know which items can
  // carry one. An item is checkable once the program has checked or unchecked it.
  bool checkable = false;

  bool separator() const { return (type & MFT_SEPARATOR) != 0; }
  bool disabled() const { return (state & (MF_GRAYED | MF_DISABLED)) != 0; }
};

struct Menu {
  bool popup = false;
  std::vector<MenuItem> items;
};

constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;
constexpr int kMaxDepth = 16;

std::recursive_mutex g_menu_lock;
std::map<HMENU, Menu> g_menus;
// Handles start above every command id, so a popup's handle kept as its id never
// matches a command.
uintptr_t g_last_menu = 0x10000;
std::map<int, const MenuTemplate*> g_templates;

Menu* find_menu(HMENU handle) {
  auto it = g_menus.find(handle);
  return it == g_menus.end() ? nullptr : &it->second;
}

HMENU new_menu(bool popup) {
  std::lock_guard lock(g_menu_lock);
  HMENU handle = reinterpret_cast<HMENU>(++g_last_menu);
  g_menus[handle].popup = popup;
  return handle;
}

struct Place {
  HMENU menu = nullptr;
  int index = -1;
  explicit operator bool() const { return menu != nullptr; }
  MenuItem& item() const { return find_menu(menu)->items[index]; }
};

Place find_command(HMENU handle, UINT id, int depth = 0) {
  Menu* menu = find_menu(handle);
  if (!menu || depth > kMaxDepth) return {};
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& item = menu->items[i];
    if (item.separator()) continue;
    if (item.id == id) return {handle, static_cast<int>(i)};
    if (item.submenu) {
      if (Place inner = find_command(item.submenu, id, depth + 1)) return inner;
    }
  }
  return {};
}

Place locate(HMENU handle, UINT item, bool by_position) {
  Menu* menu = find_menu(handle);
  if (!menu) return {};
  if (by_position) {
    if (item < menu->items.size()) return {handle, static_cast<int>(item)};
    return {};
  }
  return find_command(handle, item);
}

// The popups from `handle` down to the item `id`: (menu, index) of each step, the
// last step being the item itself.
bool find_path(HMENU handle, UINT id, std::vector<Place>& path, int depth = 0) {
  Menu* menu = find_menu(handle);
  if (!menu || depth > kMaxDepth) return false;
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& item = menu->items[i];
    if (item.separator()) continue;
    path.push_back({handle, static_cast<int>(i)});
    if (!item.submenu && item.id == id) return true;
    if (item.submenu && find_path(item.submenu, id, path, depth + 1)) return true;
    path.pop_back();
  }
  return false;
}

MenuItem item_from_flags(UINT flags, UINT_PTR id, LPCWSTR text) {
  MenuItem item;
  if (flags & MF_SEPARATOR) {
    item.type = MFT_SEPARATOR;
    return item;
  }
  item.type = (flags & MF_RADIOCHECK) ? MFT_RADIOCHECK : MFT_STRING;
  item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
  item.checkable = (flags & (MF_CHECKED | MF_RADIOCHECK)) != 0;
  item.id = static_cast<UINT>(id);
  if (flags & MF_POPUP) item.submenu = reinterpret_cast<HMENU>(id);
  if (text) item.text = text;
  return item;
}

void destroy_locked(HMENU handle, int depth = 0) {
  auto it = g_menus.find(handle);
  if (it == g_menus.end() || depth > kMaxDepth) return;
  std::vector<HMENU> children;
  for (const MenuItem& item : it->second.items)
    if (item.submenu) children.push_back(item.submenu);
  g_menus.erase(it);
  for (HMENU child : children) destroy_locked(child, depth + 1);
}

std::vector<MenuItem> snapshot(HMENU handle) {
  std::lock_guard lock(g_menu_lock);
  Menu* menu = find_menu(handle);
  return menu ? menu->items : std::vector<MenuItem>{};
}

int index_in(HMENU parent, HMENU child) {
  std::lock_guard lock(g_menu_lock);
  if (Menu* menu = find_menu(parent)) {
    for (size_t i = 0; i < menu->items.size(); ++i)
      if (menu->items[i].submenu == child) return static_cast<int>(i);
  }
  return 0;
}

// ---- Qt realisation ----

// A menu bar of a window, or a popup shown by TrackPopupMenu, with every QMenu made for
// it. Those QMenus have no parent widget: the input filter queues keys only for widgets
// of our windows, so keys in an open menu stay with Qt and, as on Windows, the program's
// accelerators do not run while a menu is open.
struct Root {
  HWND owner = nullptr;
  HMENU menu = nullptr;
  bool bar = false;
  UINT flags = 0;
  QPointer<QWidget> widget;  // the QMenuBar or the tracked QMenu
  QPointer<QMainWindow> frame;
  std::vector<QPointer<QMenu>> menus;
  std::function<void(UINT)> choose;
  bool session = false;  // WM_INITMENU sent for the current opening
  // The session began with the keyboard elsewhere (Alt+letter, a context menu): the
  // focus never moves, so nothing tells the screen reader it is back there.
  bool tell_focus_at_end = false;
  QPointer<QWidget> focus_before;  // bars: what had the keyboard before the bar took it
};

std::vector<std::shared_ptr<Root>> g_roots;  // UI thread only
std::atomic<bool> g_refresh_pending{false};

const char* const kMenuProperty = "win32_hmenu";
const char* const kParentProperty = "win32_parent_hmenu";

HMENU handle_of(const QObject* object) {
  return object ? reinterpret_cast<HMENU>(object->property(kMenuProperty).value<quintptr>())
                : nullptr;
}

void sync_widget(QWidget* widget, HMENU handle, const std::shared_ptr<Root>& root, int depth);
void changed();

void begin_session(const std::shared_ptr<Root>& root) {
  if (root->session) return;
  root->session = true;
  root->tell_focus_at_end = !(root->bar && root->widget && root->widget->hasFocus());
  if (!(root->flags & TPM_NONOTIFY) && IsWindow(root->owner))
    SendMessageW(root->owner, WM_INITMENU, reinterpret_cast<WPARAM>(root->menu), 0);
}

// The menu is done once no popup shows and the bar has left menu mode. The screen
// reader is then told where the keyboard is again: a popup that closes moves no focus.
void end_session_later(const std::weak_ptr<Root>& weak) {
  QTimer::singleShot(0, qApp, [weak] {
    auto root = weak.lock();
    if (!root) return;
    for (const QPointer<QMenu>& menu : root->menus)
      if (menu && menu->isVisible()) return;
    if (root->bar && root->widget && root->widget->hasFocus()) {
      win32::menu_bar_key_done(root->widget);
      if (root->widget && root->widget->hasFocus()) return;
    }
    const bool tell = root->session && root->tell_focus_at_end;
    root->session = false;
    if (tell) win32::announce_focus(QApplication::focusWidget());
  });
}

// A popup is about to show: let the owner update it, then show what the model says.
void popup_showing(const std::shared_ptr<Root>& root, QMenu* qmenu) {
  QPointer<QMenu> guard(qmenu);
  HMENU handle = handle_of(qmenu);
  begin_session(root);
  if (!(root->flags & TPM_NONOTIFY) && IsWindow(root->owner)) {
    HMENU parent = reinterpret_cast<HMENU>(qmenu->property(kParentProperty).value<quintptr>());
    int index = parent ? index_in(parent, handle) : 0;
    SendMessageW(root->owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(handle),
                 MAKELPARAM(index, FALSE));
  }
  if (guard) sync_widget(guard, handle, root, 0);
}

QMenu* make_qmenu(HMENU handle, HMENU parent, const std::shared_ptr<Root>& root) {
  auto* qmenu = new QMenu();
  win32::mark_layer_menu(qmenu);
  qmenu->setProperty(kMenuProperty, QVariant::fromValue(reinterpret_cast<quintptr>(handle)));
  qmenu->setProperty(kParentProperty, QVariant::fromValue(reinterpret_cast<quintptr>(parent)));
  root->menus.push_back(qmenu);
  std::weak_ptr<Root> weak = root;
  QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [weak, qmenu] {
    if (auto r = weak.lock()) popup_showing(r, qmenu);
  });
  QObject::connect(qmenu, &QMenu::aboutToHide, qmenu, [weak] { end_session_later(weak); });
  return qmenu;
}

QAction* make_action(QWidget* widget, const MenuItem& item, const std::shared_ptr<Root>& root) {
  if (item.submenu) {
    QAction* opener = make_qmenu(item.submenu, handle_of(widget), root)->menuAction();
    win32::mark_menu_item_action(opener);
    return opener;
  }
  auto* action = new QAction(widget);
  win32::mark_menu_item_action(action);
  std::weak_ptr<Root> weak = root;
  QObject::connect(action, &QAction::triggered, action, [weak, action] {
    // Qt flips a checkable item when it is picked; the check is the program's to set.
    changed();
    auto r = weak.lock();
    if (r && r->choose) r->choose(action->data().toUInt());
  });
  return action;
}

void drop_action(QWidget* widget, QAction* action) {
  widget->removeAction(action);
  if (QMenu* sub = QMenu::menuInAction(action))
    sub->deleteLater();
  else
    action->deleteLater();
}

void apply(QAction* action, const MenuItem& item) {
  action->setSeparator(item.separator());
  if (item.separator()) {
    action->setCheckable(false);
    return;
  }
  // The text goes as is: '&' marks the mnemonic and Qt shows what follows '\t' as the
  // shortcut column. No QAction shortcut: keys go through the program's accelerators.
  QString text = win32::to_qstring(item.text);
  if (QMenu* sub = QMenu::menuInAction(action)) {
    if (sub->title() != text) sub->setTitle(text);
  } else if (action->text() != text) {
    action->setText(text);
  }
  action->setEnabled(!item.disabled());
  const bool checked = !item.submenu && (item.state & MF_CHECKED) != 0;
  action->setCheckable(checked || (item.checkable && !item.submenu));
  action->setChecked(checked);
  if (!item.submenu) action->setData(item.id);
}

// Brings the actions of a QMenuBar or QMenu in line with the model, reusing what fits.
void sync_widget(QWidget* widget, HMENU handle, const std::shared_ptr<Root>& root, int depth) {
  if (!widget || depth > kMaxDepth) return;
  std::vector<MenuItem> items = snapshot(handle);
  QList<QAction*> actions = widget->actions();
  QAction* default_action = nullptr;
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    QAction* action = i < static_cast<size_t>(actions.size()) ? actions[i] : nullptr;
    QMenu* sub = action ? QMenu::menuInAction(action) : nullptr;
    bool fits = action && (item.submenu ? sub && handle_of(sub) == item.submenu : !sub);
    if (!fits) {
      QAction* made = make_action(widget, item, root);
      widget->insertAction(action, made);
      if (action) {
        drop_action(widget, action);
        actions[i] = made;
      }
      action = made;
    }
    apply(action, item);
    if (item.state & MF_DEFAULT) default_action = action;
    if (item.submenu) sync_widget(QMenu::menuInAction(action), item.submenu, root, depth + 1);
  }
  for (qsizetype j = items.size(); j < actions.size(); ++j) drop_action(widget, actions[j]);
  if (auto* qmenu = qobject_cast<QMenu*>(widget)) qmenu->setDefaultAction(default_action);
}

void refresh_all() {
  auto roots = g_roots;
  for (const auto& root : roots)
    if (root->widget) sync_widget(root->widget, root->menu, root, 0);
}

// Any change: bring every realisation up to date once the current work is done.
void changed() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || g_refresh_pending.exchange(true)) return;
  QMetaObject::invokeMethod(
      app,
      [] {
        g_refresh_pending = false;
        refresh_all();
      },
      Qt::QueuedConnection);
}

void teardown(const std::shared_ptr<Root>& root) {
  for (const QPointer<QMenu>& qmenu : root->menus)
    if (qmenu) qmenu->deleteLater();
  root->menus.clear();
  root->choose = nullptr;
  std::erase(g_roots, root);
}

std::shared_ptr<Root> bar_root(HWND owner) {
  for (const auto& root : g_roots)
    if (root->bar && root->owner == owner) return root;
  return nullptr;
}

QMenu* realised(const std::shared_ptr<Root>& root, HMENU handle) {
  if (!root) return nullptr;
  for (const QPointer<QMenu>& qmenu : root->menus)
    if (qmenu && handle_of(qmenu) == handle) return qmenu;
  return nullptr;
}

QAction* action_for(QWidget* widget, UINT id) {
  if (!widget) return nullptr;
  for (QAction* action : widget->actions())
    if (!action->isSeparator() && !QMenu::menuInAction(action) && action->data().toUInt() == id)
      return action;
  return nullptr;
}

// The same, in the widget's submenus too: a test's answer may lie in one.
QAction* action_within(QWidget* widget, UINT id) {
  if (QAction* action = action_for(widget, id)) return action;
  if (!widget) return nullptr;
  for (QAction* action : widget->actions())
    if (QMenu* submenu = QMenu::menuInAction(action))
      if (QAction* found = action_within(submenu, id)) return found;
  return nullptr;
}

bool model_item_disabled(HMENU menu, UINT id, bool* found) {
  std::lock_guard lock(g_menu_lock);
  Place place = find_command(menu, id);
  *found = static_cast<bool>(place) && !place.item().submenu;
  return *found && place.item().disabled();
}

// Sends what Windows sends when the popups on the way to `id` open (WM_INITMENU, then
// WM_INITMENUPOPUP for each), refreshing their Qt menus. Returns the popup holding the
// item, or null when there is no such item.
HMENU open_path(HWND hwnd, HMENU bar, UINT id, const std::shared_ptr<Root>& root) {
  std::vector<Place> path;
  {
    std::lock_guard lock(g_menu_lock);
    if (!find_path(bar, id, path)) return nullptr;
  }
  if (root)
    begin_session(root);
  else
    SendMessageW(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  HMENU holder = bar;
  for (size_t step = 0; step + 1 < path.size(); ++step) {
    HMENU popup = nullptr;
    {
      std::lock_guard lock(g_menu_lock);
      Menu* menu = find_menu(path[step].menu);
      if (!menu || path[step].index >= static_cast<int>(menu->items.size())) return nullptr;
      popup = menu->items[path[step].index].submenu;
    }
    if (!popup) return nullptr;
    if (QMenu* qmenu = realised(root, popup)) {
      popup_showing(root, qmenu);
    } else {
      SendMessageW(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup),
                   MAKELPARAM(index_in(holder, popup), FALSE));
    }
    holder = popup;
  }
  if (root) root->session = false;
  return holder;
}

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

// ---- resources ----

void register_menu_template(int id, const MenuTemplate* templ) {
  std::lock_guard lock(g_menu_lock);
  g_templates[id] = templ;
}

static HMENU build_menu(const std::vector<MenuTemplateItem>& items, bool popup, int depth) {
  HMENU handle = new_menu(popup);
  for (const MenuTemplateItem& item : items) {
    if (item.flags & MF_SEPARATOR) {
      AppendMenuW(handle, MF_SEPARATOR, 0, nullptr);
    } else if (!item.children.empty() || (item.flags & MF_POPUP)) {
      HMENU sub = depth < kMaxDepth ? build_menu(item.children, true, depth + 1) : new_menu(true);
      AppendMenuW(handle, item.flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), item.text);
    } else {
      AppendMenuW(handle, item.flags, item.id, item.text);
    }
  }
  return handle;
}

HMENU LoadMenuW(HINSTANCE, LPCWSTR name) {
  if (!name) return nullptr;
  int id = 0;
  if (IS_INTRESOURCE(name)) {
    id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
  } else if (name[0] == L'#') {
    id = static_cast<int>(wcstol(name + 1, nullptr, 10));
  } else {
    return nullptr;
  }
  const MenuTemplate* templ = nullptr;
  {
    std::lock_guard lock(g_menu_lock);
    auto it = g_templates.find(id);
    if (it == g_templates.end()) return nullptr;
    templ = it->second;
  }
  return build_menu(templ->items, false, 0);
}

// ---- the model ----

HMENU CreateMenu() { return new_menu(false); }
HMENU CreatePopupMenu() { return new_menu(true); }

BOOL DestroyMenu(HMENU menu) {
  {
    std::lock_guard lock(g_menu_lock);
    if (!find_menu(menu)) return FALSE;
    destroy_locked(menu);
  }
  changed();
  return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard lock(g_menu_lock);
  Place place = locate(menu, static_cast<UINT>(position), true);
  return place ? place.item().submenu : nullptr;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard lock(g_menu_lock);
  Menu* m = find_menu(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard lock(g_menu_lock);
  Place place = locate(menu, static_cast<UINT>(position), true);
  if (!place || place.item().submenu) return static_cast<UINT>(-1);
  return place.item().id;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL by_position, LPMENUITEMINFOW info) {
  if (!info) return FALSE;
  std::lock_guard lock(g_menu_lock);
  Place place = locate(menu, item, by_position);
  if (!place) return FALSE;
  const MenuItem& it = place.item();
  UINT mask = info->fMask;
  if (mask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = it.type;
  if (mask & MIIM_STATE) info->fState = it.state;
  if (mask & MIIM_ID) info->wID = it.id;
  if (mask & MIIM_SUBMENU) info->hSubMenu = it.submenu;
  if (mask & MIIM_DATA) info->dwItemData = it.data;
  if (mask & MIIM_CHECKMARKS) info->hbmpChecked = info->hbmpUnchecked = nullptr;
  if (mask & MIIM_BITMAP) info->hbmpItem = nullptr;
  if ((mask & (MIIM_STRING | MIIM_TYPE)) && !it.separator()) {
    if (!info->dwTypeData || info->cch == 0)
      info->cch = static_cast<UINT>(it.text.size());
    else
      info->cch = win32::copy_to_buffer(it.text, info->dwTypeData, static_cast<int>(info->cch));
  }
  return TRUE;
}

static void apply_info(MenuItem& it, LPCMENUITEMINFOW info) {
  UINT mask = info->fMask;
  if (mask & (MIIM_FTYPE | MIIM_TYPE)) it.type = info->fType & (MFT_SEPARATOR | MFT_RADIOCHECK);
  if ((mask & MIIM_TYPE) && !(info->fType & MFT_SEPARATOR) && info->dwTypeData)
    it.text = info->dwTypeData;
  if (mask & MIIM_STRING) it.text = info->dwTypeData ? info->dwTypeData : L"";
  if (mask & MIIM_STATE) it.state = info->fState & kStateBits;
  if (it.state & MF_CHECKED || it.type & MFT_RADIOCHECK) it.checkable = true;
  if (mask & MIIM_SUBMENU) {
    it.submenu = info->hSubMenu;
    if (it.submenu && !(mask & MIIM_ID)) it.id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(it.submenu));
  }
  if (mask & MIIM_ID) it.id = info->wID;
  if (mask & MIIM_DATA) it.data = info->dwItemData;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL by_position, LPCMENUITEMINFOW info) {
  if (!info) return FALSE;
  {
    std::lock_guard lock(g_menu_lock);
    Place place = locate(menu, item, by_position);
    if (!place) return FALSE;
    apply_info(place.item(), info);
  }
  changed();
  return TRUE;
}

// Inserts before `position` (by position, where past the end appends) or before the item
// with that command.
static BOOL insert_item(HMENU menu, UINT position, bool by_position, MenuItem item) {
  {
    std::lock_guard lock(g_menu_lock);
    Menu* target = find_menu(menu);
    if (!target) return FALSE;
    size_t index = target->items.size();
    if (by_position) {
      if (position < index) index = position;
    } else {
      Place place = find_command(menu, position);
      if (!place) return FALSE;
      target = find_menu(place.menu);
      index = static_cast<size_t>(place.index);
    }
    target->items.insert(target->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  }
  changed();
  return TRUE;
}

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL by_position, LPCMENUITEMINFOW info) {
  if (!info) return FALSE;
  MenuItem made;
  apply_info(made, info);
  return insert_item(menu, item, by_position, std::move(made));
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max_count, UINT flags) {
  std::lock_guard lock(g_menu_lock);
  Place place = locate(menu, item, flags & MF_BYPOSITION);
  if (!place) return 0;
  const std::wstring& text = place.item().text;
  if (!buffer || max_count <= 0) return static_cast<int>(text.size());
  return win32::copy_to_buffer(text, buffer, max_count);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(g_menu_lock);
  Place place = locate(menu, item, flags & MF_BYPOSITION);
  if (!place) return static_cast<UINT>(-1);
  const MenuItem& it = place.item();
  UINT state = it.state | it.type;
  if (it.submenu) {
    Menu* sub = find_menu(it.submenu);
    state |= MF_POPUP | ((sub ? static_cast<UINT>(sub->items.size()) & 0xFF : 0) << 8);
  }
  return state;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  return insert_item(menu, static_cast<UINT>(-1), true, item_from_flags(flags, id_or_popup, text));
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  return insert_item(menu, position, flags & MF_BYPOSITION, item_from_flags(flags, id_or_popup, text));
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  {
    std::lock_guard lock(g_menu_lock);
    Place place = locate(menu, position, flags & MF_BYPOSITION);
    if (!place) return FALSE;
    MenuItem made = item_from_flags(flags, id_or_popup, text);
    HMENU old = place.item().submenu;
    made.data = place.item().data;
    made.checkable = made.checkable || (place.item().checkable && !made.separator() && !made.submenu);
    place.item() = std::move(made);
    // Replacing a popup item destroys the popup it opened.
    if (old && old != place.item().submenu) destroy_locked(old);
  }
  changed();
  return TRUE;
}

static BOOL remove_item(HMENU menu, UINT position, UINT flags, bool destroy) {
  {
    std::lock_guard lock(g_menu_lock);
    Place place = locate(menu, position, flags & MF_BYPOSITION);
    if (!place) return FALSE;
    HMENU sub = place.item().submenu;
    Menu* holder = find_menu(place.menu);
    holder->items.erase(holder->items.begin() + place.index);
    if (destroy && sub) destroy_locked(sub);
  }
  changed();
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return remove_item(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return remove_item(menu, position, flags, false); }

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  DWORD previous;
  {
    std::lock_guard lock(g_menu_lock);
    Place place = locate(menu, item, check & MF_BYPOSITION);
    if (!place) return static_cast<DWORD>(-1);
    MenuItem& it = place.item();
    previous = it.state & MF_CHECKED;
    it.state = (it.state & ~MF_CHECKED) | (check & MF_CHECKED);
    it.checkable = true;
  }
  changed();
  return previous;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  UINT previous;
  {
    std::lock_guard lock(g_menu_lock);
    Place place = locate(menu, item, enable & MF_BYPOSITION);
    if (!place) return -1;
    MenuItem& it = place.item();
    previous = it.state & (MF_GRAYED | MF_DISABLED);
    it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  }
  changed();
  return static_cast<BOOL>(previous);
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  bool found = false;
  {
    std::lock_guard lock(g_menu_lock);
    HMENU holder = menu;
    if (!(flags & MF_BYPOSITION)) {
      Place place = find_command(menu, first);
      if (!place) return FALSE;
      holder = place.menu;
    }
    Menu* m = find_menu(holder);
    if (!m) return FALSE;
    for (size_t i = 0; i < m->items.size(); ++i) {
      MenuItem& it = m->items[i];
      UINT key = (flags & MF_BYPOSITION) ? static_cast<UINT>(i) : it.id;
      if (it.separator() || it.submenu || key < first || key > last) continue;
      it.type |= MFT_RADIOCHECK;
      it.checkable = true;
      if (key == check) {
        it.state |= MF_CHECKED;
        found = true;
      } else {
        it.state &= ~MF_CHECKED;
      }
    }
  }
  changed();
  return found ? TRUE : FALSE;
}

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

// ---- context menus ----

namespace {

// The window that had the keyboard was just hidden (a tray icon's menu asked for right
// after hiding to it): the platform takes the activation away from the program a moment
// later, and Qt closes every popup when it does. A menu shown before that would vanish
// at once; it waits for it instead, briefly.
void let_pending_deactivation_come() {
  constexpr qint64 kLimitMs = 300;
  // The offscreen platform of tests deactivates at once, never later.
  static const bool deactivates_later = QGuiApplication::platformName() != QLatin1String("offscreen");
  if (!deactivates_later) return;
  const auto pending = [] {
    const QWindow* focus = QGuiApplication::focusWindow();
    return QGuiApplication::applicationState() == Qt::ApplicationActive && focus && !focus->isVisible();
  };
  if (!pending()) return;
  QElapsedTimer clock;
  clock.start();
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(int(kLimitMs));
  win32::run_modal_loop(nullptr, [&] { return !pending() || clock.elapsed() >= kLimitMs; });
}

}  // namespace

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  {
    std::lock_guard lock(g_menu_lock);
    if (!find_menu(menu)) return FALSE;
  }
  if (!win32::on_ui_thread()) return FALSE;

  UINT chosen = 0;
  auto root = std::make_shared<Root>();
  root->owner = owner;
  root->menu = menu;
  root->flags = flags;
  root->choose = [&chosen](UINT id) { chosen = id; };
  QMenu* qmenu = make_qmenu(menu, nullptr, root);
  QPointer<QMenu> guard(qmenu);
  root->widget = qmenu;
  g_roots.push_back(root);

  // Built once beforehand so that its size is known for the alignment flags.
  sync_widget(qmenu, menu, root, 0);
  QSize size = qmenu->sizeHint();
  if (flags & TPM_RIGHTALIGN)
    x -= size.width();
  else if (flags & TPM_CENTERALIGN)
    x -= size.width() / 2;
  if (flags & TPM_BOTTOMALIGN)
    y -= size.height();
  else if (flags & TPM_VCENTERALIGN)
    y -= size.height() / 2;

  int answer = 0;
  bool answered = win32::take_popup_menu_answer(&answer);
  const HWND active_before = GetActiveWindow();
  if (!answered && !win32::unattended()) let_pending_deactivation_come();
  qmenu->popup(QPoint(x, y));  // aboutToShow: WM_INITMENUPOPUP, then the model's items

  std::vector<std::wstring> texts;
  for (const MenuItem& item : snapshot(menu)) texts.push_back(item.separator() ? L"" : item.text);
  win32::record_popup_menu(texts);

  const bool waited = !answered && !win32::unattended();
  if (!waited) {
    if (answered && answer && guard) {
      QAction* action = action_within(guard, static_cast<UINT>(answer));
      if (action && action->isEnabled()) action->trigger();
    }
    if (guard) guard->hide();
  } else {
    // Opened from the keyboard: its first item is where the keyboard is, as the
    // screen reader hears it.
    if (win32::last_input_was_key() && guard) {
      for (QAction* item : guard->actions()) {
        if (!item->isSeparator() && item->isEnabled() && item->isVisible()) {
          guard->setActiveAction(item);
          break;
        }
      }
    }
    win32::run_modal_loop(nullptr, [&] { return !guard || !guard->isVisible(); });
  }
  // A popup never takes the activation on Windows; where the platform left none after
  // it (offscreen), the window that had it gets it back, with its focus.
  QApplication::processEvents();  // the platform's own account of what is active now
  if (!GetActiveWindow() && active_before && IsWindow(active_before) && IsWindowVisible(active_before))
    SetActiveWindow(active_before);
  // The keyboard never left the window: tell the screen reader it is back there.
  if (waited) win32::announce_focus(QApplication::focusWidget());
  root->session = false;
  teardown(root);

  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen && IsWindow(owner)) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return TRUE;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS*) {
  return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}
