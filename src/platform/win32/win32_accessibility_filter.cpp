// Every accessibility event passes here before it reaches the platform's bridge.
// - A window that was never shown has had no reader look at it: what changes in it
//   while it is being filled (names, states, values, text) is not told, so that a
//   dialog with a hundred controls comes up as fast as a small one.
// - A spin box's own edit tells nothing: the box speaks for it.
// - An edit the keyboard left tells no selection change: Qt takes its selection away
//   as the focus goes, and a reader would say "unselected" before the next control.
// - A top-level window's focus in its client area is told as the frame's.
#include "platform/win32/win32_internal.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QLineEdit>
#include <QWidget>

namespace win32 {
namespace {

constexpr const char* kShownOnce = "sorvelin_shown_once";

void filter_event(QAccessibleEvent* event);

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

void filter_event(QAccessibleEvent* event) {
  // Qt has applied a table's model change to its accessible table already; the
  // platform's bridge has nothing to say of it, and a second pass would apply it twice.
  if (event->type() == QAccessible::TableModelChanged) return;
  if (accessibility_event_dropped(event)) return;
  QObject* target = accessibility_event_target(event);
  if (target != event->object()) {
    QAccessibleEvent moved(target, event->type());
    pass_on(&moved);
    return;
  }
  pass_on(event);
}

}  // namespace

bool accessibility_event_dropped(QAccessibleEvent* event) {
  auto* widget = qobject_cast<QWidget*>(event->object());
  if (!widget || !tells_a_change(event->type())) return false;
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

void install_accessibility_filter() {
  static bool installed = false;
  if (installed) return;
  install_frame_accessible();
  QAccessible::installUpdateHandler(filter_event);
  installed = true;
}

}  // namespace win32
