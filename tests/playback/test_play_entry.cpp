// Playing an entry on the real library (null output): retries past broken entries,
// error texts, the rate applied outside the tempo processor, the end-of-entry notice,
// and URLs through the tempo stream with pitch only for live streams.
#include "play_fixture.h"
#include "platform/audiolib/audiolib_test.h"
#include "platform/audiolib/bass_fx.h"
#include "playback/tags.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using play_test::g_next_commands;
using play_test::PlayEntryTest;
using play_test::tone_wav;

TEST_F(PlayEntryTest, BrokenEntriesAreSkippedQuietlyInALongerList) {
  g_playlist = {write(L"a.wav", tone_wav(1)), write(L"broken.wav", "not audio"), flac(L"c.flac", 1)};
  play_index(1, true);
  EXPECT_EQ(g_current_index, 2);
  EXPECT_NE(g_output_stream, 0u);
  EXPECT_EQ(BASS_ChannelIsActive(g_output_stream), DWORD(BASS_ACTIVE_PLAYING));
  EXPECT_EQ(g_source_stream, 0u);  // the tempo stream owns its source
  EXPECT_EQ(g_engine_mode, ENGINE_AUDIO);
  EXPECT_TRUE(win32_test::message_boxes().empty());
}

TEST_F(PlayEntryTest, BrokenEntriesToTheEndLeaveNothingPlayingAndAloneOneIsReported) {
  g_playlist = {write(L"x1.mp3", "junk"), write(L"x2.mp3", "junk"), write(L"x3.mp3", "junk")};
  play_index(0, true);
  EXPECT_EQ(g_current_index, 2);  // no wrap to the start
  EXPECT_EQ(g_output_stream, 0u);
  EXPECT_FALSE(g_play_busy);
  EXPECT_TRUE(win32_test::message_boxes().empty());

  g_playlist = {write(L"only.wav", "junk")};
  play_index(0, true);
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  EXPECT_EQ(win32_test::message_boxes()[0].text, L"Cannot play file:\nonly.wav\n\nUnsupported file format.");
  EXPECT_EQ(win32_test::message_boxes()[0].caption, L"Sorvelin");
}

TEST_F(PlayEntryTest, RateTwoPlaysAFourSecondFileInAboutTwoSecondsInFileTime) {
  g_rate_factor = 2.0f;
  g_playlist = {write(L"four.wav", tone_wav(4))};
  const auto start = std::chrono::steady_clock::now();
  play_index(0, true);
  ASSERT_NE(g_output_stream, 0u);
  float freq = 0;
  BASS_ChannelGetAttribute(g_output_stream, BASS_ATTRIB_FREQ, &freq);
  EXPECT_FLOAT_EQ(freq, 88200.0f);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // One second of wall time is about two seconds of the file.
  EXPECT_NEAR(played_seconds(), 2.0, 0.4);
  ASSERT_TRUE(win32_test::pump_until([] { return !g_next_commands.empty(); }, 6000));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_NEAR(took, 2.0, 0.6);
}

TEST_F(PlayEntryTest, TheEndNoticeLoadsPausedOnlyWithoutAutoAdvanceAndRepeat) {
  const struct {
    bool auto_advance;
    int repeat;
    LPARAM expected;
  } cases[] = {{false, 0, 1}, {true, 0, 0}, {false, 1, 0}, {false, 2, 0}};
  g_playlist = {write(L"short.wav", tone_wav(0.2))};
  for (const auto& c : cases) {
    g_auto_advance = c.auto_advance;
    g_repeat_mode = c.repeat;
    g_next_commands.clear();
    play_index(0, true);
    ASSERT_TRUE(win32_test::pump_until([] { return !g_next_commands.empty(); }, 3000));
    EXPECT_EQ(g_next_commands, std::vector<LPARAM>{c.expected}) << c.auto_advance << " " << c.repeat;
  }
  g_auto_advance = true;
  g_repeat_mode = 0;
}

TEST_F(PlayEntryTest, TempoAndPitchGivenBeforeTheStreamAreItsFromTheStart) {
  g_tempo_percent = 25.0f;
  g_pitch_semitones = -3.0f;
  g_playlist = {write(L"t.wav", tone_wav(1))};
  play_index(0, false);  // loaded paused
  ASSERT_NE(g_output_stream, 0u);
  EXPECT_EQ(BASS_ChannelIsActive(g_output_stream), DWORD(BASS_ACTIVE_PAUSED));
  float tempo = 0, pitch = 0;
  BASS_ChannelGetAttribute(g_output_stream, BASS_ATTRIB_TEMPO, &tempo);
  BASS_ChannelGetAttribute(g_output_stream, BASS_ATTRIB_TEMPO_PITCH, &pitch);
  EXPECT_FLOAT_EQ(tempo, 25.0f);
  EXPECT_FLOAT_EQ(pitch, -3.0f);
  ASSERT_NE(get_tempo_processor(), nullptr);
  EXPECT_NEAR(get_tempo_processor()->length_seconds(), 1.0, 0.01);
}

TEST_F(PlayEntryTest, ProcessorsOfOtherAlgorithmsFallBackToSoundTouch) {
  g_tempo_algorithm_setting = 2;
  g_playlist = {write(L"s.wav", tone_wav(1))};
  play_index(0, true);
  ASSERT_NE(g_output_stream, 0u);
  ASSERT_NE(g_tempo_processor, nullptr);
  EXPECT_EQ(g_tempo_processor->algorithm(), 0);
  EXPECT_EQ(g_tempo_algorithm_setting, 2);  // the setting stays for the next open
  g_tempo_algorithm_setting = 0;
  set_tempo_algorithm(7);
  destroy_tempo_processor();
  EXPECT_EQ(get_tempo_processor()->algorithm(), 0);
  EXPECT_EQ(get_tempo_processor(), get_tempo_processor());
}

// A live stream with no end and no length: the tone over and over, and, when given
// stream titles, ICY metadata after every 8192 audio bytes, the next title every 16 blocks.
class LiveServer {
 public:
  explicit LiveServer(std::string audio, std::vector<std::string> stream_titles = {})
      : wav_(std::move(audio)), stream_titles_(std::move(stream_titles)) {
    server_.Get("/live", [this](const httplib::Request& req, httplib::Response& res) {
      const bool meta = !stream_titles_.empty() && req.get_header_value("Icy-MetaData") == "1";
      res.set_header("icy-name", "Test Radio");
      if (meta) res.set_header("icy-metaint", "8192");
      auto sent = std::make_shared<size_t>(0);  // each listener hears the stream from its start
      res.set_chunked_content_provider("audio/mpeg", [this, meta, sent](size_t, httplib::DataSink& sink) {
        std::string chunk;
        while (chunk.size() < 8192) {
          const size_t at = *sent % wav_.size();
          const size_t n = std::min<size_t>(8192 - chunk.size(), wav_.size() - at);
          chunk.append(wav_, at, n);
          *sent += n;
        }
        if (meta) {
          const size_t block = *sent / 8192 - 1;
          std::string text = "StreamTitle='" + stream_titles_[std::min(block / 16, stream_titles_.size() - 1)] + "';";
          text.resize((text.size() + 15) / 16 * 16, '\0');
          chunk += static_cast<char>(text.size() / 16);
          chunk += text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return !stop_ && sink.write(chunk.data(), chunk.size());
      });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 2000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LiveServer() {
    stop_ = true;
    server_.stop();
    thread_.join();
  }
  std::wstring url(const std::string& path) const {
    return win32::utf8_to_wstring("http://127.0.0.1:" + std::to_string(port_) + path);
  }

 private:
  std::string wav_;
  std::vector<std::string> stream_titles_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
};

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
  win32_test::pump_until([&] { return spoken().find("Next") != std::string::npos; }, 5000);
  EXPECT_EQ(spoken(), "stop\nsay!\tIt's Band - Song\nstop\nsay!\tNext Song\n");
  EXPECT_EQ(get_tag(tag_channel(), "TITLE"), "Next Song");
  EXPECT_EQ(get_tag(tag_channel(), "ARTIST"), "");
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

TEST_F(PlayEntryTest, UrlsThatCannotPlayGiveTheirTexts) {
  g_playlist = {L"ftp://127.0.0.1/a.mp3"};
  play_index(0, true);
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  EXPECT_EQ(win32_test::message_boxes()[0].text, L"Only http:// and https:// URLs are supported.");
  EXPECT_EQ(win32_test::message_boxes()[0].type, static_cast<UINT>(MB_ICONWARNING));
  win32_test::clear_message_boxes();

  g_playlist = {L"http://127.0.0.1:9/stream"};  // nothing listens there
  play_index(0, true);
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  EXPECT_EQ(win32_test::message_boxes()[0].text,
            L"Cannot play URL:\nhttp://127.0.0.1:9/stream\n\nError: Could not connect to URL. (code 2)");
  EXPECT_EQ(g_output_stream, 0u);
}

}  // namespace

namespace {

using VideoHandOverTest = play_test::SpokenPlayTest;

TEST_F(VideoHandOverTest, AVideoOpenLeavesNoAudioHandleBehind) {
  const int before = audiolib_live_channel_count();
  g_playlist = {write(L"a.wav", play_test::tone_wav(2))};
  play_index(0, true);
  ASSERT_NE(g_output_stream, 0u);
  EXPECT_FALSE(open_video_file(at(L"film.mkv")));
  EXPECT_EQ(g_output_stream, 0u);
  EXPECT_EQ(g_source_stream, 0u);
  EXPECT_EQ(g_end_sync, 0u);
  EXPECT_EQ(g_info_stream, 0u);
  EXPECT_FALSE(g_opening);
  EXPECT_EQ(audiolib_live_channel_count(), before);
  EXPECT_EQ(spoken(), "stop\nsay!\tFailed to initialize video engine\n");
}

}  // namespace
