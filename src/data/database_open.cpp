// Where the database file lives, opening it with its tables made and migrated, and
// closing it.
#include "data/database.h"

#include "core/settings.h"
#include "core/text_utils.h"
#include "platform/win32/win32_files.h"

#include <sqlite3.h>

sqlite3* g_db = nullptr;
std::wstring g_db_path;

namespace {

// A program without its own table of resume positions has no database worth using.
const char kFilePositionsTable[] =
    "CREATE TABLE IF NOT EXISTS file_positions (  path TEXT PRIMARY KEY,  position REAL,  last_updated INTEGER);";

// A table that cannot be made only fails the statements on it.
const char* const kTables[] = {
    "CREATE TABLE IF NOT EXISTS bookmarks (  id INTEGER PRIMARY KEY AUTOINCREMENT,  path TEXT NOT NULL,  "
    "position REAL NOT NULL,  created INTEGER NOT NULL);",
    "CREATE TABLE IF NOT EXISTS radio_favorites (  id INTEGER PRIMARY KEY AUTOINCREMENT,  name TEXT NOT NULL,  "
    "url TEXT NOT NULL,  created INTEGER NOT NULL);",
    "CREATE TABLE IF NOT EXISTS podcast_subscriptions (  id INTEGER PRIMARY KEY AUTOINCREMENT,  name TEXT NOT NULL,  "
    "feed_url TEXT NOT NULL UNIQUE,  image_url TEXT,  last_updated INTEGER NOT NULL);",
    "CREATE TABLE IF NOT EXISTS scheduled_events (  id INTEGER PRIMARY KEY AUTOINCREMENT,  name TEXT NOT NULL,  "
    "action INTEGER NOT NULL,  source_type INTEGER NOT NULL,  source_path TEXT NOT NULL,  "
    "radio_station_id INTEGER DEFAULT 0,  scheduled_time INTEGER NOT NULL,  repeat_type INTEGER DEFAULT 0,  "
    "enabled INTEGER DEFAULT 1,  last_run INTEGER DEFAULT 0,  duration INTEGER DEFAULT 0,  "
    "stop_action INTEGER DEFAULT 0);",
};

// Tried at every start with no version kept: a column that is already there makes its
// ALTER fail without effect, so any older file ends with the same columns.
const char* const kMigrations[] = {
    "ALTER TABLE scheduled_events ADD COLUMN duration INTEGER DEFAULT 0;",
    "ALTER TABLE scheduled_events ADD COLUMN stop_action INTEGER DEFAULT 0;",
    "ALTER TABLE radio_favorites ADD COLUMN sort_order INTEGER DEFAULT 0;",
    "ALTER TABLE podcast_subscriptions ADD COLUMN sort_order INTEGER DEFAULT 0;",
    // Each insert asks for the largest sort order: without an index a walk over the table.
    "CREATE INDEX IF NOT EXISTS radio_favorites_sort_order ON radio_favorites (sort_order);",
    "CREATE INDEX IF NOT EXISTS podcast_subscriptions_sort_order ON podcast_subscriptions (sort_order);",
    "CREATE TABLE IF NOT EXISTS song_history (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
    "timestamp INTEGER NOT NULL);",
};

// An installed copy keeps its data in the user's data folder, a portable one beside
// the executable.
std::wstring database_location() {
  if (is_installed_copy()) {
    wchar_t data[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, data))) {
      std::wstring folder = data;
      if (folder.empty() || folder.back() != L'/') folder += L'/';
      folder += L"Sorvelin";
      CreateDirectoryW(folder.c_str(), nullptr);  // an existing folder is fine
      return folder + L"/Sorvelin.db";
    }
  }
  return executable_folder() + L"Sorvelin.db";
}

bool exec_freeing_error(const char* sql) {
  char* error = nullptr;
  const bool done = sqlite3_exec(g_db, sql, nullptr, nullptr, &error) == SQLITE_OK;
  sqlite3_free(error);
  return done;
}

void close_handle() {
  sqlite3_close(g_db);
  g_db = nullptr;
}

}  // namespace

bool db_open() {
  if (g_db) return true;
  g_db_path = database_location();
  // SQLite hands back a handle even when the open fails.
  if (sqlite3_open(wide_to_utf8(g_db_path).c_str(), &g_db) != SQLITE_OK) {
    close_handle();
    return false;
  }
  sqlite3_busy_timeout(g_db, 5000);  // another instance may hold the file a moment
  exec_freeing_error("PRAGMA journal_mode=WAL;");  // a read-only medium keeps the default journal
  if (!exec_freeing_error(kFilePositionsTable)) {
    close_handle();
    return false;
  }
  for (const char* sql : kTables) exec_freeing_error(sql);
  for (const char* sql : kMigrations) sqlite3_exec(g_db, sql, nullptr, nullptr, nullptr);
  return true;
}

void db_close() {
  if (!g_db) return;
  sqlite3_close(g_db);
  g_db = nullptr;
}
