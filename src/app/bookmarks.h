// Bookmarks: Add Bookmark (M) stores the current entry's position; the Bookmarks dialog
// (Ctrl+M) lists the current file's bookmarks or all, jumps to one or deletes one.
#pragma once

#include "data/db_records.h"
#include "platform/win32/win32_types.h"

#include <string>
#include <vector>

// IDM_ADD_BOOKMARK: says "Bookmark added" once stored; without a current entry, or when
// the database refuses it, nothing happens and nothing is said.
void add_bookmark();
// Plays the bookmark's file from its position: the play-list entry of exactly that path
// (only a seek when it is the loaded current entry), else the file alone as the new play
// list. A file that does not open is told as any failed open, and nothing is seeked.
void jump_to_bookmark(const Bookmark& bookmark);

// IDM_BOOKMARKS: runs the dialog modally, owned by the main window.
void show_bookmarks_dialog();
INT_PTR CALLBACK bookmarks_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK bookmarks_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam);
// Fills the list from g_bookmarks_all under the filter and selects the first item. A
// long list goes in a part at a time: the first part at once, the rest from the
// dialog's timer, which comes only when no key is waiting, so the dialog answers at once
// whatever the number of bookmarks.
void refresh_bookmarks_list(HWND dialog);
constexpr UINT_PTR IDT_BOOKMARKS_LISTING = 1;
// Adds the next part; true while bookmarks remain to be looked at.
bool list_next_bookmarks(HWND dialog);
// Item `item` goes from the list, from g_bookmarks_shown and from g_bookmarks_all.
void remove_listed_bookmark(HWND list, int item);

// Loaded as the dialog opens: every bookmark newest first, where in it those the list
// shows are (item i is element i; a place, not a copy, so that a list of all of many
// thousand bookmarks is not held twice), and the path of the entry that was current
// then (empty for none).
extern std::vector<Bookmark> g_bookmarks_all;
extern std::vector<size_t> g_bookmarks_shown;
extern std::wstring g_bookmarks_current_path;
