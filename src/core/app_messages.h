// The program's private window messages and the main window's timers.
#pragma once

#include "platform/win32/win32_messages.h"

#define WM_SPEECH_QUEUED (WM_USER + 1)
#define WM_STREAM_META_CHANGED (WM_USER + 3)
#define WM_PLAYLIST_TRACK_CHANGED (WM_USER + 4)
// The video engine opened its file: its media title is known now.
#define WM_VIDEO_FILE_LOADED (WM_USER + 5)
// The database could not be opened at start: told once the window is up.
#define WM_DATABASE_UNAVAILABLE (WM_USER + 6)
// The settings could not be saved when the program last ended: told once the window is up.
#define WM_SETTINGS_NOT_SAVED_BEFORE (WM_USER + 7)
// A play list's entries were read on a worker: the window takes them.
#define WM_PLAYLIST_FILLED (WM_USER + 8)
#define WM_TRAY_NOTIFY (WM_USER + 10)
// The recorded stream was freed (wParam: the recording's encoder): the recording ends.
#define WM_RECORDED_STREAM_GONE (WM_USER + 31)
// The recording's file took no more (wParam: its encoder, lParam: the error code).
#define WM_RECORDING_WRITE_FAILED (WM_USER + 32)
// The yt-dlp updater installed a new copy: the UI thread takes its path.
#define WM_YTDLP_UPDATED (WM_USER + 60)
// The yt-dlp file the updater downloaded did not run: the UI thread says so.
#define WM_YTDLP_REFUSED (WM_USER + 61)
#define WM_DOWNLOAD_FINISHED (WM_USER + 101)
#define WM_UPDATE_CHECK_RESULT (WM_USER + 200)
#define WM_APPLY_UPDATE (WM_USER + 201)
// The update download failed: the box is shown by the UI thread.
#define WM_UPDATE_DOWNLOAD_FAILED_BOX (WM_USER + 202)
// The update script could not put the last update in place: told once the window is up.
#define WM_UPDATE_NOT_APPLIED_BEFORE (WM_USER + 203)
// To the update progress dialog.
#define WM_UPDATE_PROGRESS (WM_USER + 100)
#define WM_UPDATE_DOWNLOAD_DONE (WM_USER + 101)
#define WM_UPDATE_DOWNLOAD_FAILED (WM_USER + 102)
// Within the Podcasts dialog.
#define WM_EPISODE_CARET (WM_APP + 12)
// To the Internet Radio dialog: the country list has been fetched.
#define WM_RADIO_COUNTRIES_READY (WM_APP + 11)

// Timers of the main window.
#define TIMER_STATUS_BAR 400
#define TIMER_PENDING_FILES 401
#define TIMER_SCHEDULER 402
#define TIMER_SCHEDULED_EVENT_END 403
// One-shot, 0 ms: the next due scheduled event starts at the next turn of the loop.
#define TIMER_SCHEDULED_NEXT 404
#define TIMER_HIDE_POINTER 410

// Hot-key ids of the four media keys.
#define HOTKEY_MEDIA_PLAY_PAUSE 0x7F00
#define HOTKEY_MEDIA_STOP 0x7F01
#define HOTKEY_MEDIA_PREVIOUS 0x7F02
#define HOTKEY_MEDIA_NEXT 0x7F03
