/*
 * Wraps SQLite prepared statements on the shared g_db handle. The constructor compiles the
 * statement, binds and column reads go by parameter or column number, and the destructor finalizes
 * it. db_exec runs a statement that takes no values, and db_last_insert_id reads the row id of the
 * last insert from g_db. Statements and db_exec first call db_open_again_if_busy and do nothing
 * when it returns false. db_now reads the system clock unless a test has set its own clock through
 * db_set_clock_for_tests.
 */
#include "data/db_statement.h"

#include "core/text_utils.h"
#include "platform/win32/win32_system.h"

#include <ctime>

DbStatement::DbStatement(const char* sql) {
  // If db_open_again_if_busy fails, handle_ keeps its nullptr initializer. A failed compile also
  // leaves nullptr, so operator bool reports both cases the same way.
  if (db_open_again_if_busy() && sqlite3_prepare_v2(g_db, sql, -1, &handle_, nullptr) != SQLITE_OK) handle_ = nullptr;
}

// sqlite3_finalize on a null handle does nothing, so an empty statement needs no check here.
DbStatement::~DbStatement() { sqlite3_finalize(handle_); }

void DbStatement::bind_text(int index, const std::wstring& text) {
  const std::string utf8 = wide_to_utf8(text);
  // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because utf8 is destroyed
  // when this function returns. The length -1 reads up to the first NUL.
  sqlite3_bind_text(handle_, index, utf8.c_str(), -1, SQLITE_TRANSIENT);
}

void DbStatement::bind_int(int index, int value) { sqlite3_bind_int(handle_, index, value); }

void DbStatement::bind_int64(int index, int64_t value) { sqlite3_bind_int64(handle_, index, value); }

void DbStatement::bind_double(int index, double value) { sqlite3_bind_double(handle_, index, value); }

int DbStatement::step() { return sqlite3_step(handle_); }

void DbStatement::reset() { sqlite3_reset(handle_); }

int DbStatement::column_int(int index) { return sqlite3_column_int(handle_, index); }

int64_t DbStatement::column_int64(int index) { return sqlite3_column_int64(handle_, index); }

double DbStatement::column_double(int index) { return sqlite3_column_double(handle_, index); }

std::wstring DbStatement::column_text(int index) {
  const unsigned char* text = sqlite3_column_text(handle_, index);
  // Paths are stored as their bytes: a name that is not UTF-8 comes back the same.
  return text ? win32::path_to_wstring(reinterpret_cast<const char*>(text)) : std::wstring();
}

std::optional<std::string> DbStatement::column_utf8(int index) {
  const unsigned char* text = sqlite3_column_text(handle_, index);
  if (!text) return std::nullopt;
  // The length comes from sqlite3_column_bytes, read after sqlite3_column_text, so embedded NUL
  // bytes are kept and nothing is converted.
  return std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(handle_, index)));
}

bool db_exec(const char* sql) {
  return db_open_again_if_busy() && sqlite3_exec(g_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The 64-bit rowid is cut down to int.
int db_last_insert_id() { return static_cast<int>(sqlite3_last_insert_rowid(g_db)); }

namespace {
int64_t (*g_clock_for_tests)() = nullptr;
}  // namespace

// When a test clock is set, every caller of db_now, such as the song history's timestamps, sees
// that time instead of the system clock.
int64_t db_now() { return g_clock_for_tests ? g_clock_for_tests() : static_cast<int64_t>(std::time(nullptr)); }

void db_set_clock_for_tests(int64_t (*now)()) { g_clock_for_tests = now; }
