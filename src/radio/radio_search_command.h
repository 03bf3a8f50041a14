// The Internet Radio dialog's search command, apart from reading its controls.
#pragma once

#include "platform/win32/win32_types.h"
#include "radio/radio_search.h"

#include <string>

// The source combo's items.
enum RadioSearchSource { kSearchRadioBrowser = 0, kSearchTuneIn = 1, kSearchIheart = 2 };

// Searches `source` for `query` (and, on radio-browser only, `country`, where "(Any)"
// means none), fills g_radio_search_results and the results list box (when given) with
// one line per station, selects and focuses the first, and announces the outcome: the
// stations found, none, or a directory that could not be reached. Without a term to
// search for it only says so. Blocks until the directory answered.
void run_radio_search(const std::wstring& query, int source, const std::wstring& country, HWND results_list);

// A station's line: "Name (Location) [128k]", each part only when known.
std::wstring radio_result_line(const RadioSearchResult& result);
