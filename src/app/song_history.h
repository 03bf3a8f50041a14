// The Song History dialog (Ctrl+Shift+H): the stream titles heard lately, newest first,
// each with the time it was heard; Copy (and Ctrl+C in the list) and Clear.
#pragma once

#include "data/db_records.h"
#include "platform/win32/win32_types.h"

#include <string>
#include <vector>

// IDM_SONG_HISTORY: runs the dialog modally, owned by the main window.
void show_song_history_dialog();
INT_PTR CALLBACK song_history_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK song_history_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam);
// Reloads the newest 100 into the list, "title<TAB>time", and selects the first row.
void fill_song_history_list(HWND dialog);
// The title alone as the clipboard's text, then "Song copied"; an empty title, or a
// clipboard that cannot be had, does nothing and says nothing.
void copy_song_to_clipboard(HWND owner, const std::wstring& title);

// The rows the list shows, newest first: row i is element i.
extern std::vector<SongHistoryEntry> g_song_history_entries;
