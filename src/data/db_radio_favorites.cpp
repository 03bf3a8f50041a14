// Radio favourites, in the user's own order once one is saved, else alphabetical.
#include "data/database.h"
#include "data/db_statement.h"

int db_radio_favorite_insert(const std::wstring& name, const std::wstring& url) {
  // With a manual order in place a new station goes to its end.
  DbStatement statement(
      "INSERT INTO radio_favorites (name, url, created, sort_order) VALUES (?, ?, ?, (SELECT CASE WHEN "
      "MAX(sort_order) > 0 THEN MAX(sort_order) + 1 ELSE 0 END FROM radio_favorites));");
  if (!statement) return -1;
  statement.bind_text(1, name);
  statement.bind_text(2, url);
  statement.bind_int64(3, db_now());
  return statement.step_done() ? db_last_insert_id() : -1;
}

bool db_radio_favorite_delete(int id) {
  DbStatement statement("DELETE FROM radio_favorites WHERE id = ?;");
  if (!statement) return false;
  statement.bind_int(1, id);
  return statement.step_done();
}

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

bool db_radio_favorites_save_order(const std::vector<RadioFavorite>& favorites) {
  DbStatement statement("UPDATE radio_favorites SET sort_order = ? WHERE id = ?;");
  if (!statement) return false;
  // Each row commits by itself; a row that fails keeps its old place.
  for (size_t i = 0; i < favorites.size(); ++i) {
    statement.reset();
    statement.bind_int(1, static_cast<int>(i + 1));
    statement.bind_int(2, favorites[i].id);
    statement.step();
  }
  return true;
}

bool db_radio_favorites_reset_order() { return db_exec("UPDATE radio_favorites SET sort_order = 0;"); }
