// What every statement function shares: one statement compiled on g_db, its values
// bound by number, finalized when the function leaves. Texts go in and out as UTF-8;
// values only ever travel as binds, never inside the statement's text.
#pragma once

#include "data/database.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

class DbStatement {
 public:
  // Compiles `sql` on the open database; a closed one or a failed compile leaves it empty.
  explicit DbStatement(const char* sql);
  ~DbStatement();
  DbStatement(const DbStatement&) = delete;
  DbStatement& operator=(const DbStatement&) = delete;

  explicit operator bool() const { return handle_ != nullptr; }

  void bind_text(int index, const std::wstring& text);
  void bind_int(int index, int value);
  void bind_int64(int index, int64_t value);
  void bind_double(int index, double value);

  int step();
  // True when the step ran the statement to its end.
  bool step_done() { return step() == SQLITE_DONE; }
  void reset();

  int column_int(int index);
  int64_t column_int64(int index);
  double column_double(int index);
  // NULL reads as empty.
  std::wstring column_text(int index);
  // The stored bytes as they are; nothing for NULL.
  std::optional<std::string> column_utf8(int index);

 private:
  sqlite3_stmt* handle_ = nullptr;
};

// A statement without values through sqlite3_exec; no error text is asked for.
bool db_exec(const char* sql);
// The row id of the last insert, as the 32-bit ids the program holds.
int db_last_insert_id();
// Unix seconds now.
int64_t db_now();
