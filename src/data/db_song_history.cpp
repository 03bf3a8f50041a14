// The song history: the distinct stream titles heard lately, at most the newest 100.
#include "data/database.h"
#include "data/db_statement.h"

#include "core/text_utils.h"

void db_song_history_append(const std::wstring& title) {
  if (title.empty() || !db_open_again_if_busy()) return;
  const std::string utf8 = wide_to_utf8(title);
  {
    // A station repeats its metadata: only a title that differs from the newest one counts.
    DbStatement newest("SELECT title FROM song_history ORDER BY id DESC LIMIT 1;");
    if (newest && newest.step() == SQLITE_ROW && newest.column_utf8(0) == utf8) return;
  }
  {
    DbStatement insert("INSERT INTO song_history (title, timestamp) VALUES (?, ?);");
    if (insert) {
      insert.bind_text(1, title);
      insert.bind_int64(2, db_now());
      insert.step();
    }
  }
  db_exec("DELETE FROM song_history WHERE id NOT IN (SELECT id FROM song_history ORDER BY id DESC LIMIT 100);");
}

std::vector<SongHistoryEntry> db_song_history_load() {
  std::vector<SongHistoryEntry> entries;
  DbStatement statement("SELECT id, title, timestamp FROM song_history ORDER BY id DESC LIMIT 100;");
  if (!statement) return entries;
  while (statement.step() == SQLITE_ROW) {
    SongHistoryEntry entry;
    entry.id = statement.column_int(0);
    entry.title = statement.column_text(1);
    entry.timestamp = statement.column_int64(2);
    entries.push_back(std::move(entry));
  }
  return entries;
}

void db_song_history_clear() { db_exec("DELETE FROM song_history;"); }
