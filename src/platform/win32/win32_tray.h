// The notification-area icon: one icon per (window, id), whose mouse actions come back
// to the window as its callback message (wParam the id, lParam the mouse message).
#pragma once

#include "platform/win32/win32_types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};

struct NOTIFYICONDATAW {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  WCHAR szInfo[256];
  UINT uVersion;
  WCHAR szInfoTitle[64];
  DWORD dwInfoFlags;
  GUID guidItem;
  HICON hBalloonIcon;
};

#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004

// NIM_ADD fails when the desktop has no notification area (no StatusNotifier host and
// no XEmbed tray): the caller then has no icon to bring its window back with.
BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);
