// A subclassed control sees its keys first; what it passes on reaches the control.
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_test.h"
#include "platform/win32/win32_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The list box's own procedure, as returned by SetWindowLongPtrW. list_subclass forwards to it, so
// it must be set before any message reaches the subclass.
WNDPROC g_original = nullptr;
std::vector<WPARAM> g_eaten;
std::vector<WORD> g_notifications;

// Swallows only Delete key-downs and records them. Every other message, including other keys, goes
// on to the original list-box procedure.
LRESULT CALLBACK list_subclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_KEYDOWN && wp == VK_DELETE) {
    g_eaten.push_back(wp);
    return 0;
  }
  return CallWindowProcW(g_original, hwnd, msg, wp, lp);
}

LRESULT CALLBACK parent_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Selection and double-click notifications; focus ones come with every focus change.
  if (msg == WM_COMMAND && LOWORD(wp) == 77 && HIWORD(wp) != LBN_SETFOCUS && HIWORD(wp) != LBN_KILLFOCUS)
    g_notifications.push_back(HIWORD(wp));
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(Subclass, ListBoxSeesKeysFirstAndPassesTheRestOn) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = parent_proc;
  wc.lpszClassName = L"SubclassParent";
  ASSERT_TRUE(RegisterClassExW(&wc));
  HWND parent = CreateWindowExW(0, L"SubclassParent", L"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
  // Id 77 is what parent_proc matches in WM_COMMAND, and LBS_NOTIFY makes the list send those
  // notifications.
  HWND list = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | LBS_NOTIFY, 5, 5, 200, 100,
                              parent, reinterpret_cast<HMENU>(77), nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  for (const wchar_t* item : {L"alpha", L"beta", L"charlie"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  // Selection starts on item 0, so one down arrow moves it to 1.
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  g_original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(list_subclass)));
  SetFocus(list);
  // Pumped so that the focus messages are handled before the key checks begin.
  win32_test::pump();

  win32_test::press_key(VK_DOWN);
  win32_test::pump();
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(g_notifications, std::vector<WORD>{LBN_SELCHANGE});

  win32_test::press_key(VK_DELETE);
  win32_test::pump();
  EXPECT_EQ(g_eaten, std::vector<WPARAM>{VK_DELETE});
  // The count stays at 3 because the subclass consumed the delete.
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);

  // Typing c selects the item that starts with c, at index 2, which shows that character messages
  // still reach the list.
  win32_test::type_text(L"c");
  win32_test::pump();
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
  DestroyWindow(parent);
}

}  // namespace
