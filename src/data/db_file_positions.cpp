// Resume positions: one row per file path, replaced at every store.
#include "data/database.h"
#include "data/db_statement.h"

// Stores and reads resume positions in file_positions by exact path. A store replaces that path's
// row and stamps it with db_now().
void db_file_position_save(const std::wstring& path, double position) {
  DbStatement statement("INSERT OR REPLACE INTO file_positions (path, position, last_updated) VALUES (?, ?, ?);");
  if (!statement) return;
  statement.bind_text(1, path);
  statement.bind_double(2, position);
  statement.bind_int64(3, db_now());
  statement.step();
}

double db_file_position_get(const std::wstring& path) {
  DbStatement statement("SELECT position FROM file_positions WHERE path = ?;");
  if (!statement) return 0;
  statement.bind_text(1, path);
  // No row and no open database both give 0, the same as a saved position of 0.
  return statement.step() == SQLITE_ROW ? statement.column_double(0) : 0;
}
