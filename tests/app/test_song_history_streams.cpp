// The song history of a station opened each way the program opens one, through the
// real main window, the real database and a station on 127.0.0.1 that sends its title
// in every ICY metadata block: the title on the air at the open is kept once, the next
// one when the station changes it, the Song History dialog lists both, and both are
// still in the database file after the close.
#include "radio_dialog_fixture.h"
#include "song_history_rows.h"

#include "app/main_window.h"
#include "app/playback_state.h"
#include "app/start_up.h"
#include "core/settings_ini.h"
#include "core/text_utils.h"
#include "ids/command_ids.h"
#include "platform/audiolib/bass.h"
#include "resources/dialog_open_url.h"
#include "resources/dialog_song_history.h"

#include "../playback/live_server.h"
#include "../support/media_files.h"

#include <ctime>
#include <fstream>
#include <functional>
#include <optional>

namespace {

using radio_dialog_test::Lines;
using radio_dialog_test::RadioDialogTest;

const std::wstring kFirst = L"Test Artist - Test Song";
const std::wstring kNext = L"Next Artist - Caf\u00e9 Song";

class StreamHistoryTest;

// One way of opening the station: what is done before the window is made (the start)
// and what is done once it is up.
struct OpenCase {
  const char* name;
  void (*before)(StreamHistoryTest&);
  void (*after)(StreamHistoryTest&);
};

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }

class StreamHistoryTest : public RadioDialogTest, public testing::WithParamInterface<OpenCase> {
 public:
  using RadioDialogTest::in_radio_dialog;
  using RadioDialogTest::main;
  using RadioDialogTest::press;

  void before_window() override {
    RadioDialogTest::before_window();
    g_playlist.clear();
    g_current_index = -1;
    g_remember_state = false;
    g_load_folder = false;
    const std::filesystem::path mp3 = root / "station.mp3";
    const std::string make = "ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=440:duration=1' -ac 2 "
                             "-c:a libmp3lame -b:a 128k '" + mp3.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    station.emplace(test_files::read_text(mp3),
                    std::vector<std::string>{wide_to_utf8(kFirst), wide_to_utf8(kNext)});
    url = station->url("/live");
    play_list = root / "station.m3u";
    std::ofstream(play_list) << "#EXTM3U\n#EXTINF:-1,Test Radio\n" << wide_to_utf8(url) << "\n";
    if (GetParam().before) GetParam().before(*this);
  }
  void TearDown() override {
    RadioDialogTest::TearDown();
    station.reset();
    g_playlist.clear();
    g_current_index = -1;
    g_remember_state = false;
  }

  // The titles of song_history, newest first.
  static Lines titles() {
    Lines out;
    for (const SongHistoryEntry& entry : db_song_history_load()) out.push_back(entry.title);
    return out;
  }
  bool plays_station() const {
    return win32_test::pump_until(
        [&] {
          return g_playlist == Lines{url} && g_output_stream != 0 &&
                 BASS_ChannelIsActive(g_output_stream) == BASS_ACTIVE_PLAYING;
        },
        30000);
  }
  // Waits until song_history holds exactly `expected`; true when it did in time.
  static bool history_becomes(const Lines& expected) {
    return win32_test::pump_until([&] { return titles() == expected; }, 15000);
  }
  // The rows the dialog's list shows (title, tab, local time), from Ctrl+Shift+H.
  Lines dialog_rows() {
    Lines rows;
    const HWND seen = in_next_dialog(
        [&](HWND dialog) { rows = win32_test::list_items(GetDlgItem(dialog, IDC_SONG_HISTORY_LIST)); },
        [&] {
          win32_test::press_key('H', win32_test::CTRL | win32_test::SHIFT, main);
          win32_test::pump(0, main, accelerators);
        });
    EXPECT_TRUE(seen) << "the dialog did not open";
    return rows;
  }

  std::optional<play_test::LiveServer> station;
  std::wstring url;
  std::filesystem::path play_list;
};

void hand_over_file(HWND window, const std::wstring& path) {
  std::u16string units = win32::to_utf16(path);
  COPYDATASTRUCT record{1, static_cast<DWORD>((units.size() + 1) * 2), units.data()};
  SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
}

const OpenCase kOpens[] = {
    {"APlayListOnTheCommandLine", [](StreamHistoryTest& t) { load_command_line_files({t.play_list.wstring()}); },
     nullptr},
    {"APlayListHandedOverByASecondStart", nullptr, [](StreamHistoryTest& t) { hand_over_file(t.main, t.play_list.wstring()); }},
    {"OpenUrl", nullptr,
     [](StreamHistoryTest& t) {
       win32_test::on_next_dialog([&](HWND dialog) {
         SetDlgItemTextW(dialog, IDC_OPEN_URL_EDIT, t.url.c_str());
         win32_test::press_key(VK_RETURN);
       });
       SendMessageW(t.main, WM_COMMAND, IDM_OPEN_URL, 0);
     }},
    {"AFavorite", nullptr,
     [](StreamHistoryTest& t) {
       ASSERT_GT(db_radio_favorite_insert(L"Test Radio", t.url), 0);
       t.in_radio_dialog([&](HWND) {
         t.press(VK_RETURN);
         EXPECT_TRUE(t.plays_station());
       });
     }},
    {"TheStateRestoredAtTheStart",
     [](StreamHistoryTest& t) {
       g_remember_state = true;
       ini_write_text(L"State", L"LastFile", t.url, g_ini_path);
     },
     [](StreamHistoryTest&) { load_playback_state(); }},
};

TEST_P(StreamHistoryTest, TheTitleOnTheAirIsKeptOnceAndEachNewOneAfterIt) {
  if (GetParam().after) GetParam().after(*this);
  ASSERT_TRUE(plays_station()) << (win32_test::message_boxes().empty() ? std::wstring()
                                                                        : win32_test::message_boxes()[0].text);
  // The station repeats its title in every block: it is there once, however many came.
  EXPECT_TRUE(history_becomes(Lines{kFirst})) << testing::PrintToString(titles());
  station->next_title();
  EXPECT_TRUE(history_becomes(Lines{kNext, kFirst})) << testing::PrintToString(titles());

  const std::vector<SongHistoryEntry> stored = db_song_history_load();
  Lines expected;
  for (const SongHistoryEntry& entry : stored) expected.push_back(song_history_test::row_of(entry));
  EXPECT_EQ(dialog_rows(), expected);

  // The rows are in the file the window's close leaves behind.
  DestroyWindow(main);
  win32_test::pump();
  ASSERT_TRUE(db_open());
  EXPECT_EQ(titles(), (Lines{kNext, kFirst}));
  db_close();
}

INSTANTIATE_TEST_SUITE_P(Opens, StreamHistoryTest, testing::ValuesIn(kOpens),
                         [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

}  // namespace
