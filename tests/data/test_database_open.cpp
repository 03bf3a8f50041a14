// Opening the database: where the file goes, the tables a new file gets, an older file
// brought up to date, a second start that changes nothing, and a file that cannot be
// opened leaving every statement to fail quietly.
#include "database_fixture.h"
#include "support/locking_process.h"
#include "support/small_file_system.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <random>
#include <thread>

namespace {

using db_test::RawDatabase;
using db_test::Rows;

// name, declared type, NOT NULL, default, primary key: as PRAGMA table_info gives them.
const std::map<std::string, Rows> kSchema = {
    {"file_positions",
     {{"path", "TEXT", "0", "NULL", "1"}, {"position", "REAL", "0", "NULL", "0"},
      {"last_updated", "INTEGER", "0", "NULL", "0"}}},
    {"bookmarks",
     {{"id", "INTEGER", "0", "NULL", "1"}, {"path", "TEXT", "1", "NULL", "0"}, {"position", "REAL", "1", "NULL", "0"},
      {"created", "INTEGER", "1", "NULL", "0"}}},
    {"radio_favorites",
     {{"id", "INTEGER", "0", "NULL", "1"}, {"name", "TEXT", "1", "NULL", "0"}, {"url", "TEXT", "1", "NULL", "0"},
      {"created", "INTEGER", "1", "NULL", "0"}, {"sort_order", "INTEGER", "0", "0", "0"}}},
    {"podcast_subscriptions",
     {{"id", "INTEGER", "0", "NULL", "1"}, {"name", "TEXT", "1", "NULL", "0"}, {"feed_url", "TEXT", "1", "NULL", "0"},
      {"image_url", "TEXT", "0", "NULL", "0"}, {"last_updated", "INTEGER", "1", "NULL", "0"},
      {"sort_order", "INTEGER", "0", "0", "0"}}},
    {"scheduled_events",
     {{"id", "INTEGER", "0", "NULL", "1"}, {"name", "TEXT", "1", "NULL", "0"}, {"action", "INTEGER", "1", "NULL", "0"},
      {"source_type", "INTEGER", "1", "NULL", "0"}, {"source_path", "TEXT", "1", "NULL", "0"},
      {"radio_station_id", "INTEGER", "0", "0", "0"}, {"scheduled_time", "INTEGER", "1", "NULL", "0"},
      {"repeat_type", "INTEGER", "0", "0", "0"}, {"enabled", "INTEGER", "0", "1", "0"},
      {"last_run", "INTEGER", "0", "0", "0"}, {"duration", "INTEGER", "0", "0", "0"},
      {"stop_action", "INTEGER", "0", "0", "0"}}},
    {"song_history",
     {{"id", "INTEGER", "0", "NULL", "1"}, {"title", "TEXT", "1", "NULL", "0"},
      {"timestamp", "INTEGER", "1", "NULL", "0"}}},
};

void expect_schema(const std::string& path) {
  RawDatabase db(path);
  Rows tables;
  for (const auto& [table, expected] : kSchema) {
    SCOPED_TRACE(table);
    Rows columns;
    for (const auto& row : db.rows("PRAGMA table_info(" + table + ");"))
      columns.push_back({row[1], row[2], row[3], row[4], row[5]});
    EXPECT_EQ(columns, expected);
    tables.push_back({table});
  }
  // The ids never come back after a delete.
  tables.push_back({"sqlite_sequence"});
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(db.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;"), tables);
}

// The schema's text and every row of every table.
Rows snapshot(const std::string& path) {
  RawDatabase db(path);
  Rows all = db.rows("SELECT type, name, sql FROM sqlite_master ORDER BY name;");
  for (const auto& [table, columns] : kSchema) {
    for (auto& row : db.rows("SELECT * FROM " + table + " ORDER BY rowid;")) {
      row.insert(row.begin(), table);
      all.push_back(row);
    }
  }
  return all;
}

// What every statement gives while no database is open.
void expect_every_function_fails() {
  db_file_position_save(L"/m/a.mp3", 5);
  EXPECT_EQ(db_file_position_get(L"/m/a.mp3"), 0.0);
  EXPECT_EQ(db_bookmark_insert(L"/m/a.mp3", 5), -1);
  EXPECT_FALSE(db_bookmark_delete(1));
  EXPECT_TRUE(db_bookmarks_load().empty());
  EXPECT_EQ(db_radio_favorite_insert(L"Station", L"http://127.0.0.1/s"), -1);
  EXPECT_FALSE(db_radio_favorite_delete(1));
  EXPECT_FALSE(db_radio_favorite_update(1, L"n", L"u"));
  EXPECT_TRUE(db_radio_favorites_load().empty());
  EXPECT_FALSE(db_radio_favorites_save_order({RadioFavorite{}}));
  EXPECT_FALSE(db_radio_favorites_reset_order());
  EXPECT_EQ(db_podcast_subscription_insert(L"Cast", L"http://127.0.0.1/f", L""), -1);
  EXPECT_FALSE(db_podcast_subscription_delete(1));
  EXPECT_FALSE(db_podcast_subscription_touch(1));
  EXPECT_TRUE(db_podcast_subscriptions_load().empty());
  EXPECT_FALSE(db_podcast_subscriptions_save_order({PodcastSubscription{}}));
  EXPECT_FALSE(db_podcast_subscriptions_reset_order());
  EXPECT_EQ(db_scheduled_event_insert(L"e", 0, 0, L"/m/a.mp3", 0, 1, 0, true, 0, 0), -1);
  EXPECT_FALSE(db_scheduled_event_update(1, L"e", 0, 0, L"/m/a.mp3", 0, 1, 0, true, 0, 0));
  EXPECT_FALSE(db_scheduled_event_set_enabled(1, false));
  EXPECT_FALSE(db_scheduled_event_set_last_run(1, 1));
  EXPECT_FALSE(db_scheduled_event_set_time(1, 1));
  EXPECT_FALSE(db_scheduled_event_delete(1));
  EXPECT_TRUE(db_scheduled_events_load().empty());
  EXPECT_TRUE(db_scheduled_events_load_due().empty());
  db_song_history_append(L"Title");
  EXPECT_TRUE(db_song_history_load().empty());
  db_song_history_clear();
}

class DatabaseOpen : public db_test::DatabaseTest {};

TEST_F(DatabaseOpen, ANewFileGetsEveryTableInWriteAheadMode) {
  ASSERT_FALSE(std::filesystem::exists(portable_db()));
  ASSERT_TRUE(db_open());
  EXPECT_NE(g_db, nullptr);
  expect_schema(portable_db());
  RawDatabase db(portable_db());
  EXPECT_EQ(db.value("PRAGMA journal_mode;"), "wal");
}

TEST_F(DatabaseOpen, AnOlderFileGainsTheNewColumnsWithZeroInItsRows) {
  {
    RawDatabase old(portable_db());
    old.exec(
        "CREATE TABLE file_positions (path TEXT PRIMARY KEY, position REAL, last_updated INTEGER);"
        "CREATE TABLE radio_favorites (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, url TEXT NOT NULL,"
        " created INTEGER NOT NULL);"
        "CREATE TABLE podcast_subscriptions (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
        " feed_url TEXT NOT NULL UNIQUE, image_url TEXT, last_updated INTEGER NOT NULL);"
        "CREATE TABLE scheduled_events (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
        " action INTEGER NOT NULL, source_type INTEGER NOT NULL, source_path TEXT NOT NULL,"
        " radio_station_id INTEGER DEFAULT 0, scheduled_time INTEGER NOT NULL, repeat_type INTEGER DEFAULT 0,"
        " enabled INTEGER DEFAULT 1, last_run INTEGER DEFAULT 0);"
        "INSERT INTO file_positions VALUES ('/m/a.mp3', 42.5, 100);"
        "INSERT INTO radio_favorites (name, url, created) VALUES ('Zeta FM', 'http://127.0.0.1/z', 10),"
        " ('alpha radio', 'http://127.0.0.1/a', 11);"
        "INSERT INTO podcast_subscriptions (name, feed_url, image_url, last_updated) VALUES"
        " ('Cast', 'http://127.0.0.1/feed', NULL, 12);"
        "INSERT INTO scheduled_events (name, action, source_type, source_path, scheduled_time, repeat_type,"
        " last_run) VALUES ('Wake', 2, 0, '/m/a.mp3', 2000, 1, 1000);");
  }
  ASSERT_TRUE(db_open());
  expect_schema(portable_db());

  EXPECT_EQ(db_file_position_get(L"/m/a.mp3"), 42.5);
  const auto favorites = db_radio_favorites_load();
  ASSERT_EQ(favorites.size(), 2u);
  EXPECT_EQ(favorites[0].name, L"alpha radio");
  EXPECT_EQ(favorites[0].sort_order, 0);
  EXPECT_EQ(favorites[1].name, L"Zeta FM");
  EXPECT_EQ(favorites[1].sort_order, 0);
  const auto subscriptions = db_podcast_subscriptions_load();
  ASSERT_EQ(subscriptions.size(), 1u);
  EXPECT_EQ(subscriptions[0].image_url, L"");
  EXPECT_EQ(subscriptions[0].sort_order, 0);
  const auto events = db_scheduled_events_load();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, L"Wake");
  EXPECT_EQ(events[0].action, 2);
  EXPECT_EQ(events[0].repeat_type, 1);
  EXPECT_EQ(events[0].last_run, 1000);
  EXPECT_EQ(events[0].duration, 0);
  EXPECT_EQ(events[0].stop_action, 0);
  RawDatabase db(portable_db());
  EXPECT_EQ(db.rows("SELECT duration, stop_action FROM scheduled_events;"), (Rows{{"0", "0"}}));
  EXPECT_EQ(db.rows("SELECT sort_order FROM radio_favorites UNION ALL SELECT sort_order FROM podcast_subscriptions;"),
            (Rows{{"0"}, {"0"}, {"0"}}));
}

TEST_F(DatabaseOpen, ASecondStartChangesNothing) {
  ASSERT_TRUE(db_open());
  db_file_position_save(L"/m/a.mp3", 7.5);
  db_bookmark_insert(L"/m/a.mp3", 7.5);
  const int favorite = db_radio_favorite_insert(L"Station", L"http://127.0.0.1/s");
  db_radio_favorites_save_order(db_radio_favorites_load());
  db_podcast_subscription_insert(L"Cast", L"http://127.0.0.1/f", L"http://127.0.0.1/i.png");
  db_scheduled_event_insert(L"Wake", 1, 1, L"http://127.0.0.1/s", favorite, 5000, 2, false, 30, 2);
  db_song_history_append(L"Song");
  db_close();
  const Rows before = snapshot(portable_db());

  ASSERT_TRUE(db_open());
  db_close();
  EXPECT_EQ(snapshot(portable_db()), before);
}

TEST_F(DatabaseOpen, OpeningWhileOpenKeepsTheConnectionAndClosingTwiceIsHarmless) {
  ASSERT_TRUE(db_open());
  sqlite3* const connection = g_db;
  const std::wstring path = g_db_path;
  // Where the file would go now does not matter to an open database.
  set_module_path_for_tests(win32::utf8_to_wstring(root_ + "/elsewhere/sorvelin"));
  EXPECT_TRUE(db_open());
  EXPECT_EQ(g_db, connection);
  EXPECT_EQ(g_db_path, path);
  const int id = db_bookmark_insert(L"/m/a.mp3", 1);
  EXPECT_GT(id, 0);

  db_close();
  EXPECT_EQ(g_db, nullptr);
  db_close();
  EXPECT_EQ(g_db, nullptr);
  expect_every_function_fails();

  set_module_path_for_tests(win32::utf8_to_wstring(bin_ + "sorvelin"));
  ASSERT_TRUE(db_open());
  const auto bookmarks = db_bookmarks_load();
  ASSERT_EQ(bookmarks.size(), 1u);
  EXPECT_EQ(bookmarks[0].id, id);
}

TEST_F(DatabaseOpen, TheFileLiesBesideAPortableCopyAndInTheDataFolderOfAnInstalledOne) {
  struct Case {
    const char* name;
    bool installed;
    bool folder_exists;
  };
  for (const Case c : {Case{"portable", false, false}, Case{"installed", true, false},
                       Case{"installed, folder already made", true, true}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(data_ + "/Sorvelin");
    std::filesystem::remove(bin_ + "installed.txt");
    std::filesystem::remove(portable_db());
    if (c.installed) db_test::write_file(bin_ + "installed.txt", "");
    if (c.folder_exists) std::filesystem::create_directories(data_ + "/Sorvelin");

    ASSERT_TRUE(db_open());
    const std::string expected = c.installed ? installed_db() : portable_db();
    const std::string other = c.installed ? portable_db() : installed_db();
    EXPECT_EQ(win32::wstring_to_utf8(g_db_path), expected);
    EXPECT_GT(db_bookmark_insert(L"/m/a.mp3", 1), 0);
    db_close();
    EXPECT_EQ(RawDatabase(expected).value("SELECT path FROM bookmarks;"), "/m/a.mp3");
    EXPECT_FALSE(std::filesystem::exists(other));
  }
}

const std::string kNotADatabase(4096, 'x');

// Bytes as a damaged download or a disk fault leaves them.
std::string random_bytes(size_t count) {
  std::mt19937 random(29);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = char(random());
  return bytes;
}

// A real database with rows, cut short after its first page.
std::string truncated_database(const std::string& scratch) {
  {
    RawDatabase db(scratch);
    db.exec("CREATE TABLE t (x); CREATE TABLE u (y); INSERT INTO t VALUES (randomblob(20000));");
  }
  return db_test::read_file(scratch).substr(0, 1000);
}

// Each way the file can be out of reach, set up in the test's folder, with the reason the
// user is given; prepare returns why the way cannot be set up here, or nothing.
struct Unreachable {
  const char* name;
  std::string (*prepare)(const std::string& root, const std::string& bin, const std::string& data,
                         test_fs::SmallFileSystem& fs);
  const char* reason;
  // The file as the way leaves it, which the open must not change; none for no file.
  std::string (*contents)(const std::string& root);
};

std::string no_file(const std::string&) { return std::string(); }

const Unreachable kUnreachable[] = {
    // A parent that is a regular file stops root as well as anyone else.
    {"ExecutableFolderAndDataFolderUnderAFile",
     [](const std::string& root, const std::string&, const std::string&, test_fs::SmallFileSystem&) {
       db_test::write_file(root + "/plain", "");
       set_module_path_for_tests(win32::utf8_to_wstring(root + "/plain/sorvelin"));
       setenv("XDG_DATA_HOME", (root + "/plain/data").c_str(), 1);
       return std::string();
     },
     "The folder does not exist.", no_file},
    {"InstalledCopyWhoseSorvelinFolderIsAFile",
     [](const std::string&, const std::string& bin, const std::string& data, test_fs::SmallFileSystem&) {
       db_test::write_file(bin + "installed.txt", "");
       db_test::write_file(data + "/Sorvelin", "");
       return std::string();
     },
     "The folder does not exist.", no_file},
    {"AFolderWhereTheFileShouldBe",
     [](const std::string&, const std::string& bin, const std::string&, test_fs::SmallFileSystem&) {
       std::filesystem::create_directories(bin + "Sorvelin.db");
       return std::string();
     },
     "A folder has that name.", no_file},
    {"AFileThatIsNoDatabase",
     [](const std::string&, const std::string& bin, const std::string&, test_fs::SmallFileSystem&) {
       db_test::write_file(bin + "Sorvelin.db", kNotADatabase);
       return std::string();
     },
     "The file is not a database.", [](const std::string&) { return kNotADatabase; }},
    {"RandomBytes",
     [](const std::string&, const std::string& bin, const std::string&, test_fs::SmallFileSystem&) {
       db_test::write_file(bin + "Sorvelin.db", random_bytes(8192));
       return std::string();
     },
     "The file is not a database.", [](const std::string&) { return random_bytes(8192); }},
    {"ATruncatedDatabase",
     [](const std::string& root, const std::string& bin, const std::string&, test_fs::SmallFileSystem&) {
       db_test::write_file(bin + "Sorvelin.db", truncated_database(root + "/whole.db"));
       return std::string();
     },
     "The file is damaged.",
     [](const std::string& root) { return db_test::read_file(root + "/whole.db").substr(0, 1000); }},
    {"AFullDisk",
     [](const std::string&, const std::string& bin, const std::string&, test_fs::SmallFileSystem& fs) {
       const std::string why = fs.mount_at(bin);
       if (why.empty()) fs.fill();
       return why;
     },
     "The disk is full.", no_file},
    // The executable's folder and the data folder on a read-only medium: a folder that
    // cannot be written makes the copy an installed one, whose data folder is read-only too.
    {"AReadOnlyFolder",
     [](const std::string& root, const std::string&, const std::string&, test_fs::SmallFileSystem& fs) {
       std::string why = fs.mount_at(root + "/medium");
       if (!why.empty()) return why;
       std::filesystem::create_directories(root + "/medium/bin");
       std::filesystem::create_directories(root + "/medium/data/Sorvelin");
       set_module_path_for_tests(win32::utf8_to_wstring(root + "/medium/bin/sorvelin"));
       setenv("XDG_DATA_HOME", (root + "/medium/data").c_str(), 1);
       return fs.make_read_only();
     },
     "The folder or the file cannot be written.", no_file},
};

void PrintTo(const Unreachable& way, std::ostream* out) { *out << way.name; }

class UnreachableDatabase : public db_test::DatabaseTest, public testing::WithParamInterface<Unreachable> {
 protected:
  void TearDown() override {
    fs_.unmount();
    db_test::DatabaseTest::TearDown();
  }
  test_fs::SmallFileSystem fs_;
};

TEST_P(UnreachableDatabase, LeavesEveryStatementFailingQuietlyAndSaysWhy) {
  const std::string why = GetParam().prepare(root_, bin_, data_, fs_);
  if (!why.empty()) GTEST_SKIP() << why;
  EXPECT_FALSE(db_open());
  EXPECT_EQ(g_db, nullptr);
  EXPECT_EQ(db_open_failure(), DbOpenFailure::Unusable);
  EXPECT_EQ(win32::wstring_to_utf8(db_open_failure_reason()), GetParam().reason);
  expect_every_function_fails();
  // Nothing tries the file again, and someone else's file is left as it was.
  EXPECT_EQ(g_db, nullptr);
  const std::string contents = GetParam().contents(root_);
  if (!contents.empty()) {
    EXPECT_EQ(db_test::read_file(portable_db()), contents);
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, UnreachableDatabase, testing::ValuesIn(kUnreachable),
                         [](const testing::TestParamInfo<Unreachable>& info) { return std::string(info.param.name); });

// Tells when the program's connection first waits for a lock.
std::promise<void>* g_waiting = nullptr;
void on_busy_wait() {
  if (g_waiting) {
    g_waiting->set_value();
    g_waiting = nullptr;
  }
}

TEST_F(DatabaseOpen, AStatementWaitsForAnotherInstanceHoldingTheFile) {
  ASSERT_TRUE(db_open());
  RawDatabase other(portable_db());
  ASSERT_TRUE(other.exec("BEGIN IMMEDIATE; INSERT INTO bookmarks (path, position, created) VALUES ('/o.mp3', 1, 1);"));
  // The lock ends once the insert waits for it; without the wait it fails at once.
  std::promise<void> waiting;
  g_waiting = &waiting;
  db_set_busy_observer_for_tests(on_busy_wait);
  std::thread holder([&] {
    waiting.get_future().wait();
    other.exec("COMMIT;");
  });
  const int id = db_bookmark_insert(L"/m/a.mp3", 2);
  holder.join();
  db_set_busy_observer_for_tests(nullptr);
  EXPECT_GT(id, 0);
  EXPECT_EQ(db_bookmarks_load().size(), 2u);
}

TEST_F(DatabaseOpen, AFileHeldByAnotherProcessDelaysTheOpenASecondAtMostAndOpensAtItsNextUse) {
  // A file of an older run that is not in WAL mode, as another program may leave it.
  {
    RawDatabase old(portable_db());
    old.exec("CREATE TABLE bookmarks (  id INTEGER PRIMARY KEY AUTOINCREMENT,  path TEXT NOT NULL,  "
             "position REAL NOT NULL,  created INTEGER NOT NULL);");
  }
  test_lock::LockingProcess holder(portable_db());
  ASSERT_TRUE(holder.run("BEGIN EXCLUSIVE; INSERT INTO bookmarks (path, position, created) VALUES ('/o.mp3', 1, 1);"));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(db_open());
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(waited, 1.5);
  EXPECT_EQ(db_open_failure(), DbOpenFailure::Busy);
  EXPECT_EQ(db_open_failure_reason(), L"");

  // Still held: a use tries again and waits no longer.
  const auto again = std::chrono::steady_clock::now();
  EXPECT_TRUE(db_bookmarks_load().empty());
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count(), 1.5);
  EXPECT_EQ(g_db, nullptr);

  ASSERT_TRUE(holder.run("COMMIT;"));
  ASSERT_TRUE(holder.quit());
  const std::vector<Bookmark> bookmarks = db_bookmarks_load();
  ASSERT_NE(g_db, nullptr);
  EXPECT_EQ(db_open_failure(), DbOpenFailure::None);
  ASSERT_EQ(bookmarks.size(), 1u);
  EXPECT_EQ(bookmarks[0].path, L"/o.mp3");
  EXPECT_GT(db_bookmark_insert(L"/m/a.mp3", 2), 0);
  expect_schema(portable_db());

  // Closed at the end of the run, it stays closed.
  db_close();
  EXPECT_TRUE(db_bookmarks_load().empty());
  EXPECT_EQ(g_db, nullptr);
}

}  // namespace
