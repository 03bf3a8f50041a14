// The Bookmarks and Song History dialogs of the real program on a desktop of its own,
// read through the accessibility bus as a screen reader reads them: each dialog is named,
// its list gives its rows and the selected one, the filter is named "Show:", a history row
// is its title and time without the tab, and once a dialog closes the keyboard is back on
// the main window's named area. The database beside the program is filled first by the
// program's own functions.
#include "desktop_program.h"

#include "../support/media_files.h"
#include "core/settings.h"
#include "data/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

namespace {

using namespace desktop_test;
using test_files::read_text;
using test_files::tone_wav;

struct BookmarksLanguage {
  const char* name;
  const char* code;
  const char* bookmarks;     // the Bookmarks dialog's title
  const char* show;          // the filter's name
  const char* song_history;  // the Song History dialog's title
  const char* copied;        // what Ctrl+C says
};

const BookmarksLanguage kBookmarksEnglish{"English", "en", "Bookmarks", "Show:", "Song History", "Song copied"};
const BookmarksLanguage kBookmarksFrench{"French", "fr", "Signets", "Afficher :", "Historique des chansons", "Chanson copiée"};

void PrintTo(const BookmarksLanguage& l, std::ostream* out) { *out << l.name; }

class DesktopPersonalLists : public testing::TestWithParam<BookmarksLanguage> {
 protected:
  void SetUp() override {
    // Short: the program's sockets go under it (desktop-run) only while their names fit.
    root = program_folder("/tmp/sorvelin-dl-XXXXXX");
    std::ofstream ini(root / "exe" / "Sorvelin.ini");
    ini << "[General]\r\nLanguage=" << GetParam().code << "\r\n[Speech]\r\nTrackChange=1\r\n" << offline_services();
    ini.close();
    std::ofstream(root / "tone.wav", std::ios::binary) << tone_wav(120, 8000, 1);
    std::string why;
    ASSERT_TRUE(desktop.start(root, &why)) << why;
  }
  void TearDown() override {
    end_program(program);
    desktop.stop();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // The database the program opens beside itself, filled by `fill` and closed again.
  void prepare_database(const std::function<void()>& fill) {
    set_module_path_for_tests((root / "exe" / "sorvelin").wstring());
    ASSERT_TRUE(db_open());
    fill();
    // Each bookmark a second newer than the one before it.
    ASSERT_EQ(sqlite3_exec(g_db, "UPDATE bookmarks SET created = 1700000000 + id;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    db_close();
  }

  void start_program(const std::string& file) {
    std::vector<std::string> files;
    if (!file.empty()) files.push_back(file);
    program = start_program_in(root, files, program_environment(desktop, root, GetParam().code, true));
    ASSERT_GT(program, 0);
    const std::string not_up = wait_main_area_up(desktop, program, root);
    ASSERT_TRUE(not_up.empty()) << not_up;
    if (!file.empty()) {
      ASSERT_TRUE(said(file)) << speech();
    }
  }

  std::string speech() const { return desktop_test::speech(root); }
  bool said(const std::string& text) { return desktop_test::said(desktop, root, text); }
  static bool list_item(const Focus& f) { return f.role == "list item"; }
  size_t mark() {
    desktop.settle();
    return desktop.focus_events().size();
  }
  const Focus& event(int at) const { return desktop.focus_events()[static_cast<size_t>(at)]; }

  // The dialog has the X keyboard under its title, and its accessible window is named so.
  void expect_dialog_named(const std::string& title) {
    EXPECT_TRUE(desktop.wait_for([&] {
      return desktop.keyboard_owner() == program && desktop.keyboard_window_title() == title;
    }, 15)) << "the keyboard is in \"" << desktop.keyboard_window_title() << "\"";
    const std::vector<Focus> objects = desktop.active_window_objects();
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects[0].name, title) << objects[0].describe();
  }
  // The names of the rows of the list that `row` is in, as the dialog holds them now.
  std::vector<std::string> rows_beside(const Focus& row) {
    std::vector<std::string> names;
    for (const Focus& f : desktop.active_window_objects())
      if (list_item(f) && f.parent_role == row.parent_role && f.parent_name == row.parent_name) names.push_back(f.name);
    return names;
  }

  // The keyboard is back on the main area, a focus event said so, and a player key works.
  void expect_back_on_main_area(size_t from, const std::string& after) {
    EXPECT_GE(desktop.wait_focus(from, main_area, 15), 0)
        << "after " << after << ", no focus event on the main area:\n" << desktop.focus_log(from);
    desktop.settle();
    EXPECT_TRUE(main_area(desktop.focus_events().back())) << "after " << after << ":\n" << desktop.focus_log(from);
    EXPECT_TRUE(desktop.wait_for([&] {
      return desktop.keyboard_owner() == program && starts_with(desktop.keyboard_window_title(), "Sorvelin");
    }, 15)) << "after " << after << ", the keyboard is in \"" << desktop.keyboard_window_title() << "\"";
    const size_t said_before = speech().size();
    desktop.key("h");  // Shuffle, which always says its new state
    EXPECT_TRUE(desktop.wait_for([&] { return speech().size() > said_before; }, 10))
        << "after " << after << ", the player's key said nothing:\n" << speech();
  }

  fs::path root;
  Desktop desktop;
  pid_t program = -1;
};

TEST_P(DesktopPersonalLists, TheBookmarksDialogNamesItsFilterAndRowsAndGivesTheKeyboardBack) {
  const std::wstring tone = (root / "tone.wav").wstring();
  ASSERT_NO_FATAL_FAILURE(prepare_database([&] {
    db_bookmark_insert(L"/music/song.mp3", 187.9);
    db_bookmark_insert(tone, 5);
    db_bookmark_insert(tone, 61);
  }));
  ASSERT_NO_FATAL_FAILURE(start_program("tone.wav"));

  // The current file's bookmarks, newest first; the focus event names the selected one.
  size_t before = mark();
  desktop.key("ctrl+m");
  int item = desktop.wait_focus(before, list_item, 15);
  ASSERT_GE(item, 0) << "the list took no focus:\n" << desktop.focus_log(before);
  EXPECT_EQ(event(item).name, "tone.wav @ 1:01") << event(item).describe();
  EXPECT_TRUE(event(item).has("selected")) << event(item).describe();
  EXPECT_TRUE(event(item).has("focused")) << event(item).describe();
  expect_dialog_named(GetParam().bookmarks);
  EXPECT_EQ(rows_beside(event(item)), (std::vector<std::string>{"tone.wav @ 1:01", "tone.wav @ 0:05"}));
  bool filter_named = false;
  for (const Focus& f : desktop.active_window_objects())
    filter_named = filter_named || (f.role == "combo box" && f.name == GetParam().show);
  EXPECT_TRUE(filter_named) << "no combo box named \"" << GetParam().show << "\"";

  before = mark();
  desktop.key("Down");
  item = desktop.wait_focus(before, list_item, 10);
  ASSERT_GE(item, 0) << desktop.focus_log(before);
  EXPECT_EQ(event(item).name, "tone.wav @ 0:05");
  EXPECT_TRUE(event(item).has("selected"));

  // Back to the filter, which is read by its label; a new choice puts the keyboard on
  // the refilled list's first row.
  before = mark();
  desktop.key("shift+Tab");
  const int filter = desktop.wait_focus(before, [](const Focus& f) { return f.role == "combo box"; }, 10);
  ASSERT_GE(filter, 0) << desktop.focus_log(before);
  EXPECT_EQ(event(filter).name, GetParam().show) << event(filter).describe();
  before = mark();
  desktop.key("Down");
  // The filter's new choice is told first, as the item of its own list.
  item = desktop.wait_focus(before, [&](const Focus& f) { return list_item(f) && f.name.find(" @ ") != std::string::npos; }, 10);
  ASSERT_GE(item, 0) << desktop.focus_log(before);
  EXPECT_EQ(event(item).name, "tone.wav @ 1:01") << event(item).describe();
  EXPECT_TRUE(event(item).has("selected"));
  EXPECT_EQ(rows_beside(event(item)), (std::vector<std::string>{"tone.wav @ 1:01", "tone.wav @ 0:05", "song.mp3 @ 3:07"}));

  before = mark();
  desktop.key("Escape");
  expect_back_on_main_area(before, "Escape in the Bookmarks dialog");

  // Enter jumps, and the keyboard is back on the main area as well.
  before = mark();
  desktop.key("ctrl+m");
  ASSERT_GE(desktop.wait_focus(before, list_item, 15), 0) << desktop.focus_log(before);
  expect_dialog_named(GetParam().bookmarks);
  before = mark();
  desktop.key("Return");
  expect_back_on_main_area(before, "a jump from the Bookmarks dialog");
}

TEST_P(DesktopPersonalLists, TheSongHistoryRowsAreReadAsTitleAndTimeAndTheKeyboardComesBack) {
  ASSERT_NO_FATAL_FAILURE(prepare_database([] {
    db_song_history_append(L"First Artist - First Song");
    db_song_history_append(L"Second Artist - Second Song");
  }));
  ASSERT_NO_FATAL_FAILURE(start_program(""));

  size_t before = mark();
  desktop.key("ctrl+shift+h");
  int item = desktop.wait_focus(before, list_item, 15);
  ASSERT_GE(item, 0) << "the list took no focus:\n" << desktop.focus_log(before);
  // "title, 2026-12-16 11:50:00": no tab character for the screen reader to stumble on.
  const std::string newest = "Second Artist - Second Song, ";
  EXPECT_TRUE(starts_with(event(item).name, newest)) << event(item).describe();
  EXPECT_EQ(event(item).name.size(), newest.size() + 19) << event(item).describe();
  EXPECT_EQ(event(item).name.find('\t'), std::string::npos);
  EXPECT_TRUE(event(item).has("selected")) << event(item).describe();
  EXPECT_TRUE(event(item).has("focused")) << event(item).describe();
  expect_dialog_named(GetParam().song_history);
  const std::vector<std::string> rows = rows_beside(event(item));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(starts_with(rows[1], "First Artist - First Song, ")) << rows[1];

  before = mark();
  desktop.key("Down");
  item = desktop.wait_focus(before, list_item, 10);
  ASSERT_GE(item, 0) << desktop.focus_log(before);
  EXPECT_TRUE(starts_with(event(item).name, "First Artist - First Song, ")) << event(item).describe();
  desktop.key("ctrl+c");
  EXPECT_TRUE(said(GetParam().copied)) << speech();

  before = mark();
  desktop.key("Escape");
  expect_back_on_main_area(before, "Escape in the Song History dialog");
}

INSTANTIATE_TEST_SUITE_P(Languages, DesktopPersonalLists, testing::Values(kBookmarksEnglish, kBookmarksFrench),
                         [](const testing::TestParamInfo<BookmarksLanguage>& info) { return std::string(info.param.name); });

}  // namespace
