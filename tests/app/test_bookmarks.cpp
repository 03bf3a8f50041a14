// Add Bookmark (M) and the Bookmarks dialog (Ctrl+M) on the real main window with the
// real database file and real files: what is stored and said, the filter, the labels,
// the jumps (into the play list, replacing it, only seeking, files that do not open;
// the resume position kept at a replacement is in test_saved_state.cpp),
// Delete down to the last bookmark, Escape, the layout, and a database of thousands of
// bookmarks listed a part at a time with Delete and the filter used while it fills.
#include "main_window_fixture.h"

#include "app/bookmarks.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "data/database.h"
#include "data/database_fixture.h"
#include "ids/command_ids.h"
#include "platform/audiolib/bass.h"
#include "playback/play_entry.h"
#include "playback/transport.h"
#include "resources/dialog_bookmarks.h"
#include "support/media_files.h"

#include <algorithm>
#include <functional>

namespace {

using Entries = std::vector<std::wstring>;
using Lines = std::vector<std::wstring>;
using Said = std::vector<std::string>;

class BookmarksTest : public main_window_test::MainWindowTest {
 protected:
  void before_window() override {
    g_playlist.clear();
    g_current_index = -1;
    g_speak_track_change = false;
    g_remember_pos_minutes = 0;
    g_load_folder = false;
  }
  void SetUp() override {
    MainWindowTest::SetUp();
    win32_test::clear_message_boxes();
    said();
  }
  void TearDown() override {
    set_language("en");
    MainWindowTest::TearDown();
    g_playlist.clear();
    g_current_index = -1;
    g_remember_pos_minutes = 0;
  }

  // Opens the dialog with Ctrl+M and runs `steps` in it; closes it after them when they
  // left it open. True when it opened; the dialog is gone after.
  bool in_dialog(const std::function<void(HWND, HWND list, HWND filter)>& steps) {
    const HWND seen = in_next_dialog(
        [&](HWND dialog) {
          steps(dialog, GetDlgItem(dialog, IDC_BOOKMARKS_LIST), GetDlgItem(dialog, IDC_BOOKMARKS_FILTER));
        },
        [&] { main_key('M', win32_test::CTRL); });
    EXPECT_TRUE(seen) << "the dialog did not open";
    EXPECT_FALSE(seen && IsWindow(seen) && IsWindowVisible(seen));
    return seen != nullptr;
  }
  // A key in the main window, through its accelerators.
  void main_key(int vk, int modifiers = win32_test::NONE) {
    win32_test::press_key(vk, modifiers, main);
    win32_test::pump(0, main, accelerators);
  }
  // A key on the control that has the keyboard, inside a dialog's own loop.
  static void key(int vk, int modifiers = win32_test::NONE) {
    win32_test::press_key(vk, modifiers);
    win32_test::pump();
  }

  // A small mono tone of `seconds` in the test's folder.
  std::wstring tone(const std::string& name, double seconds = 30) {
    std::ofstream(root / name, std::ios::binary) << test_files::tone_wav(seconds, 8000, 1);
    return (root / name).wstring();
  }
  std::wstring path(const std::string& name) const { return (root / name).wstring(); }

  // The play list of these files, entry `current` playing.
  void play(const Entries& entries, int current) {
    g_playlist = entries;
    g_current_index = -1;
    play_index(current, true);
    win32_test::pump();
    ASSERT_EQ(g_current_index, current);
    ASSERT_NE(g_output_stream, 0u);
  }
  // `count` bookmarks, one a second, at 1, 2, 3 ... seconds: every fourth on
  // /m/other.mp3, the others on `current`.
  void store_many(const std::wstring& current, int count) {
    db_test::RawDatabase raw(win32::wstring_to_utf8(g_db_path));
    raw.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
             ") INSERT INTO bookmarks (path, position, created) SELECT CASE WHEN i % 4 = 0 THEN '/m/other.mp3' "
             "ELSE '" + win32::wstring_to_utf8(current) + "' END, i, 1700000000 + i FROM n;");
  }
  // The labels the list ends with: newest first, all or those of `path`.
  static Lines labels_of(const std::wstring& path = L"") {
    Lines labels;
    for (const Bookmark& b : db_bookmarks_load())
      if (path.empty() || b.path == path) labels.push_back(b.label);
    return labels;
  }
  // Delete as the list's procedure gets it from the loop, and a new choice in the filter
  // as the combo box tells the dialog of it, without the loop running the timer between.
  static void delete_now(HWND list) { SendMessageW(list, WM_KEYDOWN, VK_DELETE, 0); }
  static void choose_filter_now(HWND dialog, HWND filter, int choice) {
    SendMessageW(filter, CB_SETCURSEL, static_cast<WPARAM>(choice), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_BOOKMARKS_FILTER, CBN_SELCHANGE), reinterpret_cast<LPARAM>(filter));
  }
  // One tick of the dialog's timer, taken as the loop takes it: one more part. Only
  // while the list is filling: a peek for a timer that is not there would not return.
  static bool one_part(HWND dialog) {
    MSG msg;
    if (!PeekMessageW(&msg, dialog, WM_TIMER, WM_TIMER, PM_REMOVE)) return false;
    DispatchMessageW(&msg);
    return true;
  }
  static int count_of(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); }
  // The list's rows so far are the first of `whole`, the first one selected and focused,
  // and more are still to come.
  static void expect_first_part_of(HWND list, const Lines& whole) {
    const Lines part = win32_test::list_items(list);
    ASSERT_FALSE(part.empty());
    ASSERT_LT(part.size(), whole.size()) << "the whole list went in at once";
    EXPECT_TRUE(part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin()));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(GetFocus(), list);
  }
  static int channel_state() { return g_output_stream ? static_cast<int>(BASS_ChannelIsActive(g_output_stream)) : -1; }

  // Bookmarks stored in this order, each a second newer than the one before.
  void store(const std::vector<std::pair<std::wstring, double>>& bookmarks) {
    for (const auto& [where, at] : bookmarks) ASSERT_GE(db_bookmark_insert(where, at), 0);
    db_test::RawDatabase raw(win32::wstring_to_utf8(g_db_path));
    raw.exec("UPDATE bookmarks SET created = 1700000000 + id;");
  }
};

TEST_F(BookmarksTest, MStoresTheCurrentEntrysPositionAndSaysSoAndNothingWithoutOne) {
  // No entry: nothing stored, nothing said.
  main_key('M');
  EXPECT_EQ(said(), Said{});
  EXPECT_TRUE(db_bookmarks_load().empty());

  const std::wstring song = tone("tone.wav");
  ASSERT_NO_FATAL_FAILURE(play({song}, 0));
  BASS_ChannelPause(g_output_stream);
  seek_absolute(12.5);
  main_key('M');
  EXPECT_EQ(said(), Said{"Bookmark added"});
  std::vector<Bookmark> stored = db_bookmarks_load();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].path, song);
  EXPECT_NEAR(stored[0].position, 12.5, 0.05);
  EXPECT_EQ(stored[0].label, L"tone.wav @ 0:12");
  EXPECT_EQ(channel_state(), BASS_ACTIVE_PAUSED);  // the state is left as it was

  set_language("fr");
  main_key('M');
  EXPECT_EQ(said(), Said{"Signet ajouté"});
  EXPECT_EQ(db_bookmarks_load().size(), 2u);

  // A database that refuses the row: nothing said.
  db_close();
  main_key('M');
  EXPECT_EQ(said(), Said{});
}

TEST_F(BookmarksTest, TheFilterShowsTheCurrentFilesBookmarksByExactPathOrAllNewestFirst) {
  const std::wstring current = tone("tone.wav");
  store({{L"/music/song.mp3", 187.9}, {current, 5}, {path("Tone.wav"), 6}, {L"/talks/talk.mp3", 3723},
         {current, 61}});
  const Lines all = {L"tone.wav @ 1:01", L"talk.mp3 @ 1:02:03", L"Tone.wav @ 0:06", L"tone.wav @ 0:05",
                     L"song.mp3 @ 3:07"};

  // No current entry: every bookmark, newest first, the first one selected.
  in_dialog([&](HWND d, HWND list, HWND filter) {
    EXPECT_EQ(win32_test::window_title(d), L"Bookmarks");
    EXPECT_EQ(win32_test::list_items(filter), (Lines{L"Current file", L"All bookmarks"}));
    EXPECT_EQ(SendMessageW(filter, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(win32_test::list_items(list), all);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(GetFocus(), list);
    EXPECT_EQ(win32_test::accessible_name(filter), L"Show:");
    EXPECT_EQ(win32_test::accessible_name(list), L"Enter = jump, Delete = remove, Escape = close");
  });

  // The current entry's own bytes only: a name that differs in letter case is another file.
  g_playlist = {path("other.wav"), current};
  g_current_index = 1;
  in_dialog([&](HWND, HWND list, HWND filter) {
    EXPECT_EQ(SendMessageW(filter, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(win32_test::list_items(list), (Lines{L"tone.wav @ 1:01", L"tone.wav @ 0:05"}));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    // A new choice in the filter refills the list and gives it the keyboard.
    SetFocus(filter);
    key(VK_DOWN);
    EXPECT_EQ(SendMessageW(filter, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(win32_test::list_items(list), all);
    EXPECT_EQ(GetFocus(), list);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    SetFocus(filter);
    key(VK_UP);
    EXPECT_EQ(win32_test::list_items(list), (Lines{L"tone.wav @ 1:01", L"tone.wav @ 0:05"}));
  });
  EXPECT_EQ(said(), Said{});

  set_language("fr");
  in_dialog([&](HWND d, HWND, HWND filter) {
    EXPECT_EQ(win32_test::window_title(d), L"Signets");
    EXPECT_EQ(win32_test::list_items(filter), (Lines{tr("Current file"), L"Tous les signets"}));
    EXPECT_NE(win32_test::list_items(filter)[0], L"Current file");
    EXPECT_EQ(win32_test::accessible_name(filter), L"Afficher :");
  });
}

// A jump from the list to the bookmark of `target` at 9 seconds, with `entries` the play
// list and entry `current` playing from 2 seconds (paused when `paused`).
struct JumpCase {
  const char* name;
  std::vector<const char*> entries;  // files of the test's folder; "gone.wav" is never made
  int current;
  bool paused;
  const char* target;
  bool double_click;  // else Enter
  std::vector<const char*> after;  // the play list after the jump
  int after_current;
  bool seeked;          // at 9 seconds after; else nowhere near
  bool same_stream;     // the loaded entry was not opened again
  bool failure_told;    // a box said that the file could not be played
};

void PrintTo(const JumpCase& c, std::ostream* out) { *out << c.name; }

const JumpCase kJumps[] = {
    {"NotInThePlayList", {"a.wav", "b.wav"}, 0, false, "c.wav", false, {"c.wav"}, 0, true, false, false},
    {"NotInThePlayListByDoubleClick", {"a.wav"}, 0, true, "c.wav", true, {"c.wav"}, 0, true, false, false},
    {"TheCurrentFilePaused", {"a.wav", "b.wav"}, 0, true, "a.wav", false, {"a.wav", "b.wav"}, 0, true, true, false},
    {"TheCurrentFilePlaying", {"a.wav", "b.wav"}, 1, false, "b.wav", true, {"a.wav", "b.wav"}, 1, true, true, false},
    {"AnotherEntry", {"a.wav", "b.wav", "c.wav"}, 0, false, "c.wav", false, {"a.wav", "b.wav", "c.wav"}, 2, true,
     false, false},
    {"ANameDifferingInLetterCase", {"a.wav"}, 0, false, "A.wav", false, {"A.wav"}, 0, true, false, false},
    // The file is gone: as at any failed entry of a longer list, the next one plays,
    // here from its own start: it is not seeked to the bookmark.
    {"AnEntryThatNoLongerOpens", {"a.wav", "gone.wav", "c.wav"}, 0, false, "gone.wav", false,
     {"a.wav", "gone.wav", "c.wav"}, 2, false, false, false},
    {"AFileThatNoLongerOpens", {"a.wav"}, 0, false, "gone.wav", false, {"gone.wav"}, 0, false, false, true},
};

class BookmarkJumps : public BookmarksTest, public testing::WithParamInterface<JumpCase> {};

TEST_P(BookmarkJumps, PlayFromTheBookmarkedPositionOrTellTheFailure) {
  const JumpCase& c = GetParam();
  for (const char* name : {"a.wav", "b.wav", "c.wav", "A.wav"}) tone(name);
  Entries entries;
  for (const char* name : c.entries) entries.push_back(path(name));
  ASSERT_NO_FATAL_FAILURE(play(entries, c.current));
  if (c.paused) BASS_ChannelPause(g_output_stream);
  seek_absolute(2);
  const DWORD before = g_output_stream;
  store({{path(c.target), 9}});
  said();
  win32_test::clear_message_boxes();

  in_dialog([&](HWND d, HWND list, HWND filter) {
    if (win32_test::list_items(list).empty()) {
      SetFocus(filter);
      key(VK_DOWN);  // All bookmarks
    }
    ASSERT_EQ(win32_test::list_items(list).size(), 1u);
    ASSERT_EQ(GetFocus(), list);
    if (c.double_click) {
      // The list is made one row high, so that its middle is that row.
      SetWindowPos(list, nullptr, 7, 26, 300, 18, SWP_NOZORDER);
      win32_test::pump();
      win32_test::click(list, win32_test::LEFT_BUTTON, true);
    } else {
      key(VK_RETURN);
    }
    win32_test::pump();
    EXPECT_FALSE(IsWindowVisible(d)) << "the jump closes the dialog";
  });

  Entries after;
  for (const char* name : c.after) after.push_back(path(name));
  EXPECT_EQ(g_playlist, after);
  EXPECT_EQ(g_current_index, c.after_current);
  bool told = false;
  for (const win32_test::MessageBoxRecord& box : win32_test::message_boxes())
    told = told || box.text.find(L"gone.wav") != std::wstring::npos;
  EXPECT_EQ(told, c.failure_told);
  if (std::string(c.name) == "AFileThatNoLongerOpens") {
    EXPECT_EQ(g_output_stream, 0u);
    return;
  }
  ASSERT_NE(g_output_stream, 0u);
  EXPECT_EQ(g_output_stream == before, c.same_stream);
  EXPECT_EQ(g_opened_entry, g_playlist[static_cast<size_t>(g_current_index)]);
  EXPECT_EQ(channel_state(), c.same_stream && c.paused ? BASS_ACTIVE_PAUSED : BASS_ACTIVE_PLAYING);
  const double position = current_position_seconds();
  if (c.seeked) {
    EXPECT_GE(position, 8.95);
    EXPECT_LT(position, 12.0);
  } else {
    EXPECT_LT(position, 5.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BookmarkJumps, testing::ValuesIn(kJumps),
                         [](const testing::TestParamInfo<JumpCase>& info) { return std::string(info.param.name); });

// The current entry that did not open when it was played (the file came later) is opened
// by the jump: a seek alone would move nothing.
TEST_F(BookmarksTest, ACurrentEntryThatIsNotLoadedIsOpenedBeforeTheSeek) {
  const std::wstring late = path("late.wav");
  g_playlist = {late};
  play_index(0, true);
  ASSERT_EQ(g_current_index, 0);
  ASSERT_EQ(g_output_stream, 0u);
  tone("late.wav");
  store({{late, 9}});
  in_dialog([&](HWND, HWND list, HWND) {
    ASSERT_EQ(win32_test::list_items(list), Lines{L"late.wav @ 0:09"});
    key(VK_RETURN);
  });
  EXPECT_EQ(g_opened_entry, late);
  EXPECT_EQ(channel_state(), BASS_ACTIVE_PLAYING);
  EXPECT_GE(current_position_seconds(), 8.95);
  EXPECT_LT(current_position_seconds(), 12.0);
}

TEST_F(BookmarksTest, DeleteRemovesTheSelectedBookmarkDownToTheLastAndSaysEachRemoval) {
  store({{L"/m/one.mp3", 1}, {L"/m/two.mp3", 2}, {L"/m/three.mp3", 3}, {L"/m/four.mp3", 4}});
  in_dialog([&](HWND, HWND list, HWND) {
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    key(VK_DELETE);
    EXPECT_EQ(said(), Said{"Bookmark removed"});
    EXPECT_EQ(win32_test::list_items(list), (Lines{L"four.mp3 @ 0:04", L"two.mp3 @ 0:02", L"one.mp3 @ 0:01"}));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);  // the same place
    EXPECT_EQ(g_bookmarks_shown.size(), 3u);
    EXPECT_EQ(g_bookmarks_all.size(), 3u);
    // The last item: the new last one is selected.
    SendMessageW(list, LB_SETCURSEL, 2, 0);
    key(VK_DELETE);
    EXPECT_EQ(said(), Said{"Bookmark removed"});
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    key(VK_DELETE);
    key(VK_DELETE);
    EXPECT_EQ(said(), (Said{"Bookmark removed", "Bookmark removed"}));
    EXPECT_TRUE(win32_test::list_items(list).empty());
    // Nothing left to delete: nothing said.
    key(VK_DELETE);
    EXPECT_EQ(said(), Said{});
    EXPECT_EQ(GetFocus(), list);
  });
  EXPECT_TRUE(db_bookmarks_load().empty());
  // Opened again: empty, and Enter does nothing.
  in_dialog([&](HWND d, HWND list, HWND) {
    EXPECT_TRUE(win32_test::list_items(list).empty());
    key(VK_RETURN);
    EXPECT_TRUE(IsWindowVisible(d));
  });

  set_language("fr");
  store({{L"/m/five.mp3", 5}});
  in_dialog([&](HWND, HWND, HWND) { key(VK_DELETE); });
  EXPECT_EQ(said(), Said{"Signet supprimé"});
}

// Thousands of bookmarks: the first rows are there, selected, as the dialog comes up;
// the rest follow behind in order, with nothing said and the selection left alone.
TEST_F(BookmarksTest, AListOfThousandsComesUpWithItsFirstRowsSelectedAndEndsWithEveryBookmarkInOrder) {
  const std::wstring current = path("tone.wav");
  store_many(current, 9000);
  for (const bool on_current : {false, true}) {
    g_playlist = {current};
    g_current_index = on_current ? 0 : -1;
    const Lines whole = labels_of(on_current ? current : L"");
    ASSERT_EQ(whole.size(), on_current ? 6750u : 9000u);
    win32_test::record_accessibility_events(true);
    in_dialog([&](HWND, HWND list, HWND filter) {
      EXPECT_EQ(SendMessageW(filter, CB_GETCURSEL, 0, 0), on_current ? 0 : 1);
      ASSERT_NO_FATAL_FAILURE(expect_first_part_of(list, whole));
      // The dialog is shown with the next part; a part added after that tells a screen
      // reader nothing.
      ASSERT_TRUE(one_part(GetParent(list)));
      win32_test::take_accessibility_events_about(list);
      ASSERT_LT(count_of(list), static_cast<int>(whole.size()));
      ASSERT_TRUE(one_part(GetParent(list)));
      EXPECT_EQ(win32_test::take_accessibility_events_about(list), 0);
      EXPECT_LT(count_of(list), static_cast<int>(whole.size()));
      // The user moves on while the rest comes.
      key(VK_DOWN);
      EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
      ASSERT_TRUE(win32_test::pump_until([&] { return count_of(list) >= static_cast<int>(whole.size()); }));
      win32_test::pump();
      EXPECT_EQ(win32_test::list_items(list), whole);
      EXPECT_EQ(g_bookmarks_shown.size(), whole.size());
      EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
      EXPECT_EQ(GetFocus(), list);
    });
    win32_test::record_accessibility_events(false);
    EXPECT_EQ(said(), Said{}) << on_current;
  }
}

TEST_F(BookmarksTest, DeleteAndAFilterChangeWhileTheListFillsLeaveTheRightRowsInOrder) {
  const std::wstring current = path("tone.wav");
  store_many(current, 9000);
  g_playlist = {current};
  g_current_index = 0;
  Lines mine = labels_of(current);
  in_dialog([&](HWND, HWND list, HWND filter) {
    ASSERT_NO_FATAL_FAILURE(expect_first_part_of(list, mine));
    // A row of the first part, and the last one listed so far: each goes, and the
    // filling goes on from where it was, skipping nothing and repeating nothing.
    for (const bool last_listed : {false, true}) {
      const int row = last_listed ? count_of(list) - 1 : 1;
      const int before = count_of(list);
      SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
      delete_now(list);
      EXPECT_EQ(count_of(list), before - 1);
      ASSERT_LT(count_of(list), static_cast<int>(mine.size()) - 1) << "deleted after the list was whole";
      mine.erase(mine.begin() + row);
      EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), last_listed ? row - 1 : row);
      if (!last_listed) {
        // One more part comes, then the next delete.
        ASSERT_TRUE(one_part(GetParent(list)));
        EXPECT_GT(count_of(list), before - 1);
      }
    }
    // Both removals told; the second came before the first went out, so they go as one.
    EXPECT_EQ(said(), Said{"Bookmark removed, Bookmark removed"});
    ASSERT_TRUE(win32_test::pump_until([&] { return count_of(list) >= static_cast<int>(mine.size()); }));
    win32_test::pump();
    EXPECT_EQ(win32_test::list_items(list), mine);
    EXPECT_EQ(g_bookmarks_all.size(), 8998u);
  });
  EXPECT_EQ(labels_of(current), mine);

  // The filter changed before the list is whole, and again: each time the list is the
  // new filter's alone, from its first row.
  const Lines all = labels_of();
  in_dialog([&](HWND dialog, HWND list, HWND filter) {
    ASSERT_NO_FATAL_FAILURE(expect_first_part_of(list, mine));
    choose_filter_now(dialog, filter, 1);
    ASSERT_NO_FATAL_FAILURE(expect_first_part_of(list, all));
    choose_filter_now(dialog, filter, 0);
    ASSERT_NO_FATAL_FAILURE(expect_first_part_of(list, mine));
    choose_filter_now(dialog, filter, 1);
    ASSERT_TRUE(one_part(dialog));
    ASSERT_LT(count_of(list), static_cast<int>(all.size()));
    choose_filter_now(dialog, filter, 0);
    ASSERT_NO_FATAL_FAILURE(expect_first_part_of(list, mine));
    ASSERT_TRUE(win32_test::pump_until([&] { return count_of(list) >= static_cast<int>(mine.size()); }));
    win32_test::pump();
    EXPECT_EQ(win32_test::list_items(list), mine);
    EXPECT_EQ(GetFocus(), list);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
  });
  EXPECT_EQ(said(), Said{});
}

TEST_F(BookmarksTest, EscapeInTheListOrTheFilterAndCloseEndTheDialogAndTheMainWindowHasTheKeyboardAgain) {
  store({{L"/m/one.mp3", 1}});
  const std::function<void(HWND, HWND, HWND)> closings[] = {
      [&](HWND, HWND, HWND) { key(VK_ESCAPE); },
      [&](HWND, HWND, HWND filter) {
        SetFocus(filter);
        key(VK_ESCAPE);
      },
      [&](HWND d, HWND, HWND) { win32_test::click(GetDlgItem(d, IDCANCEL)); },
  };
  for (const auto& close : closings) {
    in_dialog([&](HWND d, HWND list, HWND filter) {
      close(d, list, filter);
      win32_test::pump();
      EXPECT_FALSE(IsWindowVisible(d));
    });
    EXPECT_EQ(GetFocus(), main);
    EXPECT_EQ(win32_test::modal_loops_open(), 0);
  }
  EXPECT_EQ(db_bookmarks_load().size(), 1u);
  EXPECT_EQ(said(), Said{});
}

TEST_F(BookmarksTest, TheListAndCloseFollowTheSizeTheUserGivesIt) {
  in_dialog([&](HWND d, HWND, HWND) {
    const auto place = [&](int id) { return place_of(d, id); };
    const auto client = [&] { return client_size(d); };
    for (const auto& [cx, cy] : {std::pair{900, 700}, std::pair{640, 480}}) {
      SetWindowPos(d, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER);
      EXPECT_TRUE(win32_test::pump_until([&] { return place(IDCANCEL)[0] == client().first - 57; })) << cx;
      const auto [w, h] = client();
      EXPECT_EQ(place(IDC_BOOKMARKS_LIST), (std::vector<long>{7, 26, w - 14, h - 52}));
      EXPECT_EQ(place(IDCANCEL), (std::vector<long>{w - 57, h - 20, 50, 14}));
      EXPECT_EQ(place(IDC_BOOKMARKS_FILTER)[0], 35);
      EXPECT_EQ(place(IDC_BOOKMARKS_FILTER)[1], 8);
      EXPECT_EQ(place(IDC_BOOKMARKS_FILTER)[2], 120);
    }
    SetWindowPos(d, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
    win32_test::pump();
    EXPECT_GE(client().first, 300);
    EXPECT_GE(client().second, 200);
  });
}

}  // namespace
