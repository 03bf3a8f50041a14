// System-wide hot keys: a combination registered for a window reaches it as WM_HOTKEY
// (wParam the id, lParam MAKELPARAM(modifiers, virtual key)) whichever program has the
// keyboard. On X11 they are key grabs on the root window.
#pragma once

#include "platform/win32/win32_types.h"

#define MOD_ALT 0x0001
#define MOD_CONTROL 0x0002
#define MOD_SHIFT 0x0004
#define MOD_WIN 0x0008
// The combination is taken already, by this program or another one.
#define ERROR_HOTKEY_ALREADY_REGISTERED 1409
#define ERROR_HOTKEY_NOT_REGISTERED 1419
#ifndef ERROR_INVALID_WINDOW_HANDLE
#define ERROR_INVALID_WINDOW_HANDLE 1400
#endif

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtual_key);
BOOL UnregisterHotKey(HWND hwnd, int id);
