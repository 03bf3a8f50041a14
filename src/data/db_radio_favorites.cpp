// Radio favourites, in the user's own order once one is saved, else alphabetical.
#include "data/database.h"
#include "data/db_ordered_table.h"
#include "data/db_statement.h"

namespace {
// The table name the shared ordering helpers splice into their SQL. It must stay a fixed name,
// never outside text.
constexpr const char* kTable = "radio_favorites";
}  // namespace

int db_radio_favorite_insert(const std::wstring& name, const std::wstring& url) {
  // With a manual order in place a new station goes to its end.
  DbStatement statement(
      ("INSERT INTO radio_favorites (name, url, created, sort_order) VALUES (?, ?, ?, " + db_next_sort_order(kTable) + ");")
          .c_str());
  if (!statement) return -1;
  statement.bind_text(1, name);
  statement.bind_text(2, url);
  statement.bind_int64(3, db_now());
  // The new row's id, or -1 when the database is closed or the insert fails.
  return statement.step_done() ? db_last_insert_id() : -1;
}

bool db_radio_favorite_delete(int id) {
  DbStatement statement("DELETE FROM radio_favorites WHERE id = ?;");
  if (!statement) return false;
  statement.bind_int(1, id);
  return statement.step_done();
}

// Changes only the name and URL, so created and sort_order keep the station's place in the list.
bool db_radio_favorite_update(int id, const std::wstring& name, const std::wstring& url) {
  DbStatement statement("UPDATE radio_favorites SET name = ?, url = ? WHERE id = ?;");
  if (!statement) return false;
  statement.bind_text(1, name);
  statement.bind_text(2, url);
  statement.bind_int(3, id);
  return statement.step_done();
}

std::vector<RadioFavorite> db_radio_favorites_load() {
  std::vector<RadioFavorite> favorites;
  // Sorts by sort_order, then by name. With no saved order every row is 0 and names alone decide,
  // ignoring ASCII case; after a save, positions 1, 2, ... decide.
  DbStatement statement(
      "SELECT id, name, url, created, sort_order FROM radio_favorites ORDER BY sort_order ASC, name COLLATE "
      "NOCASE ASC;");
  if (!statement) return favorites;
  while (statement.step() == SQLITE_ROW) {
    RadioFavorite favorite;
    favorite.id = statement.column_int(0);
    favorite.name = statement.column_text(1);
    favorite.url = statement.column_text(2);
    favorite.created = statement.column_int64(3);
    favorite.sort_order = statement.column_int(4);
    favorites.push_back(std::move(favorite));
  }
  return favorites;
}

// Saves the vector's order, taking only each favourite's id.
bool db_radio_favorites_save_order(const std::vector<RadioFavorite>& favorites) {
  return db_save_order_of(kTable, favorites);
}

// Sets every sort_order to 0. New stations then also get 0 until another order is saved.
bool db_radio_favorites_reset_order() { return db_reset_order(kTable); }
