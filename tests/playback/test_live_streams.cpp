// Internet streams from a local station: live streams through the tempo stream with
// pitch only, their songs spoken and kept in the song history as the station changes
// them, the station's announced bitrate, and what each open leaves behind.
#include "data/database.h"
#include "live_server.h"
#include "play_fixture.h"
#include "platform/audiolib/audiolib_test.h"
#include "platform/audiolib/bass_fx.h"
#include "playback/tags.h"

#include <filesystem>
#include <fstream>

namespace {

using play_test::tone_wav;
using play_test::LiveServer;

class LiveStreamTest : public play_test::SpokenPlayTest {
 protected:
  std::string live_mp3() {
    const std::wstring mp3 = at(L"live.mp3");
    const std::string make = "ffmpeg -loglevel error -y -i '" + win32::wstring_to_utf8(write(L"live.wav", tone_wav(1))) +
                             "' -c:a libmp3lame -b:a 128k '" + win32::wstring_to_utf8(mp3) + "'";
    EXPECT_EQ(std::system(make.c_str()), 0);
    std::ifstream in(win32::wstring_to_utf8(mp3), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(LiveStreamTest, ALiveStreamPlaysWithPitchButNoTempoOrRateAndSaysItsSongs) {
  LiveServer server(live_mp3(), {"It's Band - Song", "Next Song"});
  g_speak_track_change = true;
  g_tempo_percent = 50.0f;
  g_pitch_semitones = 2.0f;
  g_rate_factor = 1.5f;
  g_tempo_algorithm_setting = 1;  // URLs take SoundTouch whatever the setting
  g_playlist = {server.url("/live")};
  play_index(0, true);
  g_tempo_algorithm_setting = 0;
  ASSERT_NE(g_output_stream, 0u) << (win32_test::message_boxes().empty() ? std::wstring() : win32_test::message_boxes()[0].text);
  EXPECT_TRUE(g_is_live);
  EXPECT_EQ(g_tempo_processor->algorithm(), 0);
  float tempo = -1, pitch = 0, freq = 0;
  BASS_ChannelGetAttribute(g_output_stream, BASS_ATTRIB_TEMPO, &tempo);
  BASS_ChannelGetAttribute(g_output_stream, BASS_ATTRIB_TEMPO_PITCH, &pitch);
  BASS_ChannelGetAttribute(g_output_stream, BASS_ATTRIB_FREQ, &freq);
  EXPECT_FLOAT_EQ(tempo, 0.0f);
  EXPECT_FLOAT_EQ(pitch, 2.0f);
  EXPECT_FLOAT_EQ(freq, 44100.0f);
  EXPECT_DOUBLE_EQ(g_tempo_processor->length_seconds(), 0.0);

  // The song on the air is spoken at the start, and again each time the station changes it.
  EXPECT_EQ(get_tag(tag_channel(), "ARTIST"), "It's Band");
  EXPECT_EQ(get_tag(tag_channel(), "TITLE"), "Song");
  ASSERT_TRUE(win32_test::pump_until([&] { return !spoken().empty(); }, 30000));
  server.next_title();
  ASSERT_TRUE(win32_test::pump_until([&] { return spoken().find("Next") != std::string::npos; }, 30000));
  EXPECT_EQ(spoken(), "stop\nsay!\tIt's Band - Song\nstop\nsay!\tNext Song\n");
  EXPECT_EQ(get_tag(tag_channel(), "TITLE"), "Next Song");
  EXPECT_EQ(get_tag(tag_channel(), "ARTIST"), "");
}

TEST_F(LiveStreamTest, ANewSongOnTheAirJoinsTheSongHistory) {
  ASSERT_TRUE(db_open());  // beside the test's executable, in its folder
  LiveServer server(live_mp3(), {"Band - First", "D\xc3\xa9j\xc3\xa0 Vu"});
  g_playlist = {server.url("/live")};
  play_index(0, true);
  ASSERT_NE(g_output_stream, 0u);
  server.next_title();
  const auto newest = [] {
    const auto history = db_song_history_load();
    return history.empty() ? std::wstring() : history.front().title;
  };
  EXPECT_TRUE(win32_test::pump_until([&] { return newest() == L"D\u00e9j\u00e0 Vu"; }, 30000)) << newest();
  db_close();
}

TEST_F(LiveStreamTest, AStationsAnnouncedBitrateStandsInWhenItsAudioDoesNotTell) {
  // FLAC carries no bitrate of its own. Written to a pipe, its header gives no length
  // either, as a station's does.
  const std::string file = root_utf8 + "/live.flac";
  ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -i '" + win32::wstring_to_utf8(write(L"live.wav", tone_wav(10))) +
                         "' -f flac pipe:1 > '" + file + "'")
                            .c_str()),
            0);
  std::ifstream in(file, std::ios::binary);
  LiveServer server(std::string(std::istreambuf_iterator<char>(in), {}), {}, {{"icy-br", "96"}}, "audio/flac");
  g_playlist = {server.url("/live")};
  play_index(0, true);
  ASSERT_NE(g_output_stream, 0u) << (win32_test::message_boxes().empty() ? std::wstring() : win32_test::message_boxes()[0].text);
  EXPECT_TRUE(g_is_live);
  EXPECT_EQ(current_bitrate_kbps(), 96);
}

int thread_count() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) (void)entry, ++n;
  return n;
}

TEST_F(LiveStreamTest, EachOpenFreesWhatTheEntryBeforeItHeld) {
  LiveServer server(live_mp3());
  g_playlist = {write(L"a.wav", tone_wav(2)), server.url("/live"), flac(L"b.flac", 2), write(L"c.wav", tone_wav(2))};
  play_index(0, true);
  const int channels = audiolib_live_channel_count();
  const int threads = thread_count();
  for (int i : {1, 2, 3, 0}) {
    play_index(i, true);
    ASSERT_NE(g_output_stream, 0u) << i;
  }
  EXPECT_EQ(audiolib_live_channel_count(), channels);
  EXPECT_EQ(thread_count(), threads);
}

}  // namespace
