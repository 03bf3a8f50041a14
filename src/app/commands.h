// Every command of the menus, the accelerators, the popup menus and the hot keys.
#pragma once

#include "platform/win32/win32_types.h"

// WM_COMMAND of the main window: `id` is the command, `lparam` the message's lParam.
void on_command(HWND main, int id, LPARAM lparam);
