// A dialog as a screen reader walks it: the controls it shows, not those it keeps hidden.
// A dialog of many pages holds every page's controls at once; a reader that reads the
// dialog asks each child for its role and states, and under load a hundred hidden ones
// cost it a second before it says the dialog's name.
#include "platform/win32/win32_internal.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusFrame>
#include <QMenu>
#include <QRubberBand>

namespace win32 {
namespace {

// The children Qt's own widget interface lists (none of its helpers: focus frames, menus,
// rubber bands), less the hidden ones.
QList<QWidget*> shown_children(const QWidget* dialog) {
  QList<QWidget*> shown;
  for (QObject* o : dialog->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || w->isHidden() || qobject_cast<QFocusFrame*>(w) || qobject_cast<QMenu*>(w) ||
        qobject_cast<QRubberBand*>(w))
      continue;
    shown.append(w);
  }
  return shown;
}

class DialogAccessible : public QAccessibleWidget {
 public:
  explicit DialogAccessible(QWidget* dialog) : QAccessibleWidget(dialog, QAccessible::Dialog) {}

  int childCount() const override { return static_cast<int>(shown_children(widget()).size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> shown = shown_children(widget());
    if (index < 0 || index >= shown.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(shown.at(index));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child || !child->object() || !child->object()->isWidgetType()) return -1;
    return static_cast<int>(shown_children(widget()).indexOf(static_cast<QWidget*>(child->object())));
  }
};

}  // namespace

QAccessibleInterface* dialog_accessible(QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  Window* w = window_from_widget(object);
  if (!w || !w->is_dialog || w->widget != object) return nullptr;
  return new DialogAccessible(static_cast<QWidget*>(object));
}

}  // namespace win32
