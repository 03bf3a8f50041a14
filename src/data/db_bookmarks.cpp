// Bookmarks: a path and a position, listed newest first under a short label.
#include "data/database.h"
#include "data/db_statement.h"

#include "core/text_utils.h"

int db_bookmark_insert(const std::wstring& path, double position) {
  DbStatement statement("INSERT INTO bookmarks (path, position, created) VALUES (?, ?, ?);");
  if (!statement) return -1;
  statement.bind_text(1, path);
  statement.bind_double(2, position);
  statement.bind_int64(3, db_now());
  return statement.step_done() ? db_last_insert_id() : -1;
}

bool db_bookmark_delete(int id) {
  DbStatement statement("DELETE FROM bookmarks WHERE id = ?;");
  if (!statement) return false;
  statement.bind_int(1, id);
  return statement.step_done();
}

std::vector<Bookmark> db_bookmarks_load() {
  std::vector<Bookmark> bookmarks;
  DbStatement statement("SELECT id, path, position, created FROM bookmarks ORDER BY created DESC;");
  if (!statement) return bookmarks;
  while (statement.step() == SQLITE_ROW) {
    Bookmark bookmark;
    bookmark.id = statement.column_int(0);
    bookmark.path = statement.column_text(1);
    bookmark.position = statement.column_double(2);
    bookmark.created = statement.column_int64(3);
    // A URL or a Windows path names its file after its last separator as well.
    bookmark.label = file_name_of(bookmark.path) + L" @ " + format_seconds(bookmark.position);
    bookmarks.push_back(std::move(bookmark));
  }
  return bookmarks;
}
