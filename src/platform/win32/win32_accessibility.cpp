// Changes the program makes are told to the accessibility layer as a user's would be.
#include "platform/win32/win32_internal.h"

#include <QAbstractItemView>
#include <QAccessible>

namespace win32 {

void announce_focus(QWidget* widget) {
  if (!widget || !widget->hasFocus()) return;
  focus_told(widget);
  // In a list the keyboard is on its current item: that is what the reader names.
  if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->currentIndex().isValid()) {
    announce_selection(view, view->currentIndex().row());
    return;
  }
  QAccessibleEvent event(widget, QAccessible::Focus);
  QAccessible::updateAccessibility(&event);
}

void announce_selection(QWidget* widget, int child) {
  if (!widget) return;
  QAccessibleEvent selection(widget, QAccessible::Selection);
  selection.setChild(child);
  QAccessible::updateAccessibility(&selection);
  if (widget->hasFocus()) {
    QAccessibleEvent focus(widget, QAccessible::Focus);
    focus.setChild(child);
    QAccessible::updateAccessibility(&focus);
  }
}

}  // namespace win32
