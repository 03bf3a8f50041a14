// Jump to Time: asks for a time and seeks there.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>

extern double g_jump_to_time_seconds;  // -1 when nothing valid was entered

void cmd_jump_to_time();
INT_PTR CALLBACK jump_to_time_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// "h:m:s", "m:s" or seconds with decimals; -1 for anything else.
double parse_jump_time(const std::wstring& text);
