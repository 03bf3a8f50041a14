// Menus realised in Qt: menu bars and popups brought up to date from the model in place,
// when a popup is about to show, after DrawMenuBar and shortly after any change.
#include "platform/win32/win32_menu_internal.h"

#include "platform/win32/win32_input.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_owner_checks.h"

#include <QMenu>
#include <QTimer>


namespace win32::menus {

std::vector<std::shared_ptr<Root>> g_roots;  // UI thread only
std::atomic<bool> g_refresh_pending{false};

HMENU handle_of(const QObject* object) {
  return object ? reinterpret_cast<HMENU>(object->property(kMenuProperty).value<quintptr>())
                : nullptr;
}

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
  SORVELIN_EXPECT_UI_THREAD();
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
  SORVELIN_EXPECT_UI_THREAD();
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

}  // namespace win32::menus
