// What the common-control tests share: a shown top-level window of a registered class
// that records the notifications its controls send, and answers TCN_SELCHANGING.
#pragma once

#include "platform/win32/win32_commctrl.h"
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_test.h"

#include <QAccessible>

#include <gtest/gtest.h>

#include <vector>

// One parent class serves every test file of the program, so what it records is one
// shared (inline) record rather than a copy per file.
namespace commctrl_test {

struct Notice {
  UINT message;  // WM_COMMAND or WM_NOTIFY
  UINT code;
  int id;
  HWND from;
  NMDATETIMECHANGE date_time;  // DTN_DATETIMECHANGE only
};

inline std::vector<Notice> g_notices;
inline LRESULT g_selchanging_answer = 0;

inline LRESULT CALLBACK notice_parent_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lp);
    Notice n{msg, header->code, static_cast<int>(header->idFrom), header->hwndFrom, {}};
    if (header->code == DTN_DATETIMECHANGE) n.date_time = *reinterpret_cast<const NMDATETIMECHANGE*>(lp);
    g_notices.push_back(n);
    return header->code == TCN_SELCHANGING ? g_selchanging_answer : 0;
  }
  if (msg == WM_COMMAND && lp) {
    g_notices.push_back(Notice{msg, HIWORD(wp), LOWORD(wp), reinterpret_cast<HWND>(lp), {}});
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class CommonControlTest : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = notice_parent_proc;
    wc.lpszClassName = L"CommonControlParent";
    RegisterClassExW(&wc);  // fails harmlessly when a previous test registered it
    g_notices.clear();
    g_selchanging_answer = 0;
    parent = CreateWindowExW(0, L"CommonControlParent", L"Controls", WS_OVERLAPPEDWINDOW, 0, 0, 480, 320,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    ShowWindow(parent, SW_SHOW);
    win32_test::pump();
  }
  void TearDown() override {
    DestroyWindow(parent);
    win32_test::pump();
  }

  HWND make(LPCWSTR class_name, DWORD style, int id, int x = 10, int y = 10, int cx = 200, int cy = 24) {
    HWND control = CreateWindowExW(0, class_name, L"", WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    win32_test::pump();
    return control;
  }

  static std::vector<UINT> codes_from(HWND control) {
    std::vector<UINT> codes;
    for (const Notice& n : g_notices)
      if (n.from == control) codes.push_back(n.code);
    return codes;
  }

  static QWidget* widget_of(HWND control) {
    win32::Window* w = win32::window_from_handle(control);
    return w ? w->widget.data() : nullptr;
  }

  static QAccessibleInterface* accessible_of(HWND control) {
    QWidget* widget = widget_of(control);
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
  }

  HWND parent = nullptr;
};

}  // namespace commctrl_test
