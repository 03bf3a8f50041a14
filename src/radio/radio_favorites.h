// The stored stations as the Internet Radio dialog lists them, and the changes its keys
// make to them. No windows here: the dialog shows what these leave in the list.
#pragma once

#include "data/db_records.h"

#include <string>
#include <vector>

// In database order; line i of the favourites list is element i. Reloaded after every
// change and kept after the dialog closes.
extern std::vector<RadioFavorite> g_radio_favorites;

// Reloads g_radio_favorites from the database.
void reload_radio_favorites();

// A stored station whose URL equals `url` without regard to case.
bool is_favorite_url(const std::wstring& url);

// Blanks and tabs off both ends (other white space stays).
std::wstring trim_blanks_and_tabs(const std::wstring& text);

// Swaps favourites `from` and `to` (neighbours), stores the whole order and reloads.
// False, with nothing changed, when either index is outside the list.
bool move_radio_favorite(int from, int to);

// What is said after a move to `to`: "<name> moved to top" or "<name> moved below <name>".
std::wstring radio_favorite_moved_text(int to);
