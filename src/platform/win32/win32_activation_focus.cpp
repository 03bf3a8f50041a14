// At start the program shows and activates its window before the screen reader's bridge
// is connected: Qt tells the focus it moves into the window to nobody, and the desktop's
// activation that follows tells nothing. The focus is told then, once.
#include "platform/win32/win32_internal.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QWindow>

namespace win32 {
namespace {

// The widget that took the focus while no screen reader was listening.
QPointer<QWidget> g_told_to_nobody;

}  // namespace

void focus_told(QWidget* widget) {
  if (widget == g_told_to_nobody && QAccessible::isActive()) g_told_to_nobody = nullptr;
}

void install_activation_focus() {
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
    g_told_to_nobody = now && window_from_widget(now) && !QAccessible::isActive() ? now : nullptr;
  });
  QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* window) {
    QWidget* focus = QApplication::focusWidget();
    if (!window || !focus || focus != g_told_to_nobody || focus->window()->windowHandle() != window) return;
    if (!QAccessible::isActive()) return;  // still nobody to tell
    g_told_to_nobody = nullptr;
    announce_focus(focus);
  });
}

}  // namespace win32
