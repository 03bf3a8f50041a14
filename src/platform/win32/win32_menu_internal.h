// The menus' insides, shared by the files of the menu calls: the model behind HMENU
// (the truth, under g_menu_lock) and its Qt realisation (the UI thread's). Only the
// menu files include it.
#pragma once

#include "platform/win32/win32_menu.h"
#include "platform/posix/owner_checks.h"

#include <QPointer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QObject;
class QWidget;

namespace win32::menus {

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

extern OwnedRecursiveMutex g_menu_lock;
extern std::map<HMENU, Menu> g_menus;
extern uintptr_t g_last_menu;
extern std::map<int, const MenuTemplate*> g_templates;

Menu* find_menu(HMENU handle);

struct Place {
  HMENU menu = nullptr;
  int index = -1;
  explicit operator bool() const { return menu != nullptr; }
  MenuItem& item() const { return find_menu(menu)->items[index]; }
};

HMENU new_menu(bool popup);
Place find_command(HMENU handle, UINT id, int depth = 0);
Place locate(HMENU handle, UINT item, bool by_position);
bool find_path(HMENU handle, UINT id, std::vector<Place>& path, int depth = 0);
MenuItem item_from_flags(UINT flags, UINT_PTR id, LPCWSTR text);
void destroy_locked(HMENU handle, int depth = 0);
std::vector<MenuItem> snapshot(HMENU handle);
int index_in(HMENU parent, HMENU child);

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

extern std::vector<std::shared_ptr<Root>> g_roots;  // UI thread only
extern std::atomic<bool> g_refresh_pending;

inline constexpr const char* kMenuProperty = "win32_hmenu";
inline constexpr const char* kParentProperty = "win32_parent_hmenu";

HMENU handle_of(const QObject* object);
void begin_session(const std::shared_ptr<Root>& root);
void end_session_later(const std::weak_ptr<Root>& weak);
void popup_showing(const std::shared_ptr<Root>& root, QMenu* qmenu);
QMenu* make_qmenu(HMENU handle, HMENU parent, const std::shared_ptr<Root>& root);
QAction* make_action(QWidget* widget, const MenuItem& item, const std::shared_ptr<Root>& root);
void drop_action(QWidget* widget, QAction* action);
void apply(QAction* action, const MenuItem& item);
void sync_widget(QWidget* widget, HMENU handle, const std::shared_ptr<Root>& root, int depth);
void refresh_all();
void changed();
void teardown(const std::shared_ptr<Root>& root);
std::shared_ptr<Root> bar_root(HWND owner);
QMenu* realised(const std::shared_ptr<Root>& root, HMENU handle);
QAction* action_for(QWidget* widget, UINT id);
QAction* action_within(QWidget* widget, UINT id);
bool model_item_disabled(HMENU menu, UINT id, bool* found);
HMENU open_path(HWND hwnd, HMENU bar, UINT id, const std::shared_ptr<Root>& root);

}  // namespace win32::menus
