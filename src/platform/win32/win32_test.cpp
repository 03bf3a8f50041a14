// The test API: real Qt input events, the program's kind of loop, and readers.
#include "platform/win32/win32_test.h"

#include "platform/win32/win32_accel.h"
#include "platform/win32/win32_input.h"
#include "platform/win32/win32_internal.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cwctype>

using namespace win32;

namespace win32_test {
namespace {

// Finds the widget a key goes to. For a known handle it uses the window's widget, or its focus
// proxy, and prefers that widget's focus widget only while the focus widget belongs to the same
// Window. A handle with no Window falls back to the application's focus widget and then its active
// window. It can return null, and the callers then send nothing.
QWidget* key_target(HWND target) {
  if (Window* w = window_from_handle(target)) {
    QWidget* widget = w->widget;
    if (widget && widget->focusProxy()) widget = widget->focusProxy();
    if (QWidget* focus = widget ? widget->focusWidget() : nullptr)
      if (window_from_widget(focus) == w) return focus;
    return widget;
  }
  if (QWidget* focus = QApplication::focusWidget()) return focus;
  return QApplication::activeWindow();
}

// Ctrl or Alt give no text. Letters are upper case only with Shift: 'A' is 65 and becomes 97, "a".
// Shifted digits give no text, and the four punctuation keys use fixed shifted pairs.
QString key_text(int vk, int modifiers) {
  if (modifiers & (CTRL | ALT)) return {};
  const bool shift = modifiers & SHIFT;
  if (vk >= 'A' && vk <= 'Z') return QString(QChar(shift ? vk : vk + 32));
  if (vk >= '0' && vk <= '9' && !shift) return QString(QChar(vk));
  switch (vk) {
    case VK_SPACE: return QStringLiteral(" ");
    case VK_RETURN: return QStringLiteral("\r");
    case VK_TAB: return QStringLiteral("\t");
    case VK_ESCAPE: return QStringLiteral("\x1b");
    case VK_BACK: return QStringLiteral("\b");
    case VK_OEM_COMMA: return shift ? QStringLiteral("<") : QStringLiteral(",");
    case VK_OEM_PERIOD: return shift ? QStringLiteral(">") : QStringLiteral(".");
    case VK_OEM_MINUS: return shift ? QStringLiteral("_") : QStringLiteral("-");
    case VK_OEM_PLUS: return shift ? QStringLiteral("+") : QStringLiteral("=");
    default: return {};
  }
}

}  // namespace

void init(int& argc, char** argv) { start_layer(argc, argv); }

// Drains the queue the way the program's loop does: accelerators first, then dialog navigation for
// dialog roots, then translate and dispatch. With ms 0 it returns after the first WM_TIMER it
// dispatches, or as soon as a pass finds the queue empty.
void pump(int ms, HWND accel_window, void* accel) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    MSG msg;
    bool any = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      // A timer is what comes when nothing else is queued: the queue is drained.
      const bool idle = msg.message == WM_TIMER;
      if (msg.message == WM_QUIT) {
        // Posted again so that the caller's own loop still sees the quit, after this pump has
        // taken it off the queue.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      if (accel && accel_window && TranslateAcceleratorW(accel_window, static_cast<HACCEL>(accel), &msg)) continue;
      Window* root = window_from_handle(GetAncestor(msg.hwnd, GA_ROOT));
      if (root && root->is_dialog && IsDialogMessageW(root->handle, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (idle && clock.elapsed() >= ms) return;
    }
    // A pass that found messages loops again even when time is up, so a non-timer return needs one
    // empty pass.
    if (!any && clock.elapsed() >= ms) return;
    // Lets Qt deliver its own events, which can post new messages, before the queue is checked
    // again.
    if (!any) QTest::qWait(1);
  }
}

// Returns true once `done` holds. After `timeout_ms` it returns a last evaluation of `done`, so a
// condition met at the deadline still counts.
bool pump_until(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout_ms) return done();
    pump(0);
    if (!done()) QTest::qWait(2);
  }
  return true;
}

int modal_loops_open() { return win32::loop_depth(); }

unsigned timer_period(HWND window, uintptr_t id) { return win32::timer_period(window, id); }
// Returns false when make_timer_due fails, without pumping anything.
bool deliver_timer(HWND window, uintptr_t id, HWND accel_window, void* accel) {
  if (!win32::make_timer_due(window, id)) return false;
  // Another timer due at the same moment may come first and end a pump.
  while (win32::timer_due(window, id)) pump(0, accel_window, accel);
  // One more pass dispatches the messages that the timer's handler posted.
  pump(0, accel_window, accel);
  return true;
}

namespace {

// The Qt key, modifiers and text a virtual key with our modifier flags stands for.
struct QtKey {
  // The Qt key code from qt_key_of_virtual_key, replaced by Backtab for Shift+Tab.
  int key;
  Qt::KeyboardModifiers mods;
  QString text;
};

QtKey qt_key_of(int virtual_key, int modifiers) {
  QtKey k{qt_key_of_virtual_key(virtual_key), {}, key_text(virtual_key, modifiers)};
  if (modifiers & CTRL) k.mods |= Qt::ControlModifier;
  if (modifiers & SHIFT) k.mods |= Qt::ShiftModifier;
  if (modifiers & ALT) k.mods |= Qt::AltModifier;
  // Every virtual key in the range VK_NUMPAD0 to VK_DIVIDE is flagged as a keypad key.
  if (virtual_key >= VK_NUMPAD0 && virtual_key <= VK_DIVIDE) k.mods |= Qt::KeypadModifier;
  // Qt reports Shift+Tab as Key_Backtab, and widgets expect that key rather than Tab with Shift.
  if (virtual_key == VK_TAB && (modifiers & SHIFT)) k.key = Qt::Key_Backtab;
  return k;
}

}  // namespace

// Delivers press and release at once, through QTest::sendKeyEvent, before this returns.
void press_key(int virtual_key, int modifiers, HWND target) {
  QWidget* widget = key_target(target);
  if (!widget) return;
  const QtKey k = qt_key_of(virtual_key, modifiers);
  QTest::sendKeyEvent(QTest::Press, widget, static_cast<Qt::Key>(k.key), k.text, k.mods);
  QTest::sendKeyEvent(QTest::Release, widget, static_cast<Qt::Key>(k.key), k.text, k.mods);
}

// Posts both events, which Qt owns once posted, so they arrive only when events are next
// processed, for instance by pump.
void post_key(int virtual_key, int modifiers, HWND target) {
  QWidget* widget = key_target(target);
  if (!widget) return;
  const QtKey k = qt_key_of(virtual_key, modifiers);
  QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, k.key, k.mods, k.text));
  QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, k.key, k.mods, k.text));
}

void type_text(const std::wstring& text, HWND target) {
  for (wchar_t c : text) {
    // Resolved again for each character, because a keystroke can move the focus to another widget.
    QWidget* widget = key_target(target);
    if (!widget) return;
    // Each character is sent as one key click; anything outside ASCII is sent as '?'.
    QTest::keyClick(widget, static_cast<char>(c < 128 ? c : '?'));
  }
}

void click(HWND target, MouseButton button, bool double_click) {
  Window* w = window_from_handle(target);
  if (!w || !w->widget) return;
  // Any button other than RIGHT_BUTTON clicks the left button. QTest clicks at the widget's
  // centre.
  const Qt::MouseButton which = button == RIGHT_BUTTON ? Qt::RightButton : Qt::LeftButton;
  if (double_click) QTest::mouseDClick(w->widget, which);
  else QTest::mouseClick(w->widget, which);
}

void on_next_dialog(std::function<void(HWND dialog)> action) { queue_next_dialog_action(std::move(action)); }

std::wstring control_text(HWND control) {
  const int len = GetWindowTextLengthW(control);
  // One extra element leaves room for the NUL that GetWindowTextW writes; a negative length counts
  // as 0.
  std::wstring text(static_cast<size_t>(std::max(len, 0)) + 1, L'\0');
  const int got = GetWindowTextW(control, text.data(), len + 1);
  // Cut to the count actually copied, so the NUL and any shortfall are dropped.
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

std::vector<std::wstring> list_items(HWND control) {
  std::vector<std::wstring> items;
  wchar_t name[64] = {};
  // The class name is read into 64 characters and upper-cased, so the comparison below ignores
  // case.
  GetClassNameW(control, name, 64);
  std::wstring cls = name;
  for (auto& c : cls) c = static_cast<wchar_t>(std::towupper(c));
  UINT count_msg = 0, len_msg = 0, text_msg = 0;
  if (cls == L"LISTBOX") {
    count_msg = 0x18B, len_msg = 0x18A, text_msg = 0x189;
  } else if (cls == L"COMBOBOX") {
    count_msg = 0x146, len_msg = 0x149, text_msg = 0x148;
  } else {
    // Controls of any other class give an empty list.
    return items;
  }
  const LRESULT count = SendMessageW(control, count_msg, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT len = SendMessageW(control, len_msg, static_cast<WPARAM>(i), 0);
    std::wstring text(static_cast<size_t>(std::max<LRESULT>(len, 0)) + 1, L'\0');
    SendMessageW(control, text_msg, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    // The buffer had room for a NUL; the item keeps only the reported length.
    text.resize(static_cast<size_t>(std::max<LRESULT>(len, 0)));
    items.push_back(text);
  }
  return items;
}

std::wstring window_title(HWND window) {
  Window* w = window_from_handle(window);
  // Empty when the handle has no Window or the Window has no widget.
  return w && w->widget ? from_qstring(w->widget->windowTitle()) : std::wstring();
}

std::wstring accessible_name(HWND control) {
  Window* w = window_from_handle(control);
  if (!w || !w->widget) return {};
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w->widget);
  return iface ? from_qstring(iface->text(QAccessible::Name)) : std::wstring();
}

std::wstring accessible_description(HWND control) {
  Window* w = window_from_handle(control);
  if (!w || !w->widget) return {};
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w->widget);
  return iface ? from_qstring(iface->text(QAccessible::Description)) : std::wstring();
}

std::wstring accessible_label(HWND control) {
  Window* w = window_from_handle(control);
  if (!w || !w->widget) return {};
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w->widget);
  if (!iface) return {};
  // The text is the name of the first non-null object that labels the control.
  for (const auto& [other, relation] : iface->relations(QAccessible::Label))
    if (other) return from_qstring(other->text(QAccessible::Name));
  return {};
}

namespace {

// A line as the text interface gives it, without the break that ends it.
QString without_break(QString line) {
  // Every trailing break character is removed, not just one: "abc\r\n" becomes "abc".
  while (!line.isEmpty() && (line.back() == QLatin1Char('\n') || line.back() == QLatin1Char('\r') ||
                             line.back() == QChar::ParagraphSeparator || line.back() == QChar::LineSeparator))
    line.chop(1);
  return line;
}

}  // namespace

// Splits the text into lines, reports whether it is read-only, and gives the caret's line, the
// first selection and the name of the nearest enclosing dialog or window. Every field stays
// default when the widget has no accessible text interface.
AccessibleText accessible_text(HWND control) {
  AccessibleText result;
  Window* w = window_from_handle(control);
  if (!w || !w->widget) return result;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w->widget);
  QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
  if (!text) return result;
  result.read_only = iface->state().readOnly;
  const int count = text->characterCount();
  for (int offset = 0; offset < count;) {
    int start = 0, end = 0;
    const QString line = text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
    result.lines.push_back(from_qstring(without_break(line)));
    // The offset always moves forward by at least one character, so a line that reports no end
    // cannot stall the loop.
    offset = std::max(end, offset + 1);
    // A line's end may stop before its break; the next line starts after it.
    if (offset < count && without_break(text->text(offset, offset + 1)).isEmpty()) ++offset;
  }
  int start = 0, end = 0;
  result.caret_line = from_qstring(without_break(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end)));
  if (text->selectionCount() > 0) {
    text->selection(0, &start, &end);
    QString selected = text->text(start, end);
    // Paragraph separators in the selection become '\n', so a selection across lines reads as
    // plain text.
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    result.selection = from_qstring(selected);
  }
  for (QAccessibleInterface* up = iface->parent(); up; up = up->parent()) {
    const QAccessible::Role role = up->role();
    if (role == QAccessible::Dialog || role == QAccessible::Window) {
      result.window_name = from_qstring(up->text(QAccessible::Name));
      break;
    }
  }
  return result;
}

void record_accessibility_events(bool on) { win32::record_accessibility_events(on); }

// Counts the events whose object lies in `window` or in any window below it, walking up through
// GetParent. Each event is counted at most once, and events with no object are skipped.
int take_accessibility_events_about(HWND window) {
  int count = 0;
  for (const auto& e : win32::take_accessibility_events()) {
    for (Window* w = e.object ? window_from_widget(e.object) : nullptr; w; w = window_from_handle(GetParent(w->handle))) {
      if (w->handle == window) {
        ++count;
        break;
      }
    }
  }
  return count;
}

namespace {

// Collects the non-empty names in preorder, parent before children. Nesting stops below depth 8,
// so nine levels are read in all.
void collect_texts(QAccessibleInterface* iface, std::vector<std::wstring>& out, int depth) {
  if (!iface || depth > 8) return;
  const QString name = iface->text(QAccessible::Name);
  if (!name.isEmpty()) out.push_back(from_qstring(name));
  for (int i = 0; i < iface->childCount(); ++i) collect_texts(iface->child(i), out, depth + 1);
}

}  // namespace

std::vector<std::wstring> accessible_names_within(HWND control) {
  std::vector<std::wstring> texts;
  Window* w = window_from_handle(control);
  if (w && w->widget) collect_texts(QAccessible::queryAccessibleInterface(w->widget), texts, 0);
  return texts;
}

}  // namespace win32_test
