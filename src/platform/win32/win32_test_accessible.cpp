// Readers of the accessibility layer for tests: what a screen reader would be given.
#include "platform/win32/win32_test_accessible.h"

#include "platform/win32/win32_internal.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QMenuBar>

using namespace win32;

namespace win32_test {
namespace {

// Tests compare roles by these names. A role not listed comes back as "role " followed by its enum
// value, so a failing assertion still shows which role it got.
std::wstring role_name(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton: return L"push button";
    case QAccessible::CheckBox: return L"check box";
    case QAccessible::RadioButton: return L"radio button";
    case QAccessible::PageTab: return L"page tab";
    case QAccessible::PageTabList: return L"page tab list";
    case QAccessible::ComboBox: return L"combo box";
    case QAccessible::EditableText: return L"text";
    case QAccessible::StaticText: return L"label";
    case QAccessible::List: return L"list";
    case QAccessible::ListItem: return L"list item";
    case QAccessible::MenuItem: return L"menu item";
    case QAccessible::StatusBar: return L"status bar";
    case QAccessible::Grip: return L"grip";
    case QAccessible::Dialog: return L"dialog";
    case QAccessible::Window: return L"window";
    case QAccessible::Client: return L"client";
    default: return L"role " + std::to_wstring(static_cast<int>(role));
  }
}

AccessibleNode node_of(QAccessibleInterface* iface) {
  AccessibleNode node;
  // A null or invalid interface gives a default node: empty strings, every flag false and no key
  // bindings.
  if (!iface || !iface->isValid()) return node;
  node.name = from_qstring(iface->text(QAccessible::Name));
  node.value = from_qstring(iface->text(QAccessible::Value));
  node.role = role_name(iface->role());
  const QAccessible::State s = iface->state();
  node.focused = s.focused;
  node.selectable = s.selectable;
  node.selected = s.selected;
  node.checkable = s.checkable;
  node.checked = s.checked;
  node.invisible = s.invisible;
  // The press action's bindings are read when the object offers it; otherwise the first action it
  // lists is used. An object with no actions, or with no listed names, keeps no bindings.
  if (QAccessibleActionInterface* actions = iface->actionInterface()) {
    const QStringList names = actions->actionNames();
    const QString action = names.contains(QAccessibleActionInterface::pressAction())
                               ? QAccessibleActionInterface::pressAction()
                               : (names.isEmpty() ? QString() : names.front());
    if (!action.isEmpty())
      for (const QString& binding : actions->keyBindingsForAction(action))
        if (!binding.isEmpty()) node.key_bindings.push_back(from_qstring(binding));
  }
  return node;
}

// Null when the handle is not one of the layer's windows or has no widget, so every caller gets an
// empty result for such handles.
QAccessibleInterface* interface_of(HWND control) {
  Window* w = window_from_handle(control);
  return w && w->widget ? QAccessible::queryAccessibleInterface(w->widget) : nullptr;
}

// Pre-order: each child is listed before its own children, which gives the depth-first order. It
// starts at depth 0 for the window's own children, so the cap stops listing objects more than 13
// levels below the window and ends the recursion on a tree that never bottoms out.
void walk(QAccessibleInterface* iface, std::vector<AccessibleNode>& out, int depth) {
  if (!iface || depth > 12) return;
  for (int i = 0; i < iface->childCount(); ++i) {
    QAccessibleInterface* child = iface->child(i);
    if (!child) continue;
    out.push_back(node_of(child));
    walk(child, out, depth + 1);
  }
}

// Commands are matched by the integer in the action's data. Separators and actions with no data
// never match, and an action that opens a submenu is only searched through, never matched itself.
// The first match in menu order wins, and menus nested more than 8 levels deep are not searched.
QAction* find_action(const QList<QAction*>& actions, int id, int depth) {
  if (depth > 8) return nullptr;
  for (QAction* action : actions) {
    if (QMenu* sub = action->menu()) {
      if (QAction* found = find_action(sub->actions(), id, depth + 1)) return found;
    } else if (!action->isSeparator() && action->data().isValid() && action->data().toInt() == id) {
      return action;
    }
  }
  return nullptr;
}

EventKind kind_of(int type) {
  // All four selection events fold into one kind, so tests need not know which of them Qt sent.
  switch (static_cast<QAccessible::Event>(type)) {
    case QAccessible::Focus: return EventKind::focus;
    case QAccessible::NameChanged: return EventKind::name_changed;
    case QAccessible::DescriptionChanged: return EventKind::description_changed;
    case QAccessible::ValueChanged: return EventKind::value_changed;
    case QAccessible::StateChanged: return EventKind::state_changed;
    case QAccessible::Selection:
    case QAccessible::SelectionAdd:
    case QAccessible::SelectionRemove:
    case QAccessible::SelectionWithin: return EventKind::selection;
    default: return EventKind::other;
  }
}

}  // namespace

AccessibleNode accessible_node(HWND control) { return node_of(interface_of(control)); }

std::vector<AccessibleNode> accessible_children(HWND control) {
  std::vector<AccessibleNode> out;
  QAccessibleInterface* iface = interface_of(control);
  // Only one level down. A null child still adds an empty node, so each position stays aligned
  // with the child's index.
  for (int i = 0; iface && i < iface->childCount(); ++i) out.push_back(node_of(iface->child(i)));
  return out;
}

std::vector<AccessibleNode> accessible_tree(HWND window) {
  std::vector<AccessibleNode> out;
  walk(interface_of(window), out, 0);
  return out;
}

AccessibleNode accessible_menu_item(HWND window, int command_id) {
  Window* w = window_from_handle(window);
  if (!w || !w->widget) return {};
  // Every menu bar under the window's widget is searched, in the order findChildren gives them,
  // and the first one holding the command wins. A command found nowhere gives an empty node.
  for (QMenuBar* bar : w->widget->findChildren<QMenuBar*>())
    if (QAction* action = find_action(bar->actions(), command_id, 0))
      return node_of(QAccessible::queryAccessibleInterface(action));
  return {};
}

std::vector<AccessibleEvent> take_accessible_events() {
  std::vector<AccessibleEvent> out;
  for (const auto& e : take_accessibility_events()) {
    // An object that belongs to none of the layer's windows gives a null window rather than
    // dropping the event. The record is emptied by take_accessibility_events.
    Window* w = e.object ? window_from_widget(e.object) : nullptr;
    out.push_back({kind_of(e.type), w ? w->handle : nullptr, e.child, from_qstring(e.name)});
  }
  return out;
}

}  // namespace win32_test
