// The main window opens the database as it is made and closes it as it goes; without a
// database it runs all the same and says nothing about it.
#include "data/database.h"
#include "main_window_fixture.h"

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

// A folder stands where the file would be made.
class MainWindowWithoutDatabase : public main_window_test::MainWindowTest {
 protected:
  void before_window() override { std::filesystem::create_directories(root / "Sorvelin.db"); }
};

TEST_F(MainWindowWithoutDatabase, RunsAndShowsNoMessage) {
  ASSERT_TRUE(IsWindow(main));
  EXPECT_EQ(g_db, nullptr);
  EXPECT_TRUE(db_bookmarks_load().empty());
  EXPECT_EQ(db_bookmark_insert(L"/m/a.mp3", 3), -1);
  // A command still goes through the loop and is spoken.
  PostMessageW(main, WM_COMMAND, 215, 0);
  EXPECT_TRUE(win32_test::pump_until([&] { return spoken().find("Shuffle") != std::string::npos; }, 30000));
  EXPECT_TRUE(win32_test::message_boxes().empty());
  DestroyWindow(main);
  win32_test::pump();
  EXPECT_EQ(g_db, nullptr);
}

}  // namespace
