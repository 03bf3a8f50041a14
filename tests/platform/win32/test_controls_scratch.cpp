/*
 * Drives a list box, a drop-down combo box and a digits-only edit, which this layer backs with Qt
 * widgets, using keys, a mouse double-click and clipboard pastes. It prints what happens to stderr
 * instead of asserting it. The parent window's procedure records each control notification in
 * g_cmds. After each step, dump prints and clears that record, so each printed line shows only
 * what that step produced. A subclass procedure installed on the list box prints every mouse
 * message except moves that passes through it.
 */
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_dialog.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_test.h"
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>
namespace {
// Control id and notification code of each WM_COMMAND the parent received since the last dump, in
// arrival order.
std::vector<std::pair<int,int>> g_cmds;
LRESULT CALLBACK pproc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Only a WM_COMMAND with a nonzero lParam, which comes from a child control window, is recorded.
  // LOWORD is the control id (5, 6 or 7 here) and HIWORD the notification code.
  if (msg == WM_COMMAND && lp) { g_cmds.push_back({LOWORD(wp), HIWORD(wp)}); return 0; }
  return DefWindowProcW(h, msg, wp, lp);
}
// The list box's procedure before sub replaced it; sub hands every message on to it.
WNDPROC g_orig;
LRESULT CALLBACK sub(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Mouse button and wheel messages are logged in hex. WM_MOUSEMOVE is left out so the log is not
  // flooded while the pointer is over the list.
  if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEMOVE) fprintf(stderr, "msg %x\n", msg);
  return CallWindowProcW(g_orig, h, msg, wp, lp);
}
// Clearing after printing makes each dump show only what arrived since the previous one.
void dump() { for (auto& c : g_cmds) fprintf(stderr, " (%d,%d)", c.first, c.second); fprintf(stderr, "\n"); g_cmds.clear(); }
TEST(Scratch, Stuff) {
  WNDCLASSEXW wc{}; wc.cbSize = sizeof(wc); wc.lpfnWndProc = pproc; wc.lpszClassName = L"ScratchParent"; RegisterClassExW(&wc);
  HWND parent = CreateWindowExW(0, L"ScratchParent", L"p", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(parent, SW_SHOW);
  HWND list = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD|WS_VISIBLE|LBS_NOTIFY, 10, 10, 200, 100, parent, (HMENU)5, nullptr, nullptr);
  for (auto s : {L"one", L"two", L"three"}) SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)s);
  SetFocus(list); win32_test::pump();
  // From here on, the layer keeps accessibility events so that take_accessibility_events can list
  // those raised by the selection change and the key press below.
  win32::record_accessibility_events(true);
  fprintf(stderr, "active=%d\n", QAccessible::isActive());
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  for (auto& e : win32::take_accessibility_events()) fprintf(stderr, "ev %x %s\n", e.type, e.object ? e.object->metaObject()->className() : "-");
  win32_test::press_key(VK_DOWN); win32_test::pump();
  fprintf(stderr, "after down cur=%d:", (int)SendMessageW(list, LB_GETCURSEL, 0, 0)); dump();
  for (auto& e : win32::take_accessibility_events()) fprintf(stderr, "ev %x %s\n", e.type, e.object ? e.object->metaObject()->className() : "-");
  // The list box's backing widget, reached through the layer's window record, so the test can find
  // where item 0 is drawn in viewport coordinates.
  auto* lw = qobject_cast<QListWidget*>(win32::window_from_handle(list)->widget.data());
  QRect r = lw->visualItemRect(lw->item(0));
  // Subclassing only now means that only the mouse messages of the double-click below are logged,
  // not any from earlier steps.
  g_orig = (WNDPROC)SetWindowLongPtrW(list, GWLP_WNDPROC, (LONG_PTR)sub);
  QObject::connect(lw, &QAbstractItemView::doubleClicked, []{ fprintf(stderr, "doubleClicked\n"); });
  // Double-clicks the centre of item 0. The printed selection and notifications show what the
  // control reported, and the connected slot shows whether Qt itself saw a double-click.
  QTest::mouseDClick(lw->viewport(), Qt::LeftButton, {}, r.center()); win32_test::pump();
  fprintf(stderr, "after dclick cur=%d:", (int)SendMessageW(list, LB_GETCURSEL, 0, 0)); dump();
  HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD|WS_VISIBLE|CBS_DROPDOWNLIST, 10, 150, 200, 100, parent, (HMENU)6, nullptr, nullptr);
  for (auto s : {L"red", L"green", L"blue"}) SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)s);
  // Printed before any key, to show the combo's selection while nothing has been picked.
  fprintf(stderr, "combo cur=%d\n", (int)SendMessageW(combo, CB_GETCURSEL, 0, 0));
  SetFocus(combo); win32_test::pump();
  win32_test::press_key(VK_DOWN); win32_test::pump();
  fprintf(stderr, "combo after down cur=%d:", (int)SendMessageW(combo, CB_GETCURSEL, 0, 0)); dump();
  // Opens the drop-down list. The next line prints the dropped state, whether the popup view is
  // visible, and which widget class holds Qt's keyboard focus.
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0); win32_test::pump();
  auto* cb = qobject_cast<QComboBox*>(win32::window_from_handle(combo)->widget.data());
  fprintf(stderr, "dropped=%d visible=%d focus=%s:", (int)SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), cb->view()->isVisible(), QApplication::focusWidget()?QApplication::focusWidget()->metaObject()->className():"none"); dump();
  win32_test::press_key(VK_DOWN); win32_test::pump();
  // Down then Enter inside the open list. The printed dropped state and selection show what was
  // picked and whether the list closed.
  win32_test::press_key(VK_RETURN); win32_test::pump();
  fprintf(stderr, "after pick dropped=%d cur=%d:", (int)SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), (int)SendMessageW(combo, CB_GETCURSEL, 0, 0)); dump();
  // ES_NUMBER limits the edit to digits, so the letters typed and pasted below are the cases of
  // interest.
  HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD|WS_VISIBLE|ES_NUMBER, 220, 10, 100, 20, parent, (HMENU)7, nullptr, nullptr);
  SetFocus(edit); win32_test::pump();
  win32_test::type_text(L"12a3"); win32_test::pump();
  // Each paste gets new clipboard text, first with a letter and then digits only. The final print
  // shows what the edit kept of "12a3", "4x" and "45".
  QApplication::clipboard()->setText("4x");
  win32_test::press_key('V', win32_test::CTRL); win32_test::pump();
  QApplication::clipboard()->setText("45");
  win32_test::press_key('V', win32_test::CTRL); win32_test::pump();
  fprintf(stderr, "edit=%ls:", win32_test::control_text(edit).c_str()); dump();
}
}
