// The video engine: one libmpv player drawing into the main window's video host, and
// the thread that mirrors its state for the UI thread.
#pragma once

#include "platform/win32/win32_types.h"

#include <atomic>
#include <string>

struct mpv_handle;

extern mpv_handle* g_mpv;               // the one player; null when none exists
extern HANDLE g_video_event_thread;     // its event thread; null when none runs
// What the event thread last heard from the player.
extern std::atomic<double> g_video_time_pos;
extern std::atomic<double> g_video_duration;
extern std::atomic<bool> g_video_paused;
extern std::atomic<bool> g_video_idle;
extern std::atomic<bool> g_video_eof;

// False unless the engine can be loaded; then whether the path has a video extension.
bool is_video_file(const std::wstring& path);
// Creates and starts the player in `host`; true at once when it exists. A failure
// leaves no player and no thread behind.
bool video_create(HWND host);
bool video_active();
// Plays a path or URL in the player, replacing what it played.
bool video_load(const std::wstring& path);
bool video_load_url(const std::wstring& url);
// Stops playback; the player stays.
void video_stop();
// Ends the event thread and the player, on a thread of their own, waiting `ms` at most:
// a player whose core does not end in time (an address whose name never resolves) is
// left to end by itself, or with the process. The main window's end calls it.
void video_destroy(DWORD ms);
double video_position();
double video_duration();
bool video_is_paused();
bool video_is_playing();
// The player's "media-title": the title tag, else what it names the file; empty without one.
std::wstring video_media_title();
