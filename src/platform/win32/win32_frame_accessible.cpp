// A top-level window as a screen reader meets it. The frame, named by the title, is
// what has the keyboard while its client area has it: a reader names the window once
// as it comes to the front, and again only when the keyboard comes back to it.
#include "platform/win32/win32_internal.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>

namespace win32 {
namespace {

class FrameAccessible : public QAccessibleWidget {
 public:
  explicit FrameAccessible(QWidget* frame) : QAccessibleWidget(frame, QAccessible::Window) {}

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    // An open popup menu has the keyboard, though Qt leaves the focus in the window.
    if (QWidget* area = client_area_of_frame(object()); area && area->hasFocus() && !QApplication::activePopupWidget()) {
      s.focusable = true;
      s.focused = true;
    }
    return s;
  }
};

// The client area: a plain container, its focus told as the frame's.
class ClientAreaAccessible : public QAccessibleWidget {
 public:
  explicit ClientAreaAccessible(QWidget* area) : QAccessibleWidget(area, QAccessible::Client) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return {};
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.focused = false;
    s.focusable = false;
    return s;
  }
};

QAccessibleInterface* frame_accessible(const QString&, QObject* object) {
  if (client_area_of_frame(object)) return new FrameAccessible(static_cast<QWidget*>(object));
  if (frame_of_client_area(object)) return new ClientAreaAccessible(static_cast<QWidget*>(object));
  return dialog_accessible(object);
}

}  // namespace

void install_frame_accessible() {
  static bool installed = false;
  if (installed) return;
  QAccessible::installFactory(frame_accessible);
  installed = true;
}

}  // namespace win32
