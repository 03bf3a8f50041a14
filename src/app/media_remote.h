// The desktop's media controls (the media keys, the sound menu, playerctl): they send
// the transport commands and read what plays.
#pragma once

#include "platform/win32/win32_types.h"

// At the main window's creation; without a session bus nothing happens.
void start_media_remote(HWND window);
// Tells the controls what plays now; they hear of it only when something changed.
void update_media_remote();
void stop_media_remote();
