// The countries the radio-browser directory knows, fetched once per run on a thread of
// their own, for the search's country combo box.
#pragma once

#include "platform/win32/win32_types.h"

#include <atomic>
#include <string>
#include <vector>

// The country combo box of the Internet Radio dialog.
#define IDC_RADIO_COUNTRY 864

// In the directory's order (most stations first). Filled by the fetch only; read on the
// UI thread once g_radio_countries_loaded is seen true (acquire).
extern std::vector<std::wstring>& g_radio_countries;
// The fetch has ended, well or not / is running. Loaded is set before loading is
// cleared, both with release ordering, after the list is complete.
extern std::atomic<bool> g_radio_countries_loaded;
extern std::atomic<bool> g_radio_countries_loading;

// The thread: fetches and fills the list, marks it loaded and posts
// WM_RADIO_COUNTRIES_READY to the dialog (the parameter) when it still exists.
DWORD WINAPI country_list_thread(LPVOID dialog);

// Starts the thread for a dialog being created, unless the list is loaded or loading.
void start_country_list(HWND dialog);

// Refills the dialog's country combo: "(Any)" and then every country; the text typed
// or chosen before is kept, else "(Any)" is selected. Nothing without the combo.
void refill_country_combo(HWND dialog);

// The reader of the directory's answer, appending each name.
void read_country_names(const std::wstring& body, std::vector<std::wstring>& names);
