// The YouTube dialog through the real main window: opening it (once, and only with
// yt-dlp), its names for a screen reader, searches through yt-dlp and the Data API with
// Load More, pasted playlist and video links, playing a result on the audio engine or
// through the video engine, refused ids, and the keys of the modeless dialog.
#include "youtube_dialog_fixture.h"

#include "../playback/live_server.h"
#include "../support/media_files.h"
#include "playback/play_entry.h"

#include "audio/effect_params.h"
#include "audio/effects_chain.h"
#include "audio/tempo_processor.h"
#include "ids/command_ids.h"
#include "platform/audiolib/bass.h"
#include "platform/audiolib/bass_fx.h"

#include <algorithm>

namespace {

using youtube_dialog_test::Call;
using youtube_dialog_test::Lines;
using youtube_test::api_item;
using youtube_test::api_page;
using youtube_test::ytdlp_line;

// Adds two helpers over said_lines(): has looks for an exact spoken line, all_of prints every line
// in a failure message.
class YouTubeDialog : public youtube_dialog_test::YouTubeDialogTest {
 protected:
  static bool has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // Wraps each line in brackets, so {"Searching", "3 results"} gives "[Searching][3 results]".
  static std::string all_of(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += "[" + t + "]";
    return out;
  }
};

TEST_F(YouTubeDialog, WithoutYtdlpTheCommandWarnsAndOpensNothing) {
  // With no yt-dlp path the command shows a single message box owned by the main window and
  // returns no dialog.
  g_ytdlp_path.clear();
  win32_test::clear_message_boxes();
  EXPECT_EQ(open_dialog(), nullptr);
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  const auto& box = win32_test::message_boxes()[0];
  EXPECT_EQ(box.text, L"yt-dlp is not configured. Please set the yt-dlp path in Options > YouTube tab.");
  EXPECT_EQ(box.caption, L"YouTube");
  EXPECT_EQ(box.owner, main);
}

TEST_F(YouTubeDialog, ItOpensOnceWithNamedControlsAndEscapeClosesIt) {
  HWND d = open_dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(IsWindowVisible(d));
  EXPECT_EQ(win32_test::window_title(d), L"YouTube");
  EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_YOUTUBE_QUERY));
  EXPECT_TRUE(lines(d).empty());
  EXPECT_FALSE(load_more_enabled(d));
  // A name is checked through accessible_name and a label through accessible_label; a null skips
  // that check for the control.
  const struct {
    int id;
    const wchar_t *name, *label;
  } names[] = {
      {IDC_YOUTUBE_QUERY, nullptr, L"Search or paste URL:"},
      {IDC_YOUTUBE_RESULTS, L"Results:", nullptr},
      {IDC_YOUTUBE_LOAD_MORE, L"Load More", nullptr},
      {IDCANCEL, L"Close", nullptr},
  };
  for (const auto& n : names) {
    if (n.name) {
      EXPECT_EQ(win32_test::accessible_name(GetDlgItem(d, n.id)), n.name) << n.id;
    }
    if (n.label) {
      EXPECT_EQ(win32_test::accessible_label(GetDlgItem(d, n.id)), n.label) << n.id;
    }
  }
  // Tab walks the controls in order and comes round again.
  for (int id : {IDC_YOUTUBE_RESULTS, IDCANCEL, IDC_YOUTUBE_QUERY}) {
    key(VK_TAB);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
  }
  // The command again brings the same dialog forward.
  EXPECT_EQ(open_dialog(), d);
  EXPECT_EQ(GetForegroundWindow(), d);
  SetFocus(GetDlgItem(d, IDC_YOUTUBE_QUERY));
  // Escape in the query field destroys the dialog rather than hiding it, and
  // youtube_dialog_window() is cleared.
  key(VK_ESCAPE);
  EXPECT_EQ(youtube_dialog_window(), nullptr);
  EXPECT_FALSE(IsWindow(d));
  // Reopened, it starts empty.
  HWND again = open_dialog();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(lines(again).empty());
  // WM_CLOSE takes the same way out; run_loop lets the close be handled before the check.
  SendMessageW(again, WM_CLOSE, 0, 0);
  run_loop();
  EXPECT_EQ(youtube_dialog_window(), nullptr);
}

TEST_F(YouTubeDialog, AYtdlpSearchListsTitleChannelAndLength) {
  // A warning line that is not JSON, two results built by ytdlp_line and a raw line with only an
  // id and a title; the first gets ytdlp_line's length 3:45, the second its own, the third neither
  // channel nor length.
  fake->print("WARNING: [youtube] Falling back\n" + ytdlp_line("y1", "Yt One", "Chan") +
              ytdlp_line("y2", "Yt Two", "Other", "\"duration_string\": \"1:02:03\"") +
              "{\"id\": \"y3\", \"title\": \"No Channel\"}\n");
  HWND d = open_dialog();
  ASSERT_NE(d, nullptr);
  enter_query(d, L"\"rock & roll\"");
  // The quotes and the ampersand are left out of what yt-dlp gets, leaving two spaces, and
  // ytsearch25 asks for 25 results; g_youtube_query keeps the text as typed.
  EXPECT_EQ(fake->calls(), std::vector<Call>{Call({"--flat-playlist", "--dump-json", "ytsearch25:rock  roll"})});
  EXPECT_EQ(lines(d), (Lines{L"Yt One - Chan [3:45]", L"Yt Two - Other [1:02:03]", L"No Channel"}));
  EXPECT_EQ(g_youtube_query, L"\"rock & roll\"");
  EXPECT_FALSE(load_more_enabled(d)) << "yt-dlp has no further pages";
  const std::vector<std::string> texts = said_lines();
  EXPECT_TRUE(has(texts, "Searching") && has(texts, "3 results")) << all_of(texts);
  // The list a screen reader gets holds the same lines.
  const std::vector<std::wstring> exposed = win32_test::accessible_names_within(GetDlgItem(d, IDC_YOUTUBE_RESULTS));
  EXPECT_NE(std::find(exposed.begin(), exposed.end(), L"Yt Two - Other [1:02:03]"), exposed.end());

  // Nothing found.
  fake->print("ERROR: no network\n");
  enter_query(d, L"nothing");
  EXPECT_TRUE(lines(d).empty());
  EXPECT_TRUE(has(said_lines(), "No results or search failed"));
  // An empty line does nothing.
  fake->forget_calls();
  enter_query(d, L"");
  EXPECT_TRUE(fake->calls().empty());
  EXPECT_TRUE(said_lines().empty());
}

TEST_F(YouTubeDialog, TheApiSearchPagesWithLoadMore) {
  // With an API key set the search goes to the Data API and yt-dlp is never run, as the empty
  // calls show.
  g_youtube_api_key = L"K";
  // Pages are keyed by token: the first, asked with none, names PAGE2 as the next; PAGE2's empty
  // token marks the last page.
  api.page("", api_page({api_item("a1", "One", "Chan A"), api_item("a2", "Two", "Chan B")}, "PAGE2"));
  api.page("PAGE2", api_page({api_item("a3", "Three", "Chan C")}, ""));
  HWND d = open_dialog();
  ASSERT_NE(d, nullptr);
  enter_query(d, L"rock & roll");
  // The query is percent-encoded, a space as %20 and the ampersand as %26.
  EXPECT_EQ(api.targets(),
            std::vector<std::string>{"/youtube/v3/search?part=snippet&type=video&maxResults=25&q=rock%20%26%20roll&key=K"});
  EXPECT_EQ(lines(d), (Lines{L"One - Chan A", L"Two - Chan B"}));
  EXPECT_TRUE(load_more_enabled(d));
  EXPECT_TRUE(fake->calls().empty());
  said();

  // Tab to Load More and press it from the keyboard.
  key(VK_TAB);
  key(VK_TAB);
  ASSERT_EQ(GetDlgCtrlID(GetFocus()), IDC_YOUTUBE_LOAD_MORE);
  api.forget();
  // Space presses Load More, whose request adds pageToken=PAGE2 to the same query.
  key(VK_SPACE);
  EXPECT_EQ(api.targets(), std::vector<std::string>{"/youtube/v3/search?part=snippet&type=video&maxResults=25&"
                                                    "q=rock%20%26%20roll&key=K&pageToken=PAGE2"});
  EXPECT_EQ(lines(d), (Lines{L"One - Chan A", L"Two - Chan B", L"Three - Chan C"}));
  EXPECT_FALSE(load_more_enabled(d)) << "the last page has no token";
  EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_YOUTUBE_RESULTS)) << "the focus stayed on a disabled button";
  // With the two old lines at 0 and 1, the selection lands on 2, the first new line, and the focus
  // has left the now disabled button for the list.
  EXPECT_EQ(SendDlgItemMessageW(d, IDC_YOUTUBE_RESULTS, LB_GETCURSEL, 0, 0), 2) << "not on the first new line";
  const std::vector<std::string> texts = said_lines();
  EXPECT_TRUE(has(texts, "Loading more") && has(texts, "1 more loaded")) << all_of(texts);
  EXPECT_TRUE(fake->calls().empty());
}

TEST_F(YouTubeDialog, AFailedLaterPageSaysNoneCameAndEndsTheList) {
  g_youtube_api_key = L"K";
  api.page("", api_page({api_item("a1", "One", "Chan A")}, "GONE"));  // a token the API no longer knows
  // A yt-dlp result is printed so that a fallback on the failed page would show as a call.
  fake->print(ytdlp_line("y1", "Never", "Chan"));
  HWND d = open_dialog();
  ASSERT_NE(d, nullptr);
  enter_query(d, L"query");
  ASSERT_TRUE(load_more_enabled(d));
  said();
  // BM_CLICK presses the button without moving the focus; the request with GONE finds no page.
  SendMessageW(GetDlgItem(d, IDC_YOUTUBE_LOAD_MORE), BM_CLICK, 0, 0);
  run_loop();
  EXPECT_EQ(lines(d), Lines{L"One - Chan A"});
  EXPECT_FALSE(load_more_enabled(d));
  // The list keeps its first page, Load More turns off and "0 more loaded" is said.
  EXPECT_TRUE(has(said_lines(), "0 more loaded"));
  EXPECT_TRUE(fake->calls().empty()) << "a later page fell back to yt-dlp";
}

TEST_F(YouTubeDialog, PastedPlaylistAndChannelLinks) {
  // The services are pointed at local addresses, so a playlist link is rewritten onto the second
  // base.
  point_services_at(api.wbase(), L"http://127.0.0.1:8123");
  fake->print(ytdlp_line("p1", "Entry One", "Chan") + ytdlp_line("p2", "Entry Two", "Chan"));
  HWND d = open_dialog();
  ASSERT_NE(d, nullptr);
  enter_query(d, L"https://www.youtube.com/watch?v=abc&list=PL_x-1&index=2");
  // Only the list id is kept from the watch link; the video id and the index are dropped.
  EXPECT_EQ(fake->calls(), std::vector<Call>{Call({"--flat-playlist", "--dump-json",
                                                   "http://127.0.0.1:8123/playlist?list=PL_x-1"})});
  EXPECT_EQ(lines(d), (Lines{L"Entry One - Chan [3:45]", L"Entry Two - Chan [3:45]"}));
  EXPECT_FALSE(load_more_enabled(d));
  EXPECT_TRUE(has(said_lines(), "Playlist loaded"));

  // A channel link is searched as typed.
  fake->forget_calls();
  enter_query(d, L"https://www.youtube.com/@someone");
  EXPECT_EQ(fake->calls(),
            std::vector<Call>{Call({"--flat-playlist", "--dump-json", "ytsearch25:https://www.youtube.com/@someone"})});
}

TEST_F(YouTubeDialog, AResultDownloadsAndPlaysOnTheAudioEngineLeavingThePlayList) {
  fake->print(ytdlp_line("vid_1", "A Song", "Chan"));
  // The fake yt-dlp writes its download as a webm file.
  fake->download_as("webm", webm);
  // What the speech log held while yt-dlp ran.
  fake->run_also("cp \"$SORVELIN_SPEECH_LOG\" \"$here/speech_at_run\" 2>/dev/null\n");
  // A one-entry play list with nothing current, a tempo of 25 and echo on: the result must play
  // with that tempo and echo yet leave the list and index as they are.
  g_playlist = {tone};
  g_current_index = -1;
  g_tempo_percent = 25.0f;
  set_effect_group_enabled(GROUP_ECHO, true);
  HWND d = open_dialog();
  ASSERT_NE(d, nullptr);
  enter_query(d, L"a song");
  ASSERT_EQ(lines(d), Lines{L"A Song - Chan [3:45]"});
  fake->forget_calls();
  said();

  // A fresh list starts on its first line: Tab there and Enter plays it.
  HWND list = GetDlgItem(d, IDC_YOUTUBE_RESULTS);
  key(VK_TAB);
  ASSERT_EQ(GetFocus(), list);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
  key(VK_RETURN);
  // The download lands in the temporary folder as yt- plus the id plus the extension, here
  // yt-vid_1.webm.
  const std::string file = (std::filesystem::path(youtube_test::narrow(youtube_temp_folder())) / "yt-vid_1.webm").string();
  ASSERT_EQ(fake->calls().size(), 1u);
  // The last argument given to yt-dlp is the watch address built from the result's id.
  EXPECT_EQ(fake->calls()[0].back(), "https://www.youtube.com/watch?v=vid_1");
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(g_engine_mode, ENGINE_AUDIO);
  ASSERT_NE(g_output_stream, 0u);
  float tempo = 0;
  // Reads the tempo attribute off the playing stream, which must carry the 25 set above.
  BASS_ChannelGetAttribute(g_output_stream, BASS_ATTRIB_TEMPO, &tempo);
  EXPECT_FLOAT_EQ(tempo, 25.0f);
  EXPECT_NE(g_effect_handles.echo_handle, 0u);
  EXPECT_EQ(g_playlist, std::vector<std::wstring>{tone}) << "the play list changed";
  EXPECT_EQ(g_current_index, -1);
  const std::vector<std::string> texts = said_lines();
  EXPECT_TRUE(has(texts, "Downloading audio") && has(texts, "Playing")) << all_of(texts);
  // speech_at_run was copied while yt-dlp ran, so finding Downloading audio in it shows the words
  // were said before the download ended.
  EXPECT_NE(youtube_test::read_all(fake->file("speech_at_run")).find("Downloading audio"), std::string::npos)
      << "the announcement waited for the download";
  // The echo and tempo set above are put back.
  set_effect_group_enabled(GROUP_ECHO, false);
  g_tempo_percent = 0.0f;
}

// The window title (the name of the main window's area too) follows what plays: a
// result played after a station carries the result's title, and an open that fails
// leaves no name of what played before.
TEST_F(YouTubeDialog, TheWindowTitleFollowsAResultAfterAStationAndAFailedOpen) {
  const std::filesystem::path mp3 = root / "live.mp3";
  // ffmpeg makes a two-second sine as MP3; the test stops unless it exits with 0.
  ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i sine=duration=2 -c:a libmp3lame '" + mp3.string() + "'")
                            .c_str()),
            0);
  // The local server gives out the MP3's bytes as a station at /live.
  play_test::LiveServer station(test_files::read_text(mp3));
  g_playlist = {station.url("/live")};
  play_index(0, true);
  ASSERT_NE(g_output_stream, 0u);
  // The station's title is kept only to show it is more than the bare program name.
  const std::wstring station_title = win32_test::window_title(main);
  EXPECT_NE(station_title, L"Sorvelin");

  fake->print(ytdlp_line("vid_1", "A Song", "Chan"));
  fake->download_as("webm", webm);
  HWND d = open_dialog();
  ASSERT_NE(d, nullptr);
  enter_query(d, L"a song");
  key(VK_TAB);
  key(VK_RETURN);
  ASSERT_EQ(g_engine_mode, ENGINE_AUDIO);
  EXPECT_EQ(win32_test::window_title(main), L"Sorvelin - A Song");
  EXPECT_EQ(win32_test::accessible_name(main), L"Sorvelin - A Song");

  // A file that does not exist: the open fails, no stream is left, and the title and the
  // accessible name go back to the bare program name.
  g_playlist = {(root / "missing.mp3").wstring()};
  play_index(0, true);
  EXPECT_EQ(g_output_stream, 0u);
  EXPECT_EQ(win32_test::window_title(main), L"Sorvelin");
  EXPECT_EQ(win32_test::accessible_name(main), L"Sorvelin");
}

TEST_F(YouTubeDialog, APastedVideoLinkPlaysAtOnceAndKeepsTheList) {
  fake->print(ytdlp_line("y1", "Listed", "Chan"));
  HWND d = open_dialog();
  ASSERT_NE(d, nullptr);
  enter_query(d, L"listed");
  // Empty output for the next run and an m4a download, so the pasted link plays without listing
  // anything.
  fake->print("");
  fake->download_as("m4a", webm);
  fake->forget_calls();
  // A short link with a time becomes the watch address with the id kept and t dropped.
  enter_query(d, L"https://youtu.be/Short_id-1?t=3");
  ASSERT_EQ(fake->calls().size(), 1u);
  EXPECT_EQ(fake->calls()[0].back(), "https://www.youtube.com/watch?v=Short_id-1");
  EXPECT_EQ(g_engine_mode, ENGINE_AUDIO);
  // The listed result and its line stay, one for one.
  EXPECT_EQ(lines(d), Lines{L"Listed - Chan [3:45]"});
  ASSERT_EQ(g_youtube_results.size(), 1u) << "a line without its result";
  EXPECT_EQ(g_youtube_results[0].id, L"y1");
}

TEST_F(YouTubeDialog, ADownloadThatGivesNothingFallsBackToTheVideoEngine) {
  // The web host serves the watch page as a video, as the player's own hook would find it.
  const std::string body = test_files::read_text(win32::wstring_to_utf8(clip));
  test_http::Server web;
  web.http().Get("/watch", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "video/x-matroska");
  });
  web.start();
  point_services_at(api.wbase(), web.wbase());
  ASSERT_TRUE(video_engine_available());
  win32_test::clear_message_boxes();
  HWND d = open_dialog();
  ASSERT_NE(d, nullptr);
  enter_query(d, L"https://www.youtube.com/watch?v=novid");
  EXPECT_EQ(fake->calls().size(), 1u);
  EXPECT_EQ(g_engine_mode, ENGINE_VIDEO);
  // The player gets the watch address on the local web host, where the services were pointed.
  EXPECT_TRUE(wait([&] { return player_property("path") == web.base() + "/watch?v=novid"; }))
      << player_property("path");
  EXPECT_TRUE(has(said_lines(), "Playing via video engine"));
  // Any message box fails the test with its text.
  for (const auto& box : win32_test::message_boxes()) ADD_FAILURE() << youtube_test::narrow(box.text);

  // Without the video engine nothing plays.
  command(IDM_STOP);
  // The state is 0 only for this query and 1 again after it, so the fallback is refused and only
  // the failure is said.
  g_libmpv_state = 0;
  enter_query(d, L"https://www.youtube.com/watch?v=novid");
  g_libmpv_state = 1;
  const std::vector<std::string> texts = said_lines();
  EXPECT_TRUE(has(texts, "Failed to play this video")) << all_of(texts);
  EXPECT_FALSE(has(texts, "Playing via video engine"));
  web.stop();
}

TEST_F(YouTubeDialog, AnIdThatCouldLeaveTheTemporaryFolderIsRefused) {
  fake->download_as("m4a", webm);
  HWND d = open_dialog();
  ASSERT_NE(d, nullptr);
  // Ids with dots and slashes, plain or percent-encoded, and one starting with a dash; each is
  // refused before yt-dlp runs.
  for (const wchar_t* link : {L"https://www.youtube.com/watch?v=../../x", L"https://youtu.be/..%2F..%2Fx",
                              L"https://www.youtube.com/watch?v=-o/tmp/x"}) {
    enter_query(d, link);
    const std::vector<std::string> texts = said_lines();
    EXPECT_TRUE(has(texts, "Failed to play this video")) << youtube_test::narrow(link) << all_of(texts);
  }
  // No run, no playback, and no file written outside the temporary folder.
  EXPECT_TRUE(fake->calls().empty());
  EXPECT_EQ(g_engine_mode, ENGINE_NONE);
  EXPECT_FALSE(std::filesystem::exists(root / "x.m4a"));
}

TEST_F(YouTubeDialog, VideoModePlaysTheWatchPageAndNeverDownloads) {
  const std::string body = test_files::read_text(win32::wstring_to_utf8(clip));
  test_http::Server web;
  // Only v=vm1 is served as video; any other id gets a 404 HTML page.
  web.http().Get("/watch", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("v") == "vm1") {
      res.set_content(body, "video/x-matroska");
    } else {
      res.status = 404;
      res.set_content("<html><body>Not Found</body></html>", "text/html");
    }
  });
  web.start();
  point_services_at(api.wbase(), web.wbase());
  // In video mode the watch page goes to the player directly, so yt-dlp is never called even with
  // a download prepared.
  set_youtube_video_mode(true);
  fake->download_as("m4a", webm);
  HWND d = open_dialog();
  ASSERT_NE(d, nullptr);
  enter_query(d, L"https://www.youtube.com/watch?v=vm1");
  EXPECT_TRUE(fake->calls().empty());
  EXPECT_EQ(g_engine_mode, ENGINE_VIDEO);
  EXPECT_TRUE(has(said_lines(), "Playing video"));

  // When the page cannot be opened there is no other way.
  command(IDM_STOP);
  g_libmpv_state = 0;
  // vm2 is a 404 and the engine is off; it fails with Failed to load video and still starts no
  // yt-dlp run.
  enter_query(d, L"https://www.youtube.com/watch?v=vm2");
  g_libmpv_state = 1;
  EXPECT_TRUE(fake->calls().empty());
  EXPECT_TRUE(has(said_lines(), "Failed to load video"));
  web.stop();
}

TEST_F(YouTubeDialog, KeysInTheDialogNeverReachTheMainAcceleratorsButTheMainWindowsDo) {
  HWND d = open_dialog();
  ASSERT_NE(d, nullptr);
  // record_commands collects in g_commands every command the main window gets.
  record_commands();
  HWND edit = GetDlgItem(d, IDC_YOUTUBE_QUERY);
  SetFocus(edit);
  // X, Space and Ctrl+Y go to the edit: the first two are typed as "x ", Ctrl+Y adds nothing, and
  // none becomes a main command.
  key('X', win32_test::NONE);  // Play on the main window
  key(VK_SPACE);               // Play/Pause
  key('Y', win32_test::CTRL);  // the YouTube command itself
  EXPECT_TRUE(main_window_test::g_commands.empty()) << main_window_test::g_commands.front();
  EXPECT_EQ(win32_test::control_text(edit), L"x ");
  // Back on the main window, its keys work while the dialog stays open.
  SetForegroundWindow(main);
  SetFocus(main);
  key('X', win32_test::NONE, main);
  EXPECT_EQ(main_window_test::g_commands, std::vector<int>{IDM_PLAY});
  EXPECT_EQ(youtube_dialog_window(), d);
}

TEST_F(YouTubeDialog, TheDialogAndItsWordsAreFrenchWhenTheInterfaceIs) {
  // Both the controls' names and the spoken lines follow the French interface.
  set_language("fr");
  fake->print(ytdlp_line("y1", "Un", "Chan"));
  HWND d = open_dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(win32_test::accessible_label(GetDlgItem(d, IDC_YOUTUBE_QUERY)), L"Rechercher ou coller une URL :");
  EXPECT_EQ(win32_test::accessible_name(GetDlgItem(d, IDC_YOUTUBE_LOAD_MORE)), L"Charger la suite");
  enter_query(d, L"un");
  const std::vector<std::string> texts = said_lines();
  EXPECT_TRUE(has(texts, "Recherche en cours") && has(texts, "1 r\xc3\xa9sultats")) << all_of(texts);
}

TEST_F(YouTubeDialog, TheControlsFollowTheSizeAndStopAtTheMinimum) {
  HWND d = open_dialog();
  ASSERT_NE(d, nullptr);
  // place_of gives four numbers for a control and client_size the width and height they are
  // compared against.
  const auto place = [&](int id) { return place_of(d, id); };
  const auto client = [&] { return client_size(d); };
  for (const auto& [cx, cy] : {std::pair{900, 700}, std::pair{640, 480}}) {
    SetWindowPos(d, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER);
    // Waits until the layout has caught up with the new size, seen when Close's first number is
    // the width less 57.
    EXPECT_TRUE(win32_test::pump_until([&] { return client().first != 0 && place(IDCANCEL)[0] == client().first - 57; }))
        << cx;
    const auto [w, h] = client();
    // Query and results keep 7 on each side, so their third number is w - 14; the results grow
    // with h as h - 90; the buttons stay 14 high at h - 30, Load More at the left and Close 57
    // from the right.
    const struct {
      int id;
      std::vector<long> at;
    } places[] = {
        {IDC_YOUTUBE_QUERY, {7, 22, w - 14, 14}},
        {IDC_YOUTUBE_RESULTS, {7, 54, w - 14, h - 90}},
        {IDC_YOUTUBE_LOAD_MORE, {7, h - 30, 60, 14}},
        {IDCANCEL, {w - 57, h - 30, 50, 14}},
    };
    for (const auto& p : places) EXPECT_EQ(place(p.id), p.at) << p.id << " at " << w << " x " << h;
  }
  // Asked for 100 by 100, the window stays no smaller than 400 by 300 on the outside.
  SetWindowPos(d, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  win32_test::pump();
  RECT outer{};
  GetWindowRect(d, &outer);
  EXPECT_GE(outer.right - outer.left, 400);
  EXPECT_GE(outer.bottom - outer.top, 300);
}

TEST_F(YouTubeDialog, TheMainWindowsEndTakesTheDialogAndTheSearchStateWithIt) {
  fake->print(ytdlp_line("y1", "Listed", "Chan"));
  HWND d = open_dialog();
  ASSERT_NE(d, nullptr);
  enter_query(d, L"listed");
  ASSERT_FALSE(g_youtube_results.empty());
  // Destroying the main window destroys the dialog and empties the results and the saved query.
  DestroyWindow(main);
  win32_test::pump();
  EXPECT_FALSE(IsWindow(d));
  EXPECT_EQ(youtube_dialog_window(), nullptr);
  EXPECT_TRUE(g_youtube_results.empty());
  EXPECT_TRUE(g_youtube_query.empty());
}

}  // namespace
