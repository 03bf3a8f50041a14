/*
 * Builds the SQL behind the shared manual ordering, with the table name spliced into each
 * statement.
 */
#include "data/db_ordered_table.h"

#include "data/db_statement.h"

// `table` is always one of the program's own table names, never outside text.
std::string db_next_sort_order(const char* table) {
  // With rows ordered 1 to 3 a new row gets 4. With every row at 0, or no rows at all (MAX is
  // NULL), it gets 0 and stays in the alphabetical group.
  return std::string("(SELECT CASE WHEN MAX(sort_order) > 0 THEN MAX(sort_order) + 1 ELSE 0 END FROM ") + table + ")";
}

bool db_save_order(const char* table, const std::vector<int>& ids) {
  DbStatement statement((std::string("UPDATE ") + table + " SET sort_order = ? WHERE id = ?;").c_str());
  if (!statement) return false;
  for (size_t i = 0; i < ids.size(); ++i) {
    statement.reset();
    statement.bind_int(1, static_cast<int>(i + 1));
    statement.bind_int(2, ids[i]);
    statement.step();
  }
  return true;
}

bool db_reset_order(const char* table) { return db_exec((std::string("UPDATE ") + table + " SET sort_order = 0;").c_str()); }
