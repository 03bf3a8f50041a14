// The Playlist Manager: the play list in a list to play, delete, move, paste into and
// save from, following the current entry while it is open.
#pragma once

#include "platform/win32/win32_types.h"

#include <cstdint>
#include <vector>

// IDM_PLAYLIST: runs the dialog modally, owned by the main window.
void cmd_playlist_manager();
INT_PTR CALLBACK playlist_manager_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// The list's subclass: the keys that play, delete, move, select all and paste.
LRESULT CALLBACK playlist_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam);

// Fills the list with "N. name" for every entry, entry `index` the one selected item and
// the caret when it is an entry.
void fill_playlist_list(HWND list, int32_t index);
// Indices of the selected items, lowest first.
std::vector<int32_t> get_selected_items(HWND list);

// The open dialog's list, and the list's own procedure kept while it is subclassed.
extern HWND g_playlist_list;
extern WNDPROC g_playlist_list_prev_proc;
