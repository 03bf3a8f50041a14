// The desktop's activations and the focus they bring. At start the program shows and
// activates its window before the screen reader's bridge is connected: Qt tells the focus
// it moves into the window to nobody, and the desktop's activation that follows tells
// nothing. The focus is told then, once. And the desktop answers activations late: one
// for a window the program has left already must not take the focus back there.
#include "platform/win32/win32_internal.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace win32 {
namespace {

// The widget that took the focus while no screen reader was listening.
QPointer<QWidget> g_told_to_nobody;

// The activations the program asked for, and the window of the last one until the
// desktop has made it active.
unsigned g_activations_asked = 0;
QPointer<QWidget> g_asked;

}  // namespace

void activation_asked(QWidget* top) {
  ++g_activations_asked;
  // A window the desktop has active already waits for nothing.
  const bool active = top && top->windowHandle() && QGuiApplication::focusWindow() == top->windowHandle();
  g_asked = active ? nullptr : top;
}

// On the desktop an activation is a request the window manager answers later: asked for
// the owner at once, it would land after that of a window opened right after the close,
// and the reader would hear the owner in between.
void give_activation_back(HWND top) {
  const unsigned asked = g_activations_asked;
  QTimer::singleShot(0, qApp, [top, asked] {
    if (asked != g_activations_asked || !IsWindow(top)) return;
    // Active already, it has no activation to bring the keyboard back with.
    Window* window = window_from_handle(top);
    if (window && window->widget && window->widget->isActiveWindow()) focus_back_in(window);
    else SetActiveWindow(top);
  });
}

// The window manager gives the focus to a box's owner when the box goes, before it
// handles the activation of the window opened after it.
bool activation_overtaken(QWidget* top) {
  QWidget* asked = g_asked;
  if (!asked || asked == top || !asked->isVisible() || !asked->isEnabled()) return false;
  // Only the desktop's activation, never one the program asked for itself.
  if (!top->windowHandle() || QGuiApplication::focusWindow() != top->windowHandle()) return false;
  g_asked = nullptr;  // once: the desktop may keep it there for reasons of its own
  QApplication::setActiveWindow(asked);
  asked->activateWindow();
  return true;
}

void focus_told(QWidget* widget) {
  if (widget == g_told_to_nobody && QAccessible::isActive()) g_told_to_nobody = nullptr;
}

void install_activation_focus() {
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
    g_told_to_nobody = now && window_from_widget(now) && !QAccessible::isActive() ? now : nullptr;
  });
  QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* window) {
    if (g_asked && window && g_asked->windowHandle() == window) g_asked = nullptr;
    QWidget* focus = QApplication::focusWidget();
    if (!window || !focus || focus != g_told_to_nobody || focus->window()->windowHandle() != window) return;
    if (!QAccessible::isActive()) return;  // still nobody to tell
    g_told_to_nobody = nullptr;
    announce_focus(focus);
  });
}

}  // namespace win32
