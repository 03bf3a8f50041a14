// The play list, its current entry and position kept from one run to the next, and the
// resume positions of long files, through the real main window: its destruction writes
// the settings file, a new window with the restore of the start reads it back.
#include "app/open_commands.h"
#include "app/playback_state.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "data/database.h"
#include "ids/command_ids.h"
#include "main_window_fixture.h"
#include "platform/audiolib/bass.h"
#include "playback/play_entry.h"
#include "playback/transport.h"
#include "resources/dialog_bookmarks.h"
#include "support/media_files.h"

#include "../playback/live_server.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::wstring>;
using test_files::read_text;
using test_files::tone_wav;

class SavedStateTest : public main_window_test::MainWindowTest {
 protected:
  void before_window() override {
    g_playlist.clear();
    g_current_index = -1;
    g_remember_state = true;
    g_remember_pos_minutes = 0;
    g_load_folder = false;
    g_speak_track_change = false;
  }
  void TearDown() override {
    main_window_test::MainWindowTest::TearDown();
    g_playlist.clear();
    g_current_index = -1;
    g_remember_state = false;
    g_remember_pos_minutes = 0;
  }
  std::filesystem::path ini_path() const { return std::filesystem::path(g_ini_path); }
  std::string ini() const { return read_text(ini_path()); }
  // A tone of `seconds` as a small mono WAV.
  std::wstring tone(const std::string& name, double seconds) {
    // Named by its bytes: a name that is not UTF-8 is no text the library converts.
    const std::string path = root.string() + "/" + name;
    std::ofstream(path, std::ios::binary) << tone_wav(seconds, 1000, 1, 100);
    return win32::utf8_to_wstring(path);
  }
  // The window closes as the program ends; the next start reads what it wrote: the
  // settings, then a new window, then the restore, as the start-up does.
  void close_window() {
    DestroyWindow(main);
    win32_test::pump();
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    g_playlist.clear();
    g_current_index = -1;
  }
  void start_again() {
    load_settings();
    main = create_main_window(GetModuleHandleW(nullptr));
    ASSERT_NE(main, nullptr);
    ShowWindow(main, SW_SHOW);
    win32_test::pump();
    if (g_playlist.empty()) load_playback_state();
    win32_test::pump();
  }
  void restart() {
    close_window();
    start_again();
  }
  void open_files(const Entries& files) {
    win32_test::answer_next_file_dialog(files);
    SendMessageW(main, WM_COMMAND, IDM_OPEN_FILES, 0);
    win32_test::pump();
  }
  static bool playing() { return g_output_stream && BASS_ChannelIsActive(g_output_stream) == BASS_ACTIVE_PLAYING; }
};

TEST_F(SavedStateTest, TheSecondOfThreeEntriesAt61AndAHalfSecondsPlaysFromThereAfterARestart) {
  const Entries files = {tone("a.wav", 120), tone("b.wav", 120), tone("c.wav", 120)};
  open_files(files);
  SendMessageW(main, WM_COMMAND, IDM_NEXT, 0);
  ASSERT_EQ(g_current_index, 1);
  BASS_ChannelPause(g_output_stream);  // the position stays where it is put
  seek_absolute(61.5);
  close_window();

  const std::string text = ini();
  EXPECT_NE(text.find("TrackCount=3\n"), std::string::npos) << text;
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(text.find("Track" + std::to_string(i) + "=" + win32::wstring_to_utf8(files[i]) + "\n"), std::string::npos)
        << text;
  EXPECT_NE(text.find("CurrentTrack=1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("LastFile=" + win32::wstring_to_utf8(files[1]) + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("LastPosition=61.50\n"), std::string::npos) << text;

  start_again();
  EXPECT_EQ(g_playlist, files);
  EXPECT_EQ(g_current_index, 1);
  EXPECT_EQ(g_opened_entry, files[1]);
  EXPECT_TRUE(playing());
  const double position = current_position_seconds();
  EXPECT_GE(position, 61.45);
  EXPECT_LT(position, 70.0);
}

TEST_F(SavedStateTest, WithRememberStateOffTheExitKeepsNothingAndTheNextStartRestoresNothing) {
  open_files({tone("a.wav", 30), tone("b.wav", 30)});
  g_remember_state = false;
  close_window();
  const std::string text = ini();
  const size_t playlist = text.find("[Playlist]\n");
  ASSERT_NE(playlist, std::string::npos) << text;
  EXPECT_EQ(text.find("Track0="), std::string::npos) << text;
  for (const char* line : {"LastFile=\n", "LastPosition=0\n", "TrackCount=0\n", "CurrentTrack=0\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;

  // Still off at the next start (the setting was saved with the rest).
  start_again();
  EXPECT_TRUE(g_playlist.empty());
  EXPECT_EQ(g_output_stream, 0u);
}

// What the settings file holds at a start, and what the restore makes of it.
struct RestoreCase {
  const char* name;
  const char* state;          // [State] lines; {a} {b} {c} {gone} stand for the files
  const char* playlist;       // [Playlist] lines
  std::vector<const char*> restored;
  int current;
  const char* plays;          // the entry that plays; null: nothing plays
  double position;            // where it plays from (0: the start)
};

void PrintTo(const RestoreCase& c, std::ostream* out) { *out << c.name; }

const RestoreCase kRestoreCases[] = {
    {"CurrentTrackBeyondTheListOpensTheFirst", "TrackCount=3\nCurrentTrack=9\nLastPosition=4.00\n",
     "Track0={a}\nTrack1={b}\nTrack2={c}\n", {"a", "b", "c"}, 0, "a", 4.0},
    {"ANegativeCurrentTrackOpensTheFirst", "TrackCount=3\nCurrentTrack=-1\nLastPosition=0\n",
     "Track0={a}\nTrack1={b}\nTrack2={c}\n", {"a", "b", "c"}, 0, "a", 0},
    {"AMissingKeyLeavesNoGap", "TrackCount=3\nCurrentTrack=1\nLastPosition=2.50\n", "Track0={a}\nTrack2={c}\n",
     {"a", "c"}, 1, "c", 2.5},
    // A damaged count costs no endless reading; keys are found whatever their case.
    {"ACountFarBeyondTheKeysReadsOnlyWhatIsThere", "TrackCount=2000000000\nCurrentTrack=1\nLastPosition=1.00\n",
     "Track0={a}\ntrack1={b}\nTrackX={c}\n", {"a", "b"}, 1, "b", 1.0},
    // Only the keys there are read, in number order, however far apart they are.
    {"KeysFarApartAreReadInNumberOrder", "TrackCount=2147483647\nCurrentTrack=1\nLastPosition=1.00\n",
     "Track2147483646={c}\nTrack0={a}\nTrack10={b}\nTrack01={gone}\n", {"a", "b", "c"}, 1, "b", 1.0},
    {"AnEntryThatNoLongerOpensRestoresTheListAndPlaysNothing", "TrackCount=3\nCurrentTrack=1\nLastPosition=9.00\n",
     "Track0={a}\nTrack1={gone}\nTrack2={c}\n", {"a", "gone", "c"}, 1, nullptr, 0},
    {"OnlyTheLastFileIsOneEntry", "TrackCount=0\nCurrentTrack=0\nLastFile={b}\nLastPosition=3.00\n", "",
     {"b"}, 0, "b", 3.0},
    {"NothingSavedRestoresNothing", "TrackCount=0\nCurrentTrack=0\nLastFile=\nLastPosition=0\n", "", {}, -1,
     nullptr, 0},
};

class RestoreTest : public SavedStateTest, public testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreTest, TheSavedListComesBackAndItsEntryPlaysFromItsPosition) {
  const RestoreCase& c = GetParam();
  const std::map<std::string, std::wstring> files = {
      {"a", tone("a.wav", 20)},
      {"b", tone("b.wav", 20)},
      {"c", tone("c.wav", 20)},
      {"gone", (root / "gone.wav").wstring()}};
  const auto fill = [&](std::string text) {
    for (const auto& [name, path] : files) {
      const std::string mark = "{" + name + "}";
      for (size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, mark.size(), win32::wstring_to_utf8(path));
    }
    return text;
  };
  close_window();
  std::ofstream(ini_path(), std::ios::binary)
      << "[Playback]\nRememberState=1\n[Playlist]\n" << fill(c.playlist) << "[State]\n" << fill(c.state);
  win32_test::clear_message_boxes();
  start_again();

  Entries expected;
  for (const char* name : c.restored) expected.push_back(files.at(name));
  EXPECT_EQ(g_playlist, expected);
  EXPECT_EQ(g_current_index, c.current);
  if (c.plays) {
    EXPECT_EQ(g_opened_entry, files.at(c.plays));
    EXPECT_TRUE(playing());
    EXPECT_GE(current_position_seconds(), c.position - 0.05);
    EXPECT_LT(current_position_seconds(), c.position + 5);
  } else {
    EXPECT_EQ(g_output_stream, 0u);
  }
  EXPECT_TRUE(win32_test::message_boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreTest, testing::ValuesIn(kRestoreCases),
                         [](const testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

// A live station comes back at the live point: the saved position is not sought.
TEST_F(SavedStateTest, ALiveStationCurrentAtTheExitIsReopenedAtTheLivePoint) {
  const std::filesystem::path mp3 = root / "live.mp3";
  const std::string make = "ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=440:duration=2' -ac 2 -c:a libmp3lame "
                           "-b:a 128k '" + mp3.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  play_test::LiveServer server(read_text(mp3));
  const std::wstring url = server.url("/live");
  g_playlist = {url};
  play_index(0, true);
  ASSERT_TRUE(g_is_live);
  close_window();
  EXPECT_NE(ini().find("LastFile=" + win32::wstring_to_utf8(url) + "\n"), std::string::npos) << ini();

  // However long it had played, the next start hears it from now on.
  std::string text = ini();
  const size_t at = text.find("LastPosition=");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, text.find('\n', at) - at, "LastPosition=30.00");
  std::ofstream(ini_path(), std::ios::binary) << text;
  start_again();
  EXPECT_EQ(g_playlist, Entries{url});
  EXPECT_TRUE(g_is_live);
  EXPECT_TRUE(playing());
  EXPECT_LT(current_position_seconds(), 10.0);
}

// Linux file names may hold CR and LF, and bytes that are not UTF-8: such an entry
// comes back whole, byte for byte, and the keys around it keep their values.
TEST_F(SavedStateTest, AnEntryWithLineBreaksInItsNameSurvivesTheRoundTripAndDamagesNoOtherKey) {
  const Entries files = {tone("one\r\nTrack1=evil.wav", 20), tone("  two\n.wav", 20), tone("\"three\".wav", 20),
                         tone("caf\xE9 \xE0 la carte.wav", 20)};
  g_playlist = files;
  play_index(1, true);
  ASSERT_EQ(g_current_index, 1);
  close_window();
  const std::string text = ini();
  EXPECT_EQ(text.find("\nTrack1=evil"), std::string::npos) << text;
  EXPECT_NE(text.find("TrackCount=4\n"), std::string::npos) << text;
  EXPECT_NE(text.find("CurrentTrack=1\n"), std::string::npos) << text;

  start_again();
  EXPECT_EQ(g_playlist, files);
  EXPECT_EQ(g_current_index, 1);
  EXPECT_EQ(g_opened_entry, files[1]);
  EXPECT_TRUE(playing());
}

// Resume positions: stored for the entry being left, under its own path, and read back
// when it opens again; only for files at least RememberPosMinutes long.
struct ResumeCase {
  const char* name;
  int remember_minutes;
  double minutes;   // the file's length
  double left_at;   // where it was left, in seconds
  double reopens_at;
};

void PrintTo(const ResumeCase& c, std::ostream* out) { *out << c.name; }

const ResumeCase kResumeCases[] = {
    {"ASixtyMinuteFileLeftAtThirtyReopensThere", 10, 60, 1800, 1800},
    {"ANineMinuteFileIsNeverStored", 10, 9, 300, 0},
    {"WithRememberPosMinutesZeroNothingIsStored", 0, 60, 1800, 0},
};

class ResumeTest : public SavedStateTest, public testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeTest, TheFileLeftForAnotherReopensWhereItWasLeft) {
  const ResumeCase& c = GetParam();
  g_remember_state = false;
  g_remember_pos_minutes = c.remember_minutes;
  const std::wstring file = tone("long.wav", c.minutes * 60), other = tone("other.wav", 5);
  open_files({file});
  BASS_ChannelPause(g_output_stream);
  seek_absolute(c.left_at);
  open_files({other});
  EXPECT_EQ(db_file_position_get(file) > 0, c.reopens_at > 0);
  open_files({file});
  EXPECT_NEAR(current_position_seconds(), c.reopens_at, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResumeTest, testing::ValuesIn(kResumeCases),
                         [](const testing::TestParamInfo<ResumeCase>& info) { return std::string(info.param.name); });

TEST_F(SavedStateTest, AStoredPositionAtOrBeyondTheEndIsIgnoredAndTheSavedStateWinsOverAResumePosition) {
  g_remember_pos_minutes = 1;
  const std::wstring file = tone("long.wav", 120);
  for (const double stored : {120.0, 500.0}) {
    db_file_position_save(file, stored);
    open_files({file});
    EXPECT_LT(current_position_seconds(), 5.0) << stored;
  }
  db_file_position_save(file, 90);
  close_window();
  std::ofstream(ini_path(), std::ios::binary)
      << "[Playback]\nRememberState=1\nRememberPosMinutes=1\n[Playlist]\nTrack0=" << win32::wstring_to_utf8(file)
      << "\n[State]\nTrackCount=1\nCurrentTrack=0\nLastPosition=30.00\n";
  start_again();
  EXPECT_NEAR(current_position_seconds(), 30.0, 1.0);
}

// A file opened straight from outside the play list (as a downloaded video's sound is)
// is not the current entry: its position is never kept under the entry's name.
TEST_F(SavedStateTest, AFileOpenedBesideThePlayListLeavesNoPositionUnderTheCurrentEntry) {
  g_remember_pos_minutes = 1;
  const std::wstring listed = tone("listed.wav", 180), beside = tone("beside.wav", 180);
  open_files({listed});
  ASSERT_TRUE(open_media_file(beside));
  BASS_ChannelPause(g_output_stream);
  seek_absolute(100);
  open_files({tone("next.wav", 10)});
  EXPECT_EQ(db_file_position_get(listed), 0);
}

// Every command that puts a new play list in place first stores where the entry being
// left was, under that entry's own path, never under the entry that takes its index.
struct ReplaceCase {
  const char* name;
  std::function<void(HWND, const Entries&)> replace;
};

void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.name; }

class ReplaceTest : public SavedStateTest, public testing::WithParamInterface<ReplaceCase> {};

const ReplaceCase kReplaceCases[] = {
    {"Open", [](HWND main, const Entries& next) {
       win32_test::answer_next_file_dialog(next);
       SendMessageW(main, WM_COMMAND, IDM_OPEN_FILES, 0);
     }},
    {"AddFolder", [](HWND main, const Entries& next) {
       win32_test::answer_next_folder_dialog(std::filesystem::path(next[0]).parent_path().wstring());
       SendMessageW(main, WM_COMMAND, IDM_ADD_FOLDER, 0);
     }},
    {"HandedOverByAnotherStart", [](HWND main, const Entries& next) {
       g_disable_batch_delay = true;
       std::u16string units = win32::to_utf16(next[0]);
       COPYDATASTRUCT record{1, DWORD((units.size() + 1) * 2), units.data()};
       SendMessageW(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
       EXPECT_TRUE(win32_test::pump_until([&] { return g_playlist == Entries{next[0]}; }));
       g_disable_batch_delay = false;
     }},
    {"ARecentFile", [](HWND main, const Entries&) {
       // The recent files are newest first: 6001 is the one played before the long one.
       SendMessageW(main, WM_COMMAND, IDM_RECENT_FILE_FIRST + 1, 0);
     }},
    {"AJumpToABookmarkOfAnotherFile", [](HWND main, const Entries& next) {
       ASSERT_GE(db_bookmark_insert(next[0], 5), 0);
       win32_test::on_next_dialog([](HWND dialog) {
         SetFocus(GetDlgItem(dialog, IDC_BOOKMARKS_FILTER));
         for (const int key : {VK_DOWN, VK_RETURN}) {  // all bookmarks, then the jump
           win32_test::press_key(key);
           win32_test::pump();
         }
       });
       SendMessageW(main, WM_COMMAND, IDM_BOOKMARKS, 0);
       EXPECT_EQ(g_playlist, Entries{next[0]});
     }},
};

TEST_P(ReplaceTest, TheLeftEntryKeepsItsPositionUnderItsOwnPath) {
  g_remember_pos_minutes = 1;
  std::filesystem::create_directories(root / "next");
  const std::wstring short_one = tone("short.wav", 10), long_one = tone("long.wav", 180);
  const std::wstring next_first = tone("next/n0.wav", 200), next_second = tone("next/n1.wav", 200);
  open_files({short_one});
  open_files({short_one, long_one});
  SendMessageW(main, WM_COMMAND, IDM_NEXT, 0);
  ASSERT_EQ(g_current_index, 1);
  BASS_ChannelPause(g_output_stream);
  seek_absolute(100);
  GetParam().replace(main, {next_first, next_second});
  win32_test::pump();
  EXPECT_NEAR(db_file_position_get(long_one), 100, 0.5);
  EXPECT_EQ(db_file_position_get(next_first), 0);
  EXPECT_EQ(db_file_position_get(next_second), 0);
  EXPECT_NE(g_opened_entry, long_one);
}

INSTANTIATE_TEST_SUITE_P(Paths, ReplaceTest, testing::ValuesIn(kReplaceCases),
                         [](const testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

}  // namespace
