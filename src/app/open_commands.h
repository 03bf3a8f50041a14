// The commands that replace the play list: Open, Add Folder and Open URL.
#pragma once

#include "platform/win32/win32_types.h"
#include "playback/playlist_files.h"

#include <string>
#include <vector>

// The Open dialog's filter, "name\0patterns\0 ... \0\0".
extern const wchar_t g_open_dialog_filter[];
// What the Open URL dialog accepted; empty when it was cancelled.
extern std::wstring g_open_url_text;

// Appends `path` to `entries`, or in its place the entries of a play-list file (as much
// of it as `reading` asks).
void append_entries_of(const std::wstring& path, std::vector<std::wstring>& entries,
                       const PlaylistReading& reading = {});

// Makes `entries` the play list with no current entry, then plays entry `index` when
// there is one.
void replace_playlist_and_play(std::vector<std::wstring> entries, int index);

void cmd_open_files();
void cmd_add_folder();
void cmd_open_url();
INT_PTR CALLBACK open_url_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
