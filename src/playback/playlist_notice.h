// How play_index tells an open Playlist Manager that the current entry changed.
#pragma once

#include "platform/win32/win32_types.h"

// The Playlist Manager while it is open, else null.
extern HWND g_playlist_dialog;
// Posts WM_PLAYLIST_TRACK_CHANGED to the open Playlist Manager; nothing when none is.
void notify_playlist_dialog();
