// The modeless YouTube dialog: a query or a pasted link, the list of results, Load More.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>

// The dialog's window while it is open, else null.
HWND youtube_dialog_window();
// The YouTube command: opens the dialog owned by `owner`, or brings the open one to the
// front. Without yt-dlp a warning is shown instead.
void show_youtube_dialog(HWND owner);
INT_PTR CALLBACK youtube_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Enter in the query line: a pasted playlist link lists it, a video link plays it,
// anything else is searched.
void youtube_search_command(HWND dialog);
// Enter or a double click in the list.
void youtube_play_selected(HWND dialog);
// Refills the list from g_youtube_results ("title - channel [3:45]") and enables Load
// More exactly when a next page exists.
void refresh_youtube_list(HWND dialog);
// The Load More button: the next page of the last search, appended.
void youtube_load_more(HWND dialog);
