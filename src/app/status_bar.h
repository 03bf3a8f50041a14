// The three-part status bar along the bottom of the main window: time, volume, state.
#pragma once

#include "platform/win32/win32_types.h"

void create_status_bar(HWND main, HINSTANCE instance);
// Refreshed four times a second while something plays (see status_ticks.h); the bar leaves a part alone when its text is unchanged,
// so a screen reader hears nothing of it until asked.
void update_status_bar();
