// The video window inside the main window, and borderless full screen.
#pragma once

#include "platform/win32/win32_types.h"

#include "playback/video_state.h"

// The main window's rectangle and style from before full screen.
extern RECT g_windowed_rect;
extern LONG g_windowed_style;

// Into borderless full screen on the window's monitor, or back; says which.
void toggle_fullscreen(HWND window);
// A video starts: its window is shown, and a small main window grows to 854 x 530.
void show_video_window();
// No video is shown any more: full screen is left first (without a word), the video
// window hidden and the main window back to 500 x 150 where it was.
void hide_video_window();
// The video engine lets go of the current entry: stopped, its window hidden, mode 0.
void stop_video_entry();
