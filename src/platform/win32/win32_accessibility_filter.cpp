// Every accessibility event passes here before it reaches the platform's bridge.
// - A window that was never shown has had no reader look at it: what changes in it
//   while it is being filled (names, states, values, text) is not told, so that a
//   dialog with a hundred controls comes up as fast as a small one.
// - A spin box's own edit tells nothing: the box speaks for it.
// - An edit the keyboard left tells no selection change: Qt takes its selection away
//   as the focus goes, and a reader would say "unselected" before the next control.
// - A window tells no activation for a popup of its own, nor each control's change as it
//   is enabled or disabled, nor the focus Qt takes from it then.
// - A tab row's focus is told as its shown tab's: a reader hears the page.
// - A description change is sent with its text (win32_description_told.cpp), or as Qt
//   sends it where that cannot be done; one made untold is sent before the widget's next
//   focus.
// - A top-level window's focus in its client area is told as the frame's.
// - A control the keyboard is taken from for nothing tells no focus as it goes.
// - A combo box's list that opens is told as taking the keyboard on its current item.
#include "platform/win32/win32_internal.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QWidget>

#include <utility>

namespace win32 {
namespace {

constexpr const char* kShownOnce = "sorvelin_shown_once";
constexpr const char* kUntold = "win32_untold";
constexpr const char* kRetell = "win32_retell";
constexpr const char* kReleasing = "win32_releasing";

void filter_event(QAccessibleEvent* event);

// The menu a letter key is being handed to, and the item whose focus it held.
QPointer<QMenu> g_lettered_menu;
int g_held_item = -1;

void pass_on(QAccessibleEvent* event) {
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(filter_event);
}

bool tells_a_change(QAccessible::Event type) {
  switch (type) {
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged:
    case QAccessible::StateChanged:
    case QAccessible::ValueChanged:
    case QAccessible::Selection:
    case QAccessible::SelectionAdd:
    case QAccessible::SelectionRemove:
    case QAccessible::SelectionWithin:
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
    case QAccessible::TextAttributeChanged:
    case QAccessible::TextColumnChanged:
    case QAccessible::LocationChanged:
    case QAccessible::HelpChanged:
    case QAccessible::AcceleratorChanged:
      return true;
    default:
      return false;
  }
}

// The window a widget is read in: a popup (a combo box's list) belongs to the window
// it opens from.
QWidget* reading_window(QWidget* widget) {
  QWidget* top = widget->window();
  while (top && (top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip) && top->parentWidget())
    top = top->parentWidget()->window();
  return top;
}

bool never_shown(QWidget* widget) {
  QWidget* top = reading_window(widget);
  if (!top) return false;
  if (top->isVisible()) {
    if (!top->property(kShownOnce).toBool()) top->setProperty(kShownOnce, true);
    return false;
  }
  return !top->property(kShownOnce).toBool();
}

// A description change: with its text where the layer can send it so, else as Qt tells
// it. Never dropped.
void send_description(QWidget* widget, QAccessibleEvent* change) {
  if (tell_description(widget)) return;
  pass_on(change);
}

// A widget whose description changed untold has it told before its focus, while the
// reader is still on what had the focus before: it says nothing of it, but forgets the
// one it kept.
void retell_before_focus(QAccessibleEvent* event) {
  auto* widget = qobject_cast<QWidget*>(event->object());
  if (event->type() != QAccessible::Focus || !widget || !widget->property(kRetell).toBool()) return;
  widget->setProperty(kRetell, false);
  QAccessibleEvent change(widget, QAccessible::DescriptionChanged);
  send_description(widget, &change);
}

// A combo box's list that opens takes the keyboard on its current item, which a reader
// hears; Qt tells only the list.
QAbstractItemView* combo_list_taking_keyboard(QAccessibleEvent* event) {
  if (event->type() != QAccessible::Focus || event->child() >= 0) return nullptr;
  auto* list = qobject_cast<QAbstractItemView*>(event->object());
  return list && combo_of_list(list) && list->currentIndex().isValid() ? list : nullptr;
}

void filter_event(QAccessibleEvent* event) {
  // Qt has applied a table's model change to its accessible table already; the
  // platform's bridge has nothing to say of it, and a second pass would apply it twice.
  if (event->type() == QAccessible::TableModelChanged) return;
  if (accessibility_event_dropped(event)) return;
  if (event->type() == QAccessible::DescriptionChanged) {
    send_description(qobject_cast<QWidget*>(event->object()), event);
    return;
  }
  retell_before_focus(event);
  if (QAbstractItemView* list = combo_list_taking_keyboard(event)) {
    QAccessibleEvent item(list, QAccessible::Focus);
    item.setChild(list->currentIndex().row());
    pass_on(&item);
    return;
  }
  QObject* target = accessibility_event_target(event);
  if (target != event->object()) {
    QAccessibleEvent moved(target, event->type());
    pass_on(&moved);
    return;
  }
  if (auto* tabs = qobject_cast<QTabBar*>(event->object());
      tabs && event->type() == QAccessible::Focus && event->child() < 0 && tabs->currentIndex() >= 0) {
    QAccessibleEvent tab(tabs, QAccessible::Focus);
    tab.setChild(tabs->currentIndex());
    pass_on(&tab);
    return;
  }
  pass_on(event);
}

// A window that opens a popup gives it the keyboard and Qt tells a change of the
// window's activation (which Qt's bridge reads as an activation): the window is no less
// active for a popup of its own, and a reader would name it while the popup is up.
bool popup_activation(QWidget* widget, QAccessibleEvent* event) {
  if (event->type() != QAccessible::StateChanged || !widget->isWindow()) return false;
  QWidget* popup = QApplication::activePopupWidget();
  return popup && popup != widget && static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().active;
}

// A window enabled or disabled around a modal dialog of its own: Qt tells the change of
// each control in it, hundreds in a dialog of many pages, and a reader that falls behind
// them names the windows after they are gone. Only the window's own change is told.
bool enabled_with_window(QWidget* widget, QAccessibleEvent* event) {
  // A closed menu of the window's is a part of it too.
  if (event->type() != QAccessible::StateChanged || (widget->isWindow() && widget->isVisible())) return false;
  QAccessible::State only_disabled;
  only_disabled.disabled = true;
  if (static_cast<QAccessibleStateChangeEvent*>(event)->changedStates() != only_disabled) return false;
  // Through the windows a control keeps for itself (a combo box's list).
  for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
    if (up->isWindow() && up->property(kEnablingProperty).toBool()) return true;
  return false;
}

// Qt tells a focus for the control it takes the focus from as the window is disabled: a
// reader would hear the control again just as a dialog comes up over it.
bool focus_lost_with_window(QWidget* widget, QAccessibleEvent* event) {
  if (event->type() != QAccessible::Focus || widget->hasFocus()) return false;
  for (QWidget* up = widget; up; up = up->parentWidget())
    if (up->isWindow()) return up->property(kEnablingProperty).toBool();
  return false;
}

}  // namespace

bool accessibility_event_dropped(QAccessibleEvent* event) {
  if (g_lettered_menu && event->type() == QAccessible::Focus && event->object() == g_lettered_menu.data()) {
    g_held_item = event->child();
    return true;
  }
  auto* widget = qobject_cast<QWidget*>(event->object());
  if (widget && focus_lost_with_window(widget, event)) return true;
  if (widget && event->type() == QAccessible::Focus && widget->property(kReleasing).toBool() && !widget->hasFocus())
    return true;
  if (!widget || !tells_a_change(event->type())) return false;
  if (popup_activation(widget, event) || enabled_with_window(widget, event)) return true;
  if (widget->property(kUntold).toBool()) return true;
  if (widget->property(kTellsFieldsProperty).toBool() &&
      (event->type() == QAccessible::TextCaretMoved || event->type() == QAccessible::TextSelectionChanged))
    return true;
  // A spin box's edit is read through the box, which tells its own changes: the edit's
  // would be read as a second, unnamed object ("18 selected", "unselected").
  if (qobject_cast<QLineEdit*>(widget) && qobject_cast<QAbstractSpinBox*>(widget->parentWidget())) return true;
  if (event->type() == QAccessible::TextSelectionChanged && qobject_cast<QLineEdit*>(widget) && !widget->hasFocus())
    return true;
  return never_shown(widget);
}

QObject* accessibility_event_target(QAccessibleEvent* event) {
  if (event->type() == QAccessible::Focus && event->child() < 0)
    if (QWidget* frame = frame_of_client_area(event->object())) return frame;
  return event->object();
}

void deliver_menu_letter(QMenu* menu, const std::function<void()>& deliver) {
  const QPointer<QMenu> keyed = menu;
  g_lettered_menu = menu;
  g_held_item = -1;
  deliver();
  g_lettered_menu = nullptr;
  const int held = std::exchange(g_held_item, -1);
  if (!keyed || !keyed->isVisible() || held < 0) return;
  QAccessibleEvent focus(keyed.data(), QAccessible::Focus);
  focus.setChild(held);
  QAccessible::updateAccessibility(&focus);
}

void clear_focus_untold(QWidget* widget) {
  if (!widget) return;
  widget->setProperty(kReleasing, true);
  widget->clearFocus();
  widget->setProperty(kReleasing, false);
}

UntoldChange::UntoldChange(QWidget* widget) : widget_(widget) {
  if (widget) widget->setProperty(kUntold, true);
}

UntoldChange::~UntoldChange() {
  if (!widget_) return;
  widget_->setProperty(kUntold, false);
  widget_->setProperty(kRetell, true);
}

void install_accessibility_filter() {
  static bool installed = false;
  if (installed) return;
  install_frame_accessible();
  QAccessible::installUpdateHandler(filter_event);
  installed = true;
}

}  // namespace win32
