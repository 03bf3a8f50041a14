// The main window hidden to the notification area and brought back from it.
#pragma once

#include "platform/win32/win32_types.h"

// The icon has been added and not deleted yet.
extern bool g_tray_icon_shown;

// Hides the window behind the tray icon (added the first time). A desktop without a
// notification area gets the window minimised instead, so it can always be brought back.
void hide_to_tray(HWND window);
// At the window's destruction only.
void remove_tray_icon();
// Shown, in front, and no longer minimised. The icon stays.
void restore_window(HWND window);
// Hidden to the tray when shown, restored when hidden.
void toggle_window(HWND window);
// The icon's small transport menu at the pointer.
void show_tray_menu(HWND window);
// WM_TRAY_NOTIFY: lParam is the mouse message.
void on_tray_notify(HWND window, LPARAM mouse_message);
