// The Internet Radio dialog (favourites, search, import and export), the Add and Edit
// Station dialog, and the main window's command that adds the playing stream.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>

// IDM_RADIO: runs the dialog, owned by the main window.
void show_radio_dialog();
INT_PTR CALLBACK radio_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// Shows the controls of tab 0 (Favorites) or 1 (Search) and hides the others; the
// country line only with RadioBrowser chosen.
void show_radio_tab(HWND dialog, int tab);
// Fills the favourites list from the database, one name a line, nothing selected.
void refresh_favorites_list(HWND dialog);

// The subclassed controls: every message they do not take goes to the control's own.
LRESULT CALLBACK radio_favorites_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK radio_results_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK radio_search_edit_proc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam);
// The controls' own procedures, kept when the dialog subclasses them.
extern WNDPROC g_radio_favorites_list_own;
extern WNDPROC g_radio_results_list_own;
extern WNDPROC g_radio_search_edit_own;

// What the dialog's buttons and the lists' keys do.
void play_selected_favorite(HWND dialog);
void play_selected_result(HWND dialog);
void add_selected_result(HWND dialog);
void add_station_from_dialog(HWND dialog);
void import_favorites(HWND dialog);
void export_favorites(HWND dialog);

// Dialog 860. Add: the parameter is a URL to put in (or 0); ends with 1 once a station
// was stored, 2 when cancelled. Edit: shows and returns g_edit_station_name and _url.
INT_PTR CALLBACK add_station_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK edit_station_dlg_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// What the favourites list hands to the Edit Station dialog and gets back from it.
extern std::wstring g_edit_station_name;
extern std::wstring g_edit_station_url;
// IDM_ADD_TO_FAVORITES.
void add_current_stream_to_favorites();
