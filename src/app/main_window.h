// The main window of the program.
#pragma once

#include "platform/win32/win32_window.h"

extern HWND g_main_window;
extern const wchar_t* const g_app_title;

bool register_main_window_class(HINSTANCE instance);
HWND create_main_window(HINSTANCE instance);
LRESULT CALLBACK main_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
