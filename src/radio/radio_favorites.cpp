/*
 * Keeps the stored radio stations in g_radio_favorites, a copy of the database list that is
 * reloaded after each change. A move swaps two entries in that copy, writes the whole order back
 * and reloads. radio_favorite_moved_text then builds its announcement from the list as it stands.
 */
#include "radio/radio_favorites.h"

#include "core/localisation.h"
#include "data/database.h"
#include "platform/win32/win32_system.h"

#include <utility>

std::vector<RadioFavorite> g_radio_favorites;

void reload_radio_favorites() { g_radio_favorites = db_radio_favorites_load(); }

bool is_favorite_url(const std::wstring& url) {
  // Reads the database rather than g_radio_favorites, so stations stored since the last reload are
  // seen. The fold is applied to both sides of the comparison.
  const std::wstring wanted = win32::fold_case(url);
  for (const RadioFavorite& favorite : db_radio_favorites_load())
    if (win32::fold_case(favorite.url) == wanted) return true;
  return false;
}

std::wstring trim_blanks_and_tabs(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  // A first non-blank exists at this point, so the length is at least one; for example, "  a b\t"
  // gives "a b".
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

bool move_radio_favorite(int from, int to) {
  const int count = static_cast<int>(g_radio_favorites.size());
  // Only the range of the indexes is checked; any two valid indexes are swapped.
  if (from < 0 || from >= count || to < 0 || to >= count) return false;
  std::swap(g_radio_favorites[static_cast<size_t>(from)], g_radio_favorites[static_cast<size_t>(to)]);
  // Every station gets its place, so the whole list is in the user's order from now on.
  db_radio_favorites_save_order(g_radio_favorites);
  reload_radio_favorites();
  return true;
}

std::wstring radio_favorite_moved_text(int to) {
  if (to < 0 || static_cast<size_t>(to) >= g_radio_favorites.size()) return {};
  const std::wstring& name = g_radio_favorites[static_cast<size_t>(to)].name;
  if (to == 0) return name + tr(" moved to top");
  // For `to` above 0, the station named is the one now directly above the moved one.
  return name + tr(" moved below ") + g_radio_favorites[static_cast<size_t>(to) - 1].name;
}
