/*
 * Hides the main window behind a notification-area icon and brings it back. hide_to_tray adds the
 * icon on first use and hides the window, or only minimises it when the add fails. restore_window,
 * toggle_window and the icon's mouse messages, through on_tray_notify, bring it back.
 * remove_tray_icon deletes the icon. g_tray_icon keeps the data given to NIM_ADD, since NIM_DELETE
 * names the same window and id.
 */
#include "app/tray.h"

#include "core/app_messages.h"
#include "core/main_window_handles.h"
#include "ids/command_ids.h"
#include "platform/win32/win32.h"

#include <algorithm>
#include <cwchar>

bool g_tray_icon_shown = false;

namespace {

NOTIFYICONDATAW g_tray_icon{};

bool add_tray_icon(HWND window) {
  // Reset on each add so no field from an earlier attempt survives.
  g_tray_icon = NOTIFYICONDATAW{};
  g_tray_icon.cbSize = sizeof(NOTIFYICONDATAW);
  g_tray_icon.hWnd = window;
  g_tray_icon.uID = 1;
  g_tray_icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  g_tray_icon.uCallbackMessage = WM_TRAY_NOTIFY;
  g_tray_icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  // szTip holds 128 wide characters, so at most 127 are copied to leave room for the terminator; a
  // 200-character title is cut to 127.
  const size_t length = std::min<size_t>(std::wcslen(g_app_title), 127);
  std::wmemcpy(g_tray_icon.szTip, g_app_title, length);
  g_tray_icon.szTip[length] = L'\0';
  return Shell_NotifyIconW(NIM_ADD, &g_tray_icon) != FALSE;
}

}  // namespace

void hide_to_tray(HWND window) {
  // A failed add leaves the flag false, so the add is tried again on the next hide.
  if (!g_tray_icon_shown) g_tray_icon_shown = add_tray_icon(window);
  if (g_tray_icon_shown) {
    ShowWindow(window, SW_HIDE);
  } else if (!IsIconic(window)) {
    // Hidden with nothing to bring it back by, the window would be lost.
    ShowWindow(window, SW_MINIMIZE);
  }
}

void remove_tray_icon() {
  if (!g_tray_icon_shown) return;
  Shell_NotifyIconW(NIM_DELETE, &g_tray_icon);
  g_tray_icon_shown = false;
}

void restore_window(HWND window) {
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  // Restoring after SW_SHOW brings back a window that was both hidden and minimised.
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
}

void toggle_window(HWND window) {
  // Without an icon a minimised window is as put away as a hidden one.
  const bool put_away = !IsWindowVisible(window) || (!g_tray_icon_shown && IsIconic(window));
  if (put_away) restore_window(window);
  else hide_to_tray(window);
}

void show_tray_menu(HWND window) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, IDM_TRAY_RESTORE, L"&Restore");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, IDM_PLAY_PAUSE, L"&Play/Pause");
  AppendMenuW(menu, MF_STRING, IDM_STOP, L"&Stop");
  AppendMenuW(menu, MF_STRING, IDM_PREVIOUS, L"P&revious");
  AppendMenuW(menu, MF_STRING, IDM_NEXT, L"&Next");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, IDM_TRAY_EXIT, L"E&xit");
  POINT p{};
  GetCursorPos(&p);
  SetForegroundWindow(window);
  // Without TPM_RETURNCMD the chosen item arrives at the window as an ordinary WM_COMMAND with the
  // ids above.
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, p.x, p.y, 0, window, nullptr);
  PostMessageW(window, WM_NULL, 0, 0);  // so the menu closes when the user clicks elsewhere
  DestroyMenu(menu);
}

void on_tray_notify(HWND window, LPARAM mouse_message) {
  switch (static_cast<UINT>(mouse_message)) {
    case WM_LBUTTONDBLCLK:
      restore_window(window);
      break;
    case WM_RBUTTONUP:
      show_tray_menu(window);
      break;
    default:
      break;
  }
}
