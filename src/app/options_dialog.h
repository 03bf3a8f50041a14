// The Options dialog (Ctrl+,): every page filled from the settings, OK storing them with
// what takes effect at once, Cancel storing nothing.
#pragma once

#include "platform/win32/win32_types.h"

INT_PTR CALLBACK options_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
void cmd_options();
