// The song history: distinct stream titles in a row, the newest 100 kept and listed.
#include "database_fixture.h"

namespace {

using Names = std::vector<std::wstring>;

// Titles in load order, which is newest first.
Names titles() {
  Names names;
  for (const SongHistoryEntry& entry : db_song_history_load()) names.push_back(entry.title);
  return names;
}

class SongHistory : public db_test::OpenDatabaseTest {};

// Only a repeat of the newest title is skipped, so A, A, B, A keeps the second A; titles compare
// exactly, so case and trailing spaces make new titles.
TEST_F(SongHistory, OnlyARepeatOfTheNewestTitleIsLeftOut) {
  const struct {
    const char* name;
    Names appended;
    Names expected;  // newest first
  } cases[] = {
      {"a title back after another one", {L"A", L"A", L"B", L"A"}, {L"A", L"B", L"A"}},
      {"case and spaces count", {L"Song", L"song", L"song ", L"song "}, {L"song ", L"song", L"Song"}},
      {"empty titles are never stored", {L"", L"A", L"", L"A"}, {L"A"}},
      {"beyond ASCII", {L"Caf\u00e9", L"Caf\u00e9", L"Cafe"}, {L"Cafe", L"Caf\u00e9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty history.
    db_song_history_clear();
    for (const std::wstring& title : c.appended) db_song_history_append(title);
    EXPECT_EQ(titles(), c.expected);
  }
}

TEST_F(SongHistory, TheHundredAndFirstTitlePushesTheOldestOut) {
  // 101 distinct titles, one more than the history keeps.
  for (int i = 1; i <= 101; ++i) db_song_history_append(L"Song " + std::to_wstring(i));
  const Names stored = titles();
  ASSERT_EQ(stored.size(), 100u);
  EXPECT_EQ(stored.front(), L"Song 101");
  EXPECT_EQ(stored.back(), L"Song 2");
  EXPECT_EQ(raw().value("SELECT COUNT(*) FROM song_history;"), "100");
  // The oldest title is removed from the table, not only left out of the list.
  EXPECT_EQ(raw().value("SELECT COUNT(*) FROM song_history WHERE title = 'Song 1';"), "0");
}

TEST_F(SongHistory, LoadingListsTheNewestHundredNewestFirstAndClearingEmptiesIt) {
  // More rows than an append would leave, put there behind the program's back.
  auto db = raw();
  // Rows with ids 1 to 150 and timestamps 1001 to 1150, written without going through append.
  db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
          "INSERT INTO song_history (title, timestamp) SELECT 'T' || i, 1000 + i FROM n;");
  const std::vector<SongHistoryEntry> entries = db_song_history_load();
  ASSERT_EQ(entries.size(), 100u);
  for (size_t k = 0; k < entries.size(); ++k) {
    // k = 0 is the newest row, id 150; k = 99 is id 51.
    const int i = 150 - int(k);
    EXPECT_EQ(entries[k].title, L"T" + std::to_wstring(i));
    EXPECT_EQ(entries[k].timestamp, 1000 + i);
    EXPECT_EQ(entries[k].id, i);
  }
  EXPECT_EQ(db.value("SELECT COUNT(*) FROM song_history;"), "150");  // loading removes nothing

  db_song_history_clear();
  EXPECT_TRUE(db_song_history_load().empty());
  EXPECT_EQ(db.value("SELECT COUNT(*) FROM song_history;"), "0");
}

}  // namespace
