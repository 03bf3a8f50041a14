// The main window of the program.
#pragma once

#include "platform/win32/win32_window.h"

#include <cstdint>
#include <string>
#include <vector>

extern HWND g_main_window;
extern HWND g_status_bar;
extern HWND g_video_host;
// When the window was created: files handed over within 300 ms are appended directly.
extern uint32_t g_window_created_tick;
// Paths from other instances waiting for timer 401.
extern std::vector<std::wstring> g_pending_files;
extern const wchar_t* const g_app_title;
extern const wchar_t* const g_main_window_class;

bool register_main_window_class(HINSTANCE instance);
HWND create_main_window(HINSTANCE instance);
LRESULT CALLBACK main_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
