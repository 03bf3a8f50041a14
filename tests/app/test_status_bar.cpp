// The status bar and the window title as they follow what plays: nothing loaded, a
// paused file, a live station and its songs, the title setting, the French interface,
// and refreshes that leave a screen reader alone.
#include "main_window_fixture.h"

#include "app/status_bar.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "playback/play_entry.h"
#include "playback/transport.h"

#include "../playback/live_server.h"
#include "../support/media_files.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using main_window_test::MainWindowTest;

class StatusBarTest : public MainWindowTest {
 protected:
  void TearDown() override {
    set_language("en");
    g_show_title_in_window = true;
    MainWindowTest::TearDown();
  }

  // Made with ffmpeg: a stereo tone at a constant bitrate, with the tags given.
  std::wstring mp3(const std::string& name, int seconds, const std::string& tags = "") {
    const std::filesystem::path path = root / name;
    const std::string make = "ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=440:duration=" +
                             std::to_string(seconds) + "' -ac 2 -c:a libmp3lame -b:a 192k " + tags + " '" +
                             path.string() + "'";
    EXPECT_EQ(std::system(make.c_str()), 0);
    return path.wstring();
  }
  std::wstring wav(const std::string& name) {
    const std::filesystem::path path = root / name;
    std::ofstream(path, std::ios::binary) << test_files::tone_wav(5);
    return path.wstring();
  }

  void play(const std::wstring& entry) {
    g_playlist = {entry};
    play_index(0, true);
    ASSERT_NE(g_output_stream, 0u);
  }

  std::wstring part(int index) { return win32_test::status_bar_text(g_status_bar, index); }
  std::wstring title() { return win32_test::window_title(main); }

  // The timer refreshes the bar four times a second; waits for it to show `expected`.
  bool shows(int index, const std::wstring& expected) {
    return win32_test::pump_until([&] { return part(index) == expected; }, 20000);
  }
};

TEST_F(StatusBarTest, NothingLoadedShowsEmptyTimeTheVolumeAndNoState) {
  ASSERT_NE(g_status_bar, nullptr);
  EXPECT_EQ(part(0), L"--:-- / --:--");
  EXPECT_EQ(part(1), L"Vol: 100%");
  EXPECT_EQ(part(2), L"");
  EXPECT_EQ(title(), L"Sorvelin");
  // A screen reader finds the three parts on demand.
  const std::vector<std::wstring> texts = win32_test::accessible_names_within(g_status_bar);
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"--:-- / --:--"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"Vol: 100%"), texts.end());
}

// The volume in whole percent, rounded to the nearest (amplified volumes too).
TEST_F(StatusBarTest, TheVolumeIsRoundedToTheNearestPercent) {
  const struct {
    float volume;
    const wchar_t* shown;
  } cases[] = {
      {0.57f, L"Vol: 57%"},  {0.996f, L"Vol: 100%"}, {0.994f, L"Vol: 99%"}, {0.006f, L"Vol: 1%"},
      {0.004f, L"Vol: 0%"},  {0.0f, L"Vol: 0%"},     {2.347f, L"Vol: 235%"}, {1.0f, L"Vol: 100%"},
  };
  for (const auto& c : cases) {
    g_volume.store(c.volume);
    update_status_bar();
    EXPECT_EQ(part(1), c.shown) << c.volume;
  }
}

TEST_F(StatusBarTest, APausedFileShowsItsTimeStateAndBitrateAndTheTitleItsTags) {
  play(mp3("song.mp3", 205, "-metadata title=Song -metadata artist=Band"));
  EXPECT_EQ(title(), L"Sorvelin - Band - Song");
  seek_absolute(62);
  pause_playback();
  EXPECT_TRUE(shows(0, L"1:02 / 3:25")) << part(0);
  EXPECT_EQ(part(2), L"Paused | 192 kbps");

  // The volume command refreshes the bar at once, without waiting for the timer.
  set_volume(0.5f);
  EXPECT_EQ(part(1), L"Vol: 50%");

  // Stopped: the time goes back to the start, the title still names the entry.
  stop_playback();
  EXPECT_TRUE(shows(2, L"Stopped | 192 kbps")) << part(2);
  EXPECT_EQ(part(0), L"0:00 / 3:25");
  EXPECT_EQ(title(), L"Sorvelin - Band - Song");
}

TEST_F(StatusBarTest, ALiveStationShowsItsBitrateNoTimeAndItsSongInTheTitle) {
  const std::string audio = test_files::read_text(mp3("live.mp3", 2));
  play_test::LiveServer server(audio, {"Band - Song", "Other - Tune"}, {{"icy-br", "192"}});
  play(server.url("/live"));
  EXPECT_TRUE(shows(2, L"Playing | 192 kbps")) << part(2);
  EXPECT_EQ(part(0), L"--:-- / --:--");
  EXPECT_TRUE(win32_test::pump_until([&] { return title() == L"Sorvelin - Band - Song"; }, 20000)) << title();
  server.next_title();
  EXPECT_TRUE(win32_test::pump_until([&] { return title() == L"Sorvelin - Other - Tune"; }, 30000)) << title();
}

TEST_F(StatusBarTest, TheTitleFollowsTheSettingAndTheInterfaceLanguage) {
  const std::wstring plain = wav("plain.wav");
  // Untagged under French: the file's name, not the French "no title" text.
  set_language("fr");
  play(plain);
  EXPECT_EQ(title(), L"Sorvelin - plain.wav");
  pause_playback();
  // The bit rate as the speech says it.
  EXPECT_TRUE(shows(2, L"En pause | 1411 kbit/s")) << part(2);
  EXPECT_EQ(part(1), L"Vol: 100%");

  set_language("en");
  g_show_title_in_window = false;
  play(mp3("tagged.mp3", 3, "-metadata title=Song"));
  EXPECT_EQ(title(), L"Sorvelin");
}

TEST_F(StatusBarTest, RefreshesThatChangeNothingTellTheScreenReaderNothing) {
  play(wav("quiet.wav"));
  pause_playback();
  ASSERT_TRUE(shows(2, L"Paused | 1411 kbps")) << part(2);
  HWND focus = GetFocus();
  win32_test::record_accessibility_events(true);
  win32_test::take_accessibility_events_about(g_status_bar);
  // About eight refreshes of the timer, every one with the same texts.
  const DWORD until = GetTickCount() + 2000;
  win32_test::pump_until([&] { return GetTickCount() >= until; }, 5000);
  EXPECT_EQ(win32_test::take_accessibility_events_about(g_status_bar), 0);
  EXPECT_EQ(GetFocus(), focus);
  // The timer was refreshing all along: a change made behind its back shows, and is told.
  g_volume.store(0.25f);
  EXPECT_TRUE(shows(1, L"Vol: 25%")) << part(1);
  EXPECT_GT(win32_test::take_accessibility_events_about(g_status_bar), 0);
  win32_test::record_accessibility_events(false);
}

}  // namespace
