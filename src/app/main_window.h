// The main window of the program.
#pragma once

#include "core/main_window_handles.h"
#include "platform/win32/win32_window.h"

#include <cstdint>
#include <string>
#include <vector>

// When the window was created: files handed over within 300 ms are appended directly.
extern uint32_t g_window_created_tick;
// Paths from other instances waiting for timer 401.
extern std::vector<std::wstring> g_pending_files;  // paths handed over, read when the batch is taken

bool register_main_window_class(HINSTANCE instance);
HWND create_main_window(HINSTANCE instance);
LRESULT CALLBACK main_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Closing asked for from outside the window (a signal): posts WM_CLOSE, as the close
// button does, but a save that fails then shows no box: it is told at the next start.
// Asked for before the window is complete, it ends the modal loops of the start-up and
// closes the window once it is. False after the window's end: nothing is left to close.
bool request_main_window_close();
// The settings, when the window is complete and its destruction has not saved them:
// for a process that ends without the window closing.
void save_settings_of_open_window();
