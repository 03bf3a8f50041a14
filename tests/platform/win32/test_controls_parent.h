// What the standard-control tests share: a shown top-level window that records the
// WM_COMMAND notifications of its controls, and helpers to make and drive controls.
#pragma once

#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_test.h"

#include <QAccessible>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace controls_test {

// One WM_COMMAND as recorded: the control id from LOWORD(wp), the notification code from
// HIWORD(wp), and the sending control from lp.
struct Command {
  int id;
  WORD code;
  HWND from;
};

// Inline, so one list is shared by every test file that includes this header. SetUp clears it, and
// codes_from filters it by sender.
inline std::vector<Command> g_commands;

// Focus notifications come with every focus change; tests of other behaviour skip them.
inline bool is_focus_notification(HWND from, WORD code) {
  // The class name is read into a 32-character buffer. Any class not listed returns false, so its
  // focus codes are still recorded.
  wchar_t name[32] = {};
  GetClassNameW(from, name, 32);
  const std::wstring cls = name;
  if (cls == L"EDIT") return code == EN_SETFOCUS || code == EN_KILLFOCUS;
  if (cls == L"LISTBOX") return code == LBN_SETFOCUS || code == LBN_KILLFOCUS;
  if (cls == L"COMBOBOX") return code == CBN_SETFOCUS || code == CBN_KILLFOCUS;
  if (cls == L"BUTTON") return code == BN_SETFOCUS || code == BN_KILLFOCUS;
  return false;
}

inline LRESULT CALLBACK recording_parent_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Only commands with a control handle are recorded; commands with lp of 0 go to DefWindowProcW.
  if (msg == WM_COMMAND && lp) {
    if (is_focus_notification(reinterpret_cast<HWND>(lp), HIWORD(wp))) return 0;
    g_commands.push_back(Command{LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp)});
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class ControlTest : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = recording_parent_proc;
    wc.lpszClassName = L"StandardControlParent";
    // Registration fails after the first test, but the class stays registered and usable.
    RegisterClassExW(&wc);  // already there after an earlier test: fine
    g_commands.clear();
    parent = CreateWindowExW(0, L"StandardControlParent", L"Controls", WS_OVERLAPPEDWINDOW, 0, 0, 520, 400,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // The parent is shown and the queue pumped before any control is made, so focus and key tests
    // have a visible window to work in.
    ShowWindow(parent, SW_SHOW);
    win32_test::pump();
  }
  void TearDown() override {
    // Destroying the parent also destroys every control made on it.
    DestroyWindow(parent);
    win32_test::pump();
  }

  HWND make(LPCWSTR class_name, LPCWSTR text, DWORD style, int id, int x = 10, int y = 10, int cx = 240,
            int cy = 120) {
    // For a child window, the HMENU slot carries the control id, which comes back as LOWORD(wp) in
    // its notifications.
    HWND control = CreateWindowExW(0, class_name, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    // Pumping lets creation-time messages finish before the test inspects the control.
    win32_test::pump();
    return control;
  }

  static void focus(HWND control) {
    SetFocus(control);
    win32_test::pump();
  }
  static void key(int vk, int modifiers = win32_test::NONE) {
    win32_test::press_key(vk, modifiers);
    win32_test::pump();
  }
  static void type(const std::wstring& text) {
    win32_test::type_text(text);
    win32_test::pump();
  }

  // The notification codes a control sent, in order; cleared by take.
  static std::vector<WORD> codes_from(HWND control) {
    std::vector<WORD> codes;
    for (const Command& c : g_commands)
      if (c.from == control) codes.push_back(c.code);
    return codes;
  }
  static std::vector<WORD> take_codes(HWND control) {
    std::vector<WORD> codes = codes_from(control);
    g_commands.clear();
    return codes;
  }

  static QWidget* widget_of(HWND control) {
    win32::Window* w = win32::window_from_handle(control);
    // Returns null for a handle the win32 layer does not know, and accessible_of passes that null
    // on.
    return w ? w->widget.data() : nullptr;
  }
  template <typename T>
  static T* widget_as(HWND control) {
    return qobject_cast<T*>(widget_of(control));
  }
  static QAccessibleInterface* accessible_of(HWND control) {
    QWidget* widget = widget_of(control);
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
  }

  static LRESULT send(HWND control, UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageW(control, msg, wp, lp); }
  static LRESULT send_text(HWND control, UINT msg, WPARAM wp, const wchar_t* text) {
    return SendMessageW(control, msg, wp, reinterpret_cast<LPARAM>(text));
  }

  HWND parent = nullptr;
};

}  // namespace controls_test
