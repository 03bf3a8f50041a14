/*
 * Holds the open Playlist Manager's window and posts it a message; with none stored, nothing is
 * sent.
 */
#include "playback/playlist_notice.h"

#include "core/app_messages.h"
#include "platform/win32/win32.h"

HWND g_playlist_dialog = nullptr;

void notify_playlist_dialog() {
  if (g_playlist_dialog) PostMessageW(g_playlist_dialog, WM_PLAYLIST_TRACK_CHANGED, 0, 0);
}
