// A video in the main window: the status bar and the title follow it, the transport
// pauses, seeks, changes its volume and mute, its end plays the next entry; the player
// is made once, a failed start leaves nothing behind, and closing ends it all.
#include "video_fixture.h"

#include "core/settings.h"
#include "ids/command_ids.h"
#include "playback/play_entry.h"
#include "playback/transport.h"

#include <gmock/gmock.h>
#include <httplib.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace {

using video_test::VideoWindowTest;

// The names of this process's threads, each with how many bear it.
std::map<std::string, int> thread_names() {
  std::map<std::string, int> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    ++names[name];
  }
  return names;
}

// No thread is in `after` that was not in `before` (threads may have ended meanwhile).
// The speech kit's own thread starts with the first announcement and stays.
bool no_new_threads(const std::map<std::string, int>& before, const std::map<std::string, int>& after) {
  for (const auto& [name, count] : after) {
    if (name == "speech") continue;
    const auto it = before.find(name);
    if (it == before.end() || it->second < count) return false;
  }
  return true;
}

using VideoPlaybackTest = VideoWindowTest;

TEST_F(VideoPlaybackTest, PlaysInTheWindowPausesSeeksAndItsEndPlaysTheNextEntry) {
  g_auto_advance = false;  // the end of a video plays the next entry all the same
  g_speak_track_change = true;
  play_video({clip, tone});
  EXPECT_TRUE(g_video_shown);
  EXPECT_TRUE(IsWindowVisible(g_video_host));
  const RECT grown = window_rect();
  EXPECT_EQ(grown.right - grown.left, 854);
  EXPECT_EQ(grown.bottom - grown.top, 530);
  // The video fills the window above the status bar.
  RECT client{}, host{}, bar{};
  GetClientRect(main, &client);
  GetWindowRect(g_video_host, &host);
  GetWindowRect(g_status_bar, &bar);
  POINT origin{0, 0};
  ClientToScreen(main, &origin);
  EXPECT_EQ(host.left, origin.x);
  EXPECT_EQ(host.top, origin.y);
  EXPECT_EQ(host.right - host.left, client.right);
  EXPECT_EQ(host.bottom, bar.top);
  EXPECT_EQ(bar.bottom, origin.y + client.bottom);

  command(IDM_PLAY_PAUSE);
  ASSERT_TRUE(wait([&] { return status(2) == L"Paused | Video"; })) << status(2);
  EXPECT_TRUE(wait([&] { return status(0).ends_with(L" / 0:02"); })) << status(0);
  EXPECT_EQ(win32_test::window_title(main), L"Sorvelin - Test Pattern");
  EXPECT_NEAR(video_duration(), 2.0, 0.1);
  EXPECT_NEAR(current_position_seconds(), video_position(), 1e-9);
  // Seeks reach the player while it is paused; absolute twice stays put, relative moves.
  for (const auto& [absolute, seconds, expected] :
       {std::tuple{true, 1.5, 1.5}, std::tuple{true, 1.5, 1.5}, std::tuple{false, -1.0, 0.5}}) {
    if (absolute) seek_absolute(seconds);
    else seek_relative(seconds);
    EXPECT_TRUE(wait([&, expected = expected] { return std::fabs(video_position() - expected) < 0.06; }))
        << seconds << " gave " << video_position();
  }
  EXPECT_TRUE(wait([&] { return status(0) == L"0:00 / 0:02"; })) << status(0);
  command(IDM_PLAY);
  EXPECT_TRUE(wait([&] { return status(2) == L"Playing | Video"; })) << status(2);
  EXPECT_EQ(said(), "") << "a video is not announced";

  ASSERT_TRUE(wait([] { return g_engine_mode == ENGINE_AUDIO; })) << "the end did not play the next entry";
  EXPECT_EQ(g_current_index, 1);
  EXPECT_NE(g_output_stream, 0u);
  EXPECT_EQ(said(), "stop\nsay!\ttone.wav\n");
  EXPECT_FALSE(g_video_shown);
  EXPECT_FALSE(IsWindowVisible(g_video_host));
  const RECT shrunk = window_rect();
  EXPECT_EQ(shrunk.right - shrunk.left, 500);
  EXPECT_EQ(shrunk.bottom - shrunk.top, 150);
  EXPECT_EQ(shrunk.left, grown.left);
  EXPECT_TRUE(video_active()) << "the player stays for the next video";
}

TEST_F(VideoPlaybackTest, StopKeepsThePlayerAndTheWindowShrinks) {
  play_video({clip});
  command(IDM_STOP);
  EXPECT_EQ(g_engine_mode, ENGINE_NONE);
  EXPECT_FALSE(g_video_shown);
  EXPECT_FALSE(IsWindowVisible(g_video_host));
  EXPECT_EQ(window_rect().right - window_rect().left, 500);
  EXPECT_TRUE(video_active());
  EXPECT_TRUE(wait([&] { return status(0) == L"--:-- / --:--" && status(2).empty(); })) << status(2);
  // The entry stays current: its name is still in the title.
  EXPECT_EQ(win32_test::window_title(main), L"Sorvelin - clip.mkv");
}

TEST_F(VideoPlaybackTest, TheTitleIsTheFileNameWhenTheVideoHasNone) {
  test_video::Clip kind;
  kind.title.clear();
  play_video({clip_of("untitled.mkv", kind)});
  EXPECT_EQ(win32_test::window_title(main), L"Sorvelin - untitled.mkv");
}

TEST_F(VideoPlaybackTest, VolumeAndMuteReachThePlayerUpToTheAmplifiedRange) {
  g_allow_amplify = true;
  play_video({clip});
  struct Case {
    float volume;
    const char* percent;
  } const cases[] = {{0.5f, "50.000000"}, {3.0f, "300.000000"}, {4.0f, "400.000000"}, {5.0f, "400.000000"}};
  for (const Case& c : cases) {
    set_volume(c.volume);
    EXPECT_EQ(player_property("volume"), c.percent) << c.volume;
  }
  command(IDM_MUTE);
  EXPECT_EQ(player_property("mute"), "yes");
  command(IDM_MUTE);
  EXPECT_EQ(player_property("mute"), "no");
  g_allow_amplify = false;
}

TEST_F(VideoPlaybackTest, ANewVideoStartsWithTheProgramsVolumeAndMute) {
  g_volume = 0.25f;
  g_muted = true;
  play_video({clip});
  EXPECT_EQ(player_property("volume"), "25.000000");
  EXPECT_EQ(player_property("mute"), "yes");
  g_muted = false;
}

TEST_F(VideoPlaybackTest, TheYtdlpFoundReachesThePlayersHookWithForwardSlashes) {
  g_ytdlp_path = L"C:\\Tools\\yt-dlp.exe";
  play_video({clip});
  EXPECT_EQ(player_property("script-opts"), "ytdl_hook-ytdl_path=C:/Tools/yt-dlp.exe");
}

TEST_F(VideoPlaybackTest, AVideoAfterAnAudioEntryLeavesNoAudioHandleBehind) {
  play({tone});
  ASSERT_NE(g_output_stream, 0u);
  play_video({clip});
  EXPECT_EQ(g_output_stream, 0u);
  EXPECT_EQ(g_source_stream, 0u);
  EXPECT_EQ(g_info_stream, 0u);
  EXPECT_EQ(g_end_sync, 0u);
  EXPECT_FALSE(g_opening);
}

TEST_F(VideoPlaybackTest, ASecondVideoReusesThePlayerAndItsThread) {
  play_video({clip});
  mpv_handle* const player = g_mpv;
  const HANDLE thread = g_video_event_thread;
  play_video({clip});
  EXPECT_EQ(g_mpv, player);
  EXPECT_EQ(g_video_event_thread, thread);
}

TEST_F(VideoPlaybackTest, AFailedStartLeavesNothingBehindAndTheNextVideoTriesAgain) {
  const auto threads = thread_names();
  // libmpv refuses to start under a locale whose numbers are not C's.
  ASSERT_NE(std::setlocale(LC_NUMERIC, "C.utf8"), nullptr);
  play({clip});
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(said(), "stop\nsay!\tFailed to initialize video engine\n");
  EXPECT_FALSE(video_active());
  EXPECT_EQ(g_video_event_thread, nullptr);
  EXPECT_TRUE(no_new_threads(threads, thread_names()));
  EXPECT_NE(g_engine_mode, ENGINE_VIDEO);

  play_video({clip});
  EXPECT_TRUE(video_active());
  EXPECT_EQ(said(), "");
}

TEST_F(VideoPlaybackTest, ClosingTheWindowEndsThePlayerAndItsThread) {
  const auto threads = thread_names();
  play_video({clip});
  EXPECT_NE(thread_names(), threads);
  DestroyWindow(main);
  win32_test::pump();
  EXPECT_FALSE(video_active());
  EXPECT_EQ(g_video_event_thread, nullptr);
  EXPECT_TRUE(no_new_threads(threads, thread_names())) << "a thread of the player is left";
}

TEST_F(VideoPlaybackTest, AWatchPageOfTheVideoServiceGoesToThePlayer) {
  // The page is served here; the player opens it as it opens any address.
  const std::string body = test_files::read_text(win32::wstring_to_utf8(clip));
  httplib::Server server;
  server.Get(".*", [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "video/x-matroska"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  const std::wstring page = L"http://127.0.0.1:" + std::to_wstring(port) + L"/youtube.com/watch?v=pattern";
  play({page});
  EXPECT_EQ(g_engine_mode, ENGINE_VIDEO);
  EXPECT_TRUE(g_video_shown);
  EXPECT_EQ(g_output_stream, 0u);
  EXPECT_TRUE(wait([&] { return status(2) == L"Playing | Video"; })) << status(2);
  EXPECT_TRUE(win32_test::message_boxes().empty());
  command(IDM_STOP);
  server.stop();
  serving.join();
}

}  // namespace
