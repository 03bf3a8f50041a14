// The Search page of the Internet Radio dialog against local directories and stations:
// a search fills the results, a result plays through the real audio path, a station
// with several streams offers them in a menu, and results are copied and kept.
#include "radio_dialog_fixture.h"

#include "platform/audiolib/bass.h"
#include "../playback/live_server.h"
#include "../support/media_files.h"

namespace {

using radio_dialog_test::Lines;
using radio_dialog_test::RadioDialogTest;
using radio_dialog_test::Said;
using radio_test::narrow;
using radio_test::AnswerServer;

class RadioSearchTest : public RadioDialogTest {
 protected:
  // A second of tone as MP3, for a station to send over and over.
  std::string station_audio() {
    const std::filesystem::path mp3 = root / "station.mp3";
    const std::string make = "ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=440:duration=1' -ac 2 "
                             "-c:a libmp3lame -b:a 128k '" + mp3.string() + "'";
    EXPECT_EQ(std::system(make.c_str()), 0);
    return test_files::read_text(mp3);
  }

  // To the Search page with the keys, then the query typed into its line and Enter.
  void search(HWND d, int source_downs, const std::wstring& query) {
    SetFocus(item(d, IDC_RADIO_TABS));
    press(VK_RIGHT);
    press(VK_TAB);
    EXPECT_EQ(GetFocus(), item(d, IDC_RADIO_SOURCE));
    for (int i = 0; i < source_downs; ++i) press(VK_DOWN);
    press(VK_TAB);
    EXPECT_EQ(GetFocus(), item(d, IDC_RADIO_QUERY));
    win32_test::type_text(query);
    press(VK_RETURN);
  }

  // Waits until the player holds `url` alone and plays it.
  bool plays(const std::wstring& url) {
    return win32_test::pump_until(
        [&] {
          return g_playlist == std::vector<std::wstring>{url} && g_current_index == 0 && g_output_stream != 0 &&
                 BASS_ChannelIsActive(g_output_stream) == BASS_ACTIVE_PLAYING;
        },
        30000);
  }
};

TEST_F(RadioSearchTest, AFoundStationPlaysFromTheResultsAndCanBeKept) {
  play_test::LiveServer live(station_audio());
  const std::wstring url = live.url("/live");
  radio_browser.answer("/json/stations/search",
                       radio_test::browser_answer({{"Live One", "http://unused.example/", narrow(url), "Here", "MP3", 128},
                                                   {"Other", "http://127.0.0.1:9/other", "", "", "", 0}}));
  g_playlist = {L"/music/a.mp3", L"/music/b.mp3"};
  g_current_index = 1;
  in_radio_dialog([&](HWND d) {
    search(d, 0, L"live");
    EXPECT_EQ(lines(d, IDC_RADIO_RESULTS), (Lines{L"Live One (Here) [128k]", L"Other"}));
    EXPECT_EQ(selected(d, IDC_RADIO_RESULTS), 0);
    EXPECT_EQ(GetFocus(), item(d, IDC_RADIO_RESULTS));
    EXPECT_EQ(said(), Said{"Searching, Found 2 stations"});
    // The dialog's own country list may be asked for after the search: only the search counts.
    std::vector<std::string> searches;
    for (const std::string& target : radio_browser.targets())
      if (target.rfind("/json/stations/search", 0) == 0) searches.push_back(target);
    EXPECT_EQ(searches, std::vector<std::string>{"/json/stations/search?limit=100&hidebroken=true&name=live"});

    // Enter plays it in place of the play list; the dialog stays.
    press(VK_RETURN);
    EXPECT_TRUE(plays(url)) << g_playlist.size() << " " << g_current_index;
    EXPECT_TRUE(IsWindowVisible(d));

    // Ctrl+D keeps it, under the directory's name.
    press('D', win32_test::CTRL);
    EXPECT_EQ(said(), Said{"Added to favorites"});
    EXPECT_EQ(lines(d, IDC_RADIO_FAVORITES), Lines{L"Live One"});
    // A double click plays as Enter does.
    select(d, IDC_RADIO_RESULTS, 1);
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_RADIO_RESULTS, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(item(d, IDC_RADIO_RESULTS)));
    win32_test::pump();
    EXPECT_EQ(g_playlist, std::vector<std::wstring>{L"http://127.0.0.1:9/other"});
    said();

    // Escape from the results closes the dialog.
    select(d, IDC_RADIO_RESULTS, 0);
    press(VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(d));
  });
  EXPECT_EQ(stored(), std::vector<std::string>{"Live One = " + narrow(url)});
}

TEST_F(RadioSearchTest, AFavoritePlaysWithEnterAndWithADoubleClick) {
  play_test::LiveServer live(station_audio());
  const std::wstring first = live.url("/live?first"), second = live.url("/live?second");
  db_radio_favorite_insert(L"First", first);
  db_radio_favorite_insert(L"Second", second);
  g_playlist = {L"/music/a.mp3", L"/music/b.mp3", L"/music/c.mp3"};
  g_current_index = 2;
  in_radio_dialog([&](HWND d) {
    press(VK_RETURN);
    EXPECT_TRUE(plays(first));
    select(d, IDC_RADIO_FAVORITES, 1);
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_RADIO_FAVORITES, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(item(d, IDC_RADIO_FAVORITES)));
    EXPECT_TRUE(plays(second));
    EXPECT_TRUE(IsWindowVisible(d));
  });
}

TEST_F(RadioSearchTest, AStationWithSeveralStreamsOffersThemInAMenu) {
  play_test::LiveServer live(station_audio());
  AnswerServer playlists;
  const std::wstring one = live.url("/live?one"), two = live.url("/live?two"), three = live.url("/live?three");
  playlists.answer("/tune.pls",
                   "[playlist]\nNumberOfEntries=3\nFile1=" + narrow(one) + "\nTitle1=High\nFile2=" + narrow(two) +
                       "\nTitle2=Medium\nFile3=" + narrow(three) + "\nTitle3=Low\n",
                   200, "audio/x-scpls");
  tunein.answer("/Search.ashx",
                radio_test::tunein_answer({radio_test::tunein_audio({"Tuned", narrow(playlists.url("/tune.pls")) + "?id=1",
                                                                     "128", "Somewhere"})}),
                200, "text/xml");
  iheart.answer("/api/v2/content/liveStations",
                radio_test::iheart_live_answer({{"77", "Heart", "", "", "Miami", "FL"}}));
  iheart.answer("/api/v2/content/liveStations/77",
                radio_test::iheart_record("77", "\"shoutcast_stream\":\"http://heart.example/one\""));
  in_radio_dialog([&](HWND d) {
    search(d, 1, L"tuned");
    EXPECT_EQ(lines(d, IDC_RADIO_RESULTS), Lines{L"Tuned (Somewhere) [128k]"});
    said();

    // Dismissed: nothing plays and nothing is said.
    win32_test::answer_next_popup_menu(0);
    press(VK_RETURN);
    EXPECT_EQ(win32_test::last_popup_menu_texts(), (Lines{L"High", L"Medium", L"Low"}));
    EXPECT_EQ(g_playlist, std::vector<std::wstring>{});
    EXPECT_EQ(said(), Said{});
    // Ctrl+C after a dismissed menu has nothing to copy.
    win32_test::answer_next_popup_menu(0);
    press('C', win32_test::CTRL);
    EXPECT_EQ(said(), Said{"Could not get stream URL"});

    // The second item plays the second stream.
    win32_test::answer_next_popup_menu(2);
    press(VK_RETURN);
    EXPECT_TRUE(plays(two));

    // An iHeart station with one stream is copied without a menu.
    SetFocus(item(d, IDC_RADIO_SOURCE));
    press(VK_DOWN);
    SetFocus(item(d, IDC_RADIO_QUERY));
    SendMessageW(item(d, IDC_RADIO_QUERY), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"heart"));
    press(VK_RETURN);
    EXPECT_EQ(lines(d, IDC_RADIO_RESULTS), Lines{L"Heart (Miami, FL)"});
    said();
    press('C', win32_test::CTRL);
    EXPECT_EQ(clipboard_text(), L"http://heart.example/one");
    EXPECT_EQ(said(), Said{"URL copied"});
    EXPECT_EQ(win32_test::last_popup_menu_texts(), (Lines{L"High", L"Medium", L"Low"}));  // no menu since
  });
}

TEST_F(RadioSearchTest, AStationWithoutAStreamSaysSo) {
  tunein.answer("/Search.ashx",
                radio_test::tunein_answer({radio_test::tunein_audio(
                    {"Silent", narrow(tunein.url("/Tune.ashx")) + "?id=404", "64", ""})}),
                200, "text/xml");
  in_radio_dialog([&](HWND d) {
    search(d, 1, L"silent");
    said();
    const struct {
      int key, modifiers;
      Said said;
    } keys[] = {
        {VK_RETURN, win32_test::NONE, {"Could not get stream URL"}},
        {'C', win32_test::CTRL, {"Could not get stream URL"}},
        {'D', win32_test::CTRL, {"Could not get stream URL"}},
    };
    for (const auto& k : keys) {
      press(k.key, k.modifiers);
      EXPECT_EQ(said(), k.said) << k.key;
    }
    // With nothing found, there is no station to keep.
    SetFocus(item(d, IDC_RADIO_QUERY));
    SendMessageW(item(d, IDC_RADIO_QUERY), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"nothing"));
    tunein.answer("/Search.ashx", radio_test::tunein_answer({}), 200, "text/xml");
    press(VK_RETURN);
    EXPECT_EQ(said(), Said{"Searching, No stations found"});
    click(d, IDC_RADIO_ADD_RESULT);
    EXPECT_EQ(said(), Said{"Select a station first"});
  });
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(g_playlist.empty());
}

// A search the directory does not answer (an error status, nothing listening) says so,
// in the interface's language, and is told apart from an answer without stations.
TEST_F(RadioSearchTest, ASearchTellsADirectoryThatDoesNotAnswerFromOneWithoutStations) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(test_http::closed_port());
  const struct {
    const char* language;
    int source;
    int status;  // of the answer; 0: nothing listens at the directory's address
    std::string said;
  } cases[] = {
      {"en", 0, 200, "No stations found"},
      {"en", 0, 503, "Could not reach the station directory"},
      {"en", 1, 0, "Could not reach the station directory"},
      {"fr", 0, 200, "Aucune station trouv\u00e9e"},
      {"fr", 0, 500, "Impossible de joindre l'annuaire des stations"},
      {"fr", 1, 0, "Impossible de joindre l'annuaire des stations"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.source) + " " + std::to_string(c.status));
    set_language(c.language);
    radio_browser.answer("/json/stations/search", "[]", c.status ? c.status : 200);
    std::ofstream(std::filesystem::path(g_ini_path))
        << "[Services]\nRadioBrowser=" << radio_browser.base() << "\nTuneIn=" << (c.status ? tunein.base() : refused)
        << "\niHeart=" << iheart.base() << "\n";
    load_service_settings();
    in_radio_dialog([&](HWND d) {
      search(d, c.source, L"jazz");
      const Said told = said();
      ASSERT_FALSE(told.empty());
      const std::string last = told.back();
      EXPECT_EQ(last.substr(last.rfind(", ") == std::string::npos ? 0 : last.rfind(", ") + 2), c.said) << last;
      EXPECT_TRUE(lines(d, IDC_RADIO_RESULTS).empty());
      EXPECT_EQ(GetFocus(), item(d, IDC_RADIO_QUERY));
    });
  }
}

}  // namespace
