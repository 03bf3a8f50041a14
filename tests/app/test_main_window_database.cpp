// The main window opens the database as it is made and closes it as it goes; without a
// database it runs all the same, and says once why the user's lists are missing.
#include "data/database.h"
#include "ids/command_ids.h"
#include "main_window_fixture.h"
#include "support/locking_process.h"

#include <chrono>
#include <fstream>
#include <memory>
#include "platform/win32/win32_system.h"

namespace {

class MainWindowDatabase : public main_window_test::MainWindowTest {};

TEST_F(MainWindowDatabase, IsOpenBesideAPortableCopyWhileTheWindowLives) {
  ASSERT_NE(g_db, nullptr);
  EXPECT_EQ(g_db_path, (root / "Sorvelin.db").wstring());
  ASSERT_GT(db_bookmark_insert(L"/m/a.mp3", 3), 0);
  DestroyWindow(main);
  win32_test::pump();
  EXPECT_EQ(g_db, nullptr);
  EXPECT_TRUE(std::filesystem::is_regular_file(root / "Sorvelin.db"));
}

// A file that is no database stands where the database should be, in each language.
struct Language {
  const char* code;
  const wchar_t* opening;
  const wchar_t* reason;
  const wchar_t* lists;
};

const Language kLanguages[] = {
    {"en", L"The database could not be opened:", L"The file is not a database.",
     L"Favourites, subscriptions, bookmarks, history and schedules are unavailable."},
    {"fr", L"La base de données n'a pas pu être ouverte :", L"Le fichier n'est pas une base de données.",
     L"Les favoris, les abonnements, les signets, l'historique et les programmations ne sont pas disponibles."},
};

void PrintTo(const Language& language, std::ostream* out) { *out << language.code; }

const std::string kNotADatabase(4096, 'x');

class MainWindowWithoutDatabase : public main_window_test::MainWindowTest,
                                  public testing::WithParamInterface<Language> {
 protected:
  void before_window() override {
    set_language(GetParam().code);
    std::ofstream(root / "Sorvelin.db", std::ios::binary) << kNotADatabase;
    win32_test::clear_message_boxes();
    win32_test::answer_next_message_box(IDOK);
  }
  void TearDown() override {
    main_window_test::MainWindowTest::TearDown();
    set_language("en");
  }
};

TEST_P(MainWindowWithoutDatabase, SaysOnceWhatIsMissingAndWhyAndRunsOn) {
  ASSERT_TRUE(IsWindow(main));
  EXPECT_EQ(g_db, nullptr);
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  const win32_test::MessageBoxRecord box = win32_test::message_boxes()[0];
  EXPECT_EQ(box.owner, main);
  EXPECT_EQ(box.result, IDOK);
  EXPECT_EQ(box.text.find(GetParam().opening), 0u) << win32::wstring_to_utf8(box.text);
  EXPECT_NE(box.text.find((root / "Sorvelin.db").wstring()), std::wstring::npos);
  EXPECT_NE(box.text.find(GetParam().reason), std::wstring::npos);
  EXPECT_NE(box.text.find(GetParam().lists), std::wstring::npos);

  EXPECT_TRUE(db_bookmarks_load().empty());
  EXPECT_EQ(db_bookmark_insert(L"/m/a.mp3", 3), -1);
  // A command still goes through the loop and is spoken; nothing is said twice.
  PostMessageW(main, WM_COMMAND, IDM_SHUFFLE, 0);
  EXPECT_TRUE(win32_test::pump_until([&] { return !spoken().empty(); }, 30000));
  EXPECT_EQ(win32_test::message_boxes().size(), 1u);
  DestroyWindow(main);
  win32_test::pump();
  EXPECT_EQ(g_db, nullptr);
  EXPECT_EQ(win32_test::message_boxes().size(), 1u);
  // The file is someone's: it stays as it was.
  std::ifstream in(root / "Sorvelin.db", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kNotADatabase);
}

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowWithoutDatabase, testing::ValuesIn(kLanguages),
                         [](const testing::TestParamInfo<Language>& info) { return std::string(info.param.code); });

// Another program holds the file in a transaction while the window is made.
class MainWindowWithAHeldDatabase : public main_window_test::MainWindowTest {
 protected:
  void before_window() override {
    const std::string path = (root / "Sorvelin.db").string();
    holder = std::make_unique<test_lock::LockingProcess>(path);
    held = holder->run(
        "CREATE TABLE bookmarks (  id INTEGER PRIMARY KEY AUTOINCREMENT,  path TEXT NOT NULL,  "
        "position REAL NOT NULL,  created INTEGER NOT NULL);"
        "BEGIN EXCLUSIVE; INSERT INTO bookmarks (path, position, created) VALUES ('/o.mp3', 1, 1);");
    win32_test::clear_message_boxes();
    started = std::chrono::steady_clock::now();
  }
  std::unique_ptr<test_lock::LockingProcess> holder;
  bool held = false;
  std::chrono::steady_clock::time_point started;
};

TEST_F(MainWindowWithAHeldDatabase, IsUpWithinASecondOrSoAndOpensTheFileOnceItIsFree) {
  ASSERT_TRUE(held);
  // The window was made and shown while the file was held.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 2.5);
  ASSERT_TRUE(IsWindow(main));
  EXPECT_EQ(g_db, nullptr);
  // Busy is not broken: nothing to tell the user.
  EXPECT_TRUE(win32_test::message_boxes().empty());

  ASSERT_TRUE(holder->run("COMMIT;"));
  ASSERT_TRUE(holder->quit());
  const std::vector<Bookmark> bookmarks = db_bookmarks_load();
  EXPECT_NE(g_db, nullptr);
  ASSERT_EQ(bookmarks.size(), 1u);
  EXPECT_EQ(bookmarks[0].path, L"/o.mp3");
  EXPECT_GT(db_bookmark_insert(L"/m/a.mp3", 3), 0);
  DestroyWindow(main);
  win32_test::pump();
  EXPECT_EQ(g_db, nullptr);
}

// Held while the window is made, then found damaged once it is free: told then, once.
TEST_F(MainWindowWithAHeldDatabase, AFileFoundUnusableOnceItIsFreeIsToldOnce) {
  ASSERT_TRUE(held);
  EXPECT_EQ(g_db, nullptr);
  EXPECT_TRUE(win32_test::message_boxes().empty());
  ASSERT_TRUE(holder->run("COMMIT;"));
  ASSERT_TRUE(holder->quit());
  for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(root / (std::string("Sorvelin.db") + suffix));
  std::ofstream(root / "Sorvelin.db", std::ios::binary | std::ios::trunc) << std::string(4096, 'x');

  win32_test::answer_next_message_box(IDOK);
  EXPECT_TRUE(db_bookmarks_load().empty());
  ASSERT_TRUE(win32_test::pump_until([] { return !win32_test::message_boxes().empty(); }, 10000));
  const win32_test::MessageBoxRecord box = win32_test::message_boxes()[0];
  EXPECT_EQ(box.owner, main);
  EXPECT_EQ(box.text.find(L"The database could not be opened:"), 0u) << win32::wstring_to_utf8(box.text);
  EXPECT_NE(box.text.find(L"The file is not a database."), std::wstring::npos) << win32::wstring_to_utf8(box.text);
  // No more tries, and nothing said again.
  EXPECT_EQ(db_bookmark_insert(L"/m/a.mp3", 3), -1);
  win32_test::pump();
  EXPECT_EQ(win32_test::message_boxes().size(), 1u);
  DestroyWindow(main);
  win32_test::pump();
  EXPECT_EQ(win32_test::message_boxes().size(), 1u);
}

}  // namespace
