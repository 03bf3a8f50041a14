// What tests read of the accessibility layer beyond names: roles, states, key bindings,
// the objects under a control, and the events sent with the name they carried.
#pragma once

#include "platform/win32/win32_window.h"

#include <string>
#include <vector>

namespace win32_test {

// One accessible object as a screen reader is given it.
struct AccessibleNode {
  std::wstring name;
  std::wstring value;
  std::wstring role;  // "push button", "check box", "page tab", "combo box" ...
  bool focused = false;
  bool selectable = false;
  bool selected = false;
  bool checkable = false;
  bool checked = false;
  bool invisible = false;
  std::vector<std::wstring> key_bindings;  // of the default action, empty ones left out
};

AccessibleNode accessible_node(HWND control);
// The objects right under a control's accessible object, in order.
std::vector<AccessibleNode> accessible_children(HWND control);
// Every object under a window's accessible object, depth first (the window itself not).
std::vector<AccessibleNode> accessible_tree(HWND window);
// The menu item of a command in a window's menu bar, as the accessibility layer shows
// it (the menus are built for it first).
AccessibleNode accessible_menu_item(HWND window, int command_id);

// Accessibility events recorded since record_accessibility_events(true), with the name
// the object had when each was sent; the record is emptied.
enum class EventKind { focus, name_changed, description_changed, value_changed, state_changed, selection, other };
struct AccessibleEvent {
  EventKind kind;
  HWND window;  // the window of ours the object belongs to (null for none)
  int child;
  std::wstring name;
};
std::vector<AccessibleEvent> take_accessible_events();

}  // namespace win32_test
