// Where the database file lives, opening it with its tables made and migrated, and
// closing it.
#include "data/database.h"

#include "core/file_errors.h"
#include "core/localisation.h"
#include "core/settings.h"
#include "core/text_utils.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_system.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>

sqlite3* g_db = nullptr;
std::wstring g_db_path;

namespace {

using Clock = std::chrono::steady_clock;

// Another process holding the file holds the window no longer than this per statement.
constexpr auto kBusyWait = std::chrono::milliseconds(1000);

DbOpenFailure g_open_failure = DbOpenFailure::None;
std::wstring g_open_failure_reason;
Clock::time_point g_busy_since;
void (*g_busy_observer)() = nullptr;
void (*g_unusable_later)() = nullptr;

int on_busy(void*, int count) {
  const Clock::time_point now = Clock::now();
  if (count == 0) g_busy_since = now;
  if (g_busy_observer) g_busy_observer();
  if (now - g_busy_since >= kBusyWait) return 0;
  sqlite3_sleep(count < 10 ? 2 : 10);
  return 1;
}

// Why the open failed, from SQLite's code and the system's errno behind it.
std::wstring reason_of(int code, int system_error) {
  switch (code & 0xff) {
    case SQLITE_NOTADB:
      return tr("The file is not a database.");
    case SQLITE_CORRUPT:
      return tr("The file is damaged.");
    case SQLITE_FULL:
      return file_error_reason(ERROR_DISK_FULL);
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return file_error_reason(ERROR_ACCESS_DENIED);
    case SQLITE_CANTOPEN:
      if (system_error == EISDIR) return tr("A folder has that name.");
      if (system_error == EACCES || system_error == EPERM || system_error == EROFS)
        return file_error_reason(ERROR_ACCESS_DENIED);
      if (system_error == ENOENT || system_error == ENOTDIR) {
        // A read-only medium ends in the read-only retry not finding the file.
        const size_t slash = g_db_path.rfind(L'/');
        const DWORD folder = GetFileAttributesW(g_db_path.substr(0, slash == std::wstring::npos ? 0 : slash).c_str());
        if (folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY))
          return file_error_reason(ERROR_ACCESS_DENIED);
        return file_error_reason(ERROR_PATH_NOT_FOUND);
      }
      if (system_error == ENOSPC || system_error == EDQUOT) return file_error_reason(ERROR_DISK_FULL);
      return tr("The file cannot be opened.");
    case SQLITE_IOERR:
      if (system_error == ENOSPC || system_error == EDQUOT) return file_error_reason(ERROR_DISK_FULL);
      return file_error_reason(ERROR_GEN_FAILURE);
    default:
      return tr("The file cannot be opened.");
  }
}

bool is_busy(int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }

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

// Ends a failed open: a busy file is tried again at its next use, any other failure is
// kept for the run with its reason.
bool fail_open(int code) {
  const int system_error = g_db ? sqlite3_system_errno(g_db) : 0;
  close_handle();
  if (is_busy(code)) {
    g_open_failure = DbOpenFailure::Busy;
    g_open_failure_reason.clear();
  } else {
    g_open_failure = DbOpenFailure::Unusable;
    g_open_failure_reason = reason_of(code, system_error);
  }
  return false;
}

}  // namespace

bool db_open() {
  if (g_db) return true;
  g_db_path = database_location();
  // SQLite hands back a handle even when the open fails.
  int code = sqlite3_open(wide_to_utf8(g_db_path).c_str(), &g_db);
  if (code != SQLITE_OK) return fail_open(sqlite3_extended_errcode(g_db));
  // Another instance may hold the file a moment; the window waits at most a second.
  sqlite3_busy_handler(g_db, on_busy, nullptr);
  // A read-only medium keeps the default journal; a file held by another process is
  // told by the statement below as well, so the open waits for it once only.
  code = sqlite3_exec(g_db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
  if (is_busy(code)) return fail_open(code);
  code = sqlite3_exec(g_db, kFilePositionsTable, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return fail_open(sqlite3_extended_errcode(g_db));
  for (const char* sql : kTables) exec_freeing_error(sql);
  for (const char* sql : kMigrations) sqlite3_exec(g_db, sql, nullptr, nullptr, nullptr);
  g_open_failure = DbOpenFailure::None;
  g_open_failure_reason.clear();
  return true;
}

void db_close() {
  // Closed on purpose: nothing opens it again at a use.
  g_open_failure = DbOpenFailure::None;
  g_open_failure_reason.clear();
  if (!g_db) return;
  sqlite3_close(g_db);
  g_db = nullptr;
}

bool db_open_again_if_busy() {
  if (g_db) return true;
  if (g_open_failure != DbOpenFailure::Busy) return false;
  const bool opened = db_open();
  if (!opened && g_open_failure == DbOpenFailure::Unusable && g_unusable_later) g_unusable_later();
  return opened;
}

void db_on_unusable_later(void (*handler)()) { g_unusable_later = handler; }

DbOpenFailure db_open_failure() { return g_open_failure; }

const std::wstring& db_open_failure_reason() { return g_open_failure_reason; }

void db_set_busy_observer_for_tests(void (*observer)()) { g_busy_observer = observer; }
