// The main window's quarter-second timer for the status bar and the media controls:
// it runs while something plays or opens, so that the time moves, and stops when
// nothing does, so that an idle program sleeps.
#pragma once

#include "platform/win32/win32_types.h"

// At the window's creation.
void begin_status_ticks(HWND main);
// Starts the timer unless it runs; every message to the main window but the timer's
// own comes here, as anything that starts playback arrives as one.
void keep_status_ticking(HWND main);
// The timer fired: refreshes, then stops the timer when nothing moves.
void on_status_tick(HWND main);
// At the window's end: the timer stops and nothing starts it again.
void end_status_ticks(HWND main);
