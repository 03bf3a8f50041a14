// URL streams against a local HTTP server: a file with a length, the same served
// slowly and broken off, a live stream with ICY metadata, and a missing file.
#include "audio_fixtures.h"
#include "platform/audiolib/bass_fx.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

using namespace fixtures;

namespace {

class UrlStreams : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::string wav = dir_.file("tone.wav");
    write_tone_wav(wav, 44100, 2, 1.0);
    std::string mp3 = dir_.file("tone.mp3");
    ASSERT_TRUE(ffmpeg(wav, "-c:a libmp3lame -b:a 128k", mp3));
    // FLAC written to a pipe: no bitrate and no length in its header, as a station sends it.
    std::string flac = dir_.file("tone.flac");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -i '" + wav + "' -f flac pipe:1 > '" + flac + "'").c_str()), 0);
    std::ifstream w(wav, std::ios::binary), m(mp3, std::ios::binary), f(flac, std::ios::binary);
    wav_.assign(std::istreambuf_iterator<char>(w), {});
    mp3_.assign(std::istreambuf_iterator<char>(m), {});
    flac_.assign(std::istreambuf_iterator<char>(f), {});
    for (const char* path : {"/flac", "/flac-announced"}) {
      server_.Get(path, [this, path](const httplib::Request&, httplib::Response& res) {
        if (std::string(path) == "/flac-announced") res.set_header("icy-br", "96");
        res.set_chunked_content_provider("audio/flac", [this](size_t offset, httplib::DataSink& sink) {
          if (offset >= flac_.size() || stop_) return false;
          return sink.write(flac_.data() + offset, std::min<size_t>(8192, flac_.size() - offset));
        });
      });
    }
    server_.Get("/tone.wav", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(wav_, "audio/wav");
    });
    server_.Get("/live", [this](const httplib::Request& req, httplib::Response& res) {
      bool meta = req.get_header_value("Icy-MetaData") == "1";
      res.set_header("icy-name", "Test Radio");
      res.set_header("icy-br", "128");
      if (meta) res.set_header("icy-metaint", std::to_string(kMetaInt));
      res.set_chunked_content_provider("audio/mpeg", [this, meta](size_t offset, httplib::DataSink& sink) {
        // The MP3 over and over, a metadata block after every kMetaInt audio bytes.
        std::string out;
        for (int k = 0; k < 4 && !stop_; ++k) {
          size_t at = sent_ % mp3_.size();
          size_t n = std::min<size_t>(kMetaInt - since_meta_, mp3_.size() - at);
          out.append(mp3_, at, n);
          sent_ += n;
          since_meta_ += n;
          if (meta && since_meta_ == kMetaInt) {
            std::string text = "StreamTitle='Artist - Song " + std::to_string(blocks_++ / 4) +
                               "';StreamUrl='http://example.invalid/';";
            size_t len = (text.size() + 15) / 16;
            text.resize(len * 16, '\0');
            out += static_cast<char>(len);
            out += text;
            since_meta_ = 0;
          } else if (!meta && since_meta_ == kMetaInt) {
            since_meta_ = 0;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return !stop_ && sink.write(out.data(), out.size());
      });
    });
    // Served a chunk at a time, the next one only once the reader has run dry: the
    // download is always behind the decoder. Opening the stream may take the first
    // two fifths (FFmpeg reads ahead while it probes: from a WAV file, newer releases
    // read close to a megabyte, five seconds of it, before the stream opens).
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(slow_.size(), "audio/x-test",
                               [this](size_t offset, size_t length, httplib::DataSink& sink) {
        if (!wait_for_release(offset)) return false;
        return sink.write(slow_.data() + offset, std::min(length, kSlowChunk));
      });
    });
    // The length of the whole file, but the connection ends half-way.
    server_.Get("/broken.wav", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(wav_.size(), "audio/wav", [this](size_t offset, size_t length, httplib::DataSink& sink) {
        if (offset >= kBrokenAt) return false;
        return sink.write(wav_.data() + offset, std::min(length, kBrokenAt - offset));
      });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    EngineTest::TearDown();
    {
      std::lock_guard<std::mutex> g(release_lock_);
      stop_ = true;
    }
    release_cv_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // The slow routes send their next chunk.
  void release_chunk() {
    {
      std::lock_guard<std::mutex> g(release_lock_);
      release_ = true;
    }
    release_cv_.notify_all();
  }
  // The slow routes send the rest at once.
  void release_all() {
    {
      std::lock_guard<std::mutex> g(release_lock_);
      flood_ = true;
    }
    release_cv_.notify_all();
  }
  void set_opening(bool on) {
    {
      std::lock_guard<std::mutex> g(release_lock_);
      opening_ = on;
    }
    release_cv_.notify_all();
  }
  bool wait_for_release(size_t offset) {
    std::unique_lock<std::mutex> g(release_lock_);
    // The deadline only keeps a broken library from hanging the test.
    release_cv_.wait_for(g, std::chrono::seconds(30), [&] {
      return release_ || flood_ || (opening_ && offset < slow_.size() * 2 / 5) || stop_;
    });
    release_ = false;
    return !stop_;
  }

  // Everything a URL stream gives, to its end. A short read while the stream is still
  // active means the download is behind: `on_stall` runs, then the read is retried.
  // `stalls` counts the times the reader ran dry after getting data.
  std::vector<float> decode_stream(HSTREAM h, int* stalls = nullptr, std::function<void()> on_stall = {}) {
    std::vector<float> out, buf(4096 * 2);
    const DWORD want = static_cast<DWORD>(buf.size() * 4);
    bool stalled = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      DWORD r = BASS_ChannelGetData(h, buf.data(), want | BASS_DATA_FLOAT);
      if (r == DWORD(-1)) break;
      out.insert(out.end(), buf.begin(), buf.begin() + r / 4);
      if (r > 0) stalled = false;
      if (r == want) continue;
      if (BASS_ChannelIsActive(h) != BASS_ACTIVE_PLAYING) break;
      if (!stalled && stalls) ++*stalls;
      stalled = true;
      if (on_stall) on_stall();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return out;
  }
  std::vector<float> decode_file(const std::string& path) {
    HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    EXPECT_NE(h, 0u) << path;
    std::vector<float> pcm = decode_all(h);
    BASS_StreamFree(h);
    return pcm;
  }

  static constexpr size_t kMetaInt = 4096;
  static constexpr size_t kSlowChunk = 4001;            // falls inside packets and frames
  static constexpr size_t kBrokenAt = 44 + 4 * 20000;   // the header and 20000 frames
  std::string slow_;  // what /slow serves
  std::mutex release_lock_;
  std::condition_variable release_cv_;
  bool release_ = true;  // the first chunk goes at once
  bool opening_ = false;
  bool flood_ = false;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::string wav_, mp3_, flac_;
  std::atomic<bool> stop_{false};
  size_t sent_ = 0, since_meta_ = 0;
  int blocks_ = 0;
};

std::vector<std::string> split_http_list(const char* list) {
  std::vector<std::string> out;
  for (; list && *list; list += std::strlen(list) + 1) out.push_back(list);
  return out;
}

TEST_F(UrlStreams, FileWithALengthDecodesLikeTheFile) {
  for (DWORD block : {DWORD(0), DWORD(BASS_STREAM_BLOCK)}) {
    HSTREAM h = BASS_StreamCreateURL(url("/tone.wav").c_str(), 0,
                                     BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_STREAM_STATUS | block,
                                     nullptr, nullptr);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), QWORD(44100 * 8)) << block;
    std::vector<std::string> http = split_http_list(BASS_ChannelGetTags(h, BASS_TAG_HTTP));
    ASSERT_FALSE(http.empty());
    EXPECT_EQ(http[0].rfind("HTTP/1.1 200", 0), 0u) << http[0];
    EXPECT_NE(std::find(http.begin(), http.end(), "Content-Type: audio/wav"), http.end());
    EXPECT_EQ(BASS_ChannelGetTags(h, BASS_TAG_ICY), nullptr);
    EXPECT_EQ(BASS_ChannelGetTags(h, BASS_TAG_META), nullptr);
    std::vector<float> pcm = decode_stream(h);
    ASSERT_EQ(pcm.size(), 44100u * 2);
    EXPECT_NEAR(pcm[2 * 25], tone_sample(25, 0, 44100, 441, 0.5), 1e-3);
    BASS_StreamFree(h);
  }
}

struct SlowCase {
  const char* name;
  double seconds;
  const char* ffmpeg_args;  // null: the WAV itself
  DWORD block;
};

class SlowUrlStreams : public UrlStreams, public ::testing::WithParamInterface<SlowCase> {};

// A download that keeps falling behind the decoder stalls the stream again and again;
// the stream goes on each time and ends with every sample of the file.
TEST_P(SlowUrlStreams, DecodeTheWholeFile) {
  const SlowCase& c = GetParam();
  std::string path = dir_.file("long.wav");
  write_tone_wav(path, 44100, 2, c.seconds);
  if (c.ffmpeg_args) {
    std::string encoded = dir_.file("long.out");
    ASSERT_TRUE(ffmpeg(path, c.ffmpeg_args, encoded));
    path = encoded;
  }
  std::ifstream in(path, std::ios::binary);
  slow_.assign(std::istreambuf_iterator<char>(in), {});
  std::vector<float> expected = decode_file(path);
  ASSERT_GT(expected.size(), 0u);

  set_opening(true);
  HSTREAM h = BASS_StreamCreateURL(url("/slow").c_str(), 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | c.block,
                                   nullptr, nullptr);
  set_opening(false);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  int stalls = 0;
  std::vector<float> pcm = decode_stream(h, &stalls, [this] { release_chunk(); });
  // The last three fifths came only while the reader was dry.
  EXPECT_GT(stalls, 0);
  EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_STOPPED));
  ASSERT_EQ(pcm.size(), expected.size());
  EXPECT_EQ(pcm, expected);
  EXPECT_TRUE(BASS_StreamFree(h));
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowUrlStreams,
                         ::testing::Values(SlowCase{"wav", 30, nullptr, 0},
                                           SlowCase{"wav_block", 30, nullptr, BASS_STREAM_BLOCK},
                                           SlowCase{"mp3", 30, "-f mp3 -c:a libmp3lame -b:a 128k", 0},
                                           SlowCase{"mp3_block", 30, "-f mp3 -c:a libmp3lame -b:a 128k", BASS_STREAM_BLOCK},
                                           SlowCase{"flac_block", 30, "-f flac", BASS_STREAM_BLOCK}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stream in blocks keeps only a window of its download: a seek, back or ahead, is
// refused, and the stream goes on where it was to its end, every sample of the file.
TEST_F(UrlStreams, AStreamInBlocksRefusesASeekAndPlaysOnWithEverySample) {
  std::string path = dir_.file("long.wav");
  write_tone_wav(path, 44100, 2, 4.0);
  std::ifstream in(path, std::ios::binary);
  slow_.assign(std::istreambuf_iterator<char>(in), {});
  std::vector<float> expected = decode_file(path);
  ASSERT_GT(expected.size(), 0u);
  release_all();
  HSTREAM h = BASS_StreamCreateURL(url("/slow").c_str(), 0,
                                   BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_STREAM_BLOCK, nullptr, nullptr);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  std::vector<float> pcm, buf(2048 * 2);
  ASSERT_TRUE(wait_until([&] {
    DWORD r = BASS_ChannelGetData(h, buf.data(), static_cast<DWORD>(buf.size() * 4) | BASS_DATA_FLOAT);
    if (r != DWORD(-1)) pcm.insert(pcm.end(), buf.begin(), buf.begin() + r / 4);
    return pcm.size() >= 8192 * 2;
  }, std::chrono::milliseconds(20000)));
  for (double seconds : {0.0, 2.0}) {
    EXPECT_FALSE(BASS_ChannelSetPosition(h, BASS_ChannelSeconds2Bytes(h, seconds), BASS_POS_BYTE)) << seconds;
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
  }
  std::vector<float> rest = decode_stream(h);
  pcm.insert(pcm.end(), rest.begin(), rest.end());
  EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_STOPPED));
  ASSERT_EQ(pcm.size(), expected.size());
  EXPECT_EQ(pcm, expected);
  EXPECT_TRUE(BASS_StreamFree(h));
}

std::atomic<int> g_url_ends{0};
void CALLBACK on_url_end(HSYNC, DWORD, DWORD, void*) { ++g_url_ends; }

// Played through a tempo stream, as the player plays URLs: while the download is held
// back the output stalls without ending, and it plays to the end once the rest comes.
// The file is long enough for the opening's read-ahead; ten times the tempo keeps the
// test short.
TEST_F(UrlStreams, APlayedStreamStallsWhileTheDownloadIsBehindAndThenPlaysOn) {
  std::string wav = dir_.file("long.wav"), mp3 = dir_.file("long.mp3");
  write_tone_wav(wav, 44100, 2, 20.0);
  ASSERT_TRUE(ffmpeg(wav, "-c:a libmp3lame -b:a 128k", mp3));
  std::ifstream in(mp3, std::ios::binary);
  slow_.assign(std::istreambuf_iterator<char>(in), {});
  double seconds = decode_file(mp3).size() / 2 / 44100.0;
  set_opening(true);
  HSTREAM source = BASS_StreamCreateURL(url("/slow").c_str(), 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT,
                                        nullptr, nullptr);
  set_opening(false);
  ASSERT_NE(source, 0u) << BASS_ErrorGetCode();
  HSTREAM out = BASS_FX_TempoCreate(source, BASS_FX_FREESOURCE);
  ASSERT_NE(out, 0u);
  ASSERT_NE(BASS_ChannelSetSync(out, BASS_SYNC_END, 0, on_url_end, nullptr), 0u);
  ASSERT_TRUE(BASS_ChannelSetAttribute(out, BASS_ATTRIB_TEMPO, 900));
  ASSERT_TRUE(BASS_ChannelPlay(out, FALSE));
  EXPECT_TRUE(wait_until([&] { return BASS_ChannelIsActive(out) == BASS_ACTIVE_STALLED; }, std::chrono::milliseconds(20000)));
  EXPECT_EQ(g_url_ends, 0);
  EXPECT_EQ(BASS_ChannelIsActive(source), DWORD(BASS_ACTIVE_PLAYING));
  release_all();
  EXPECT_TRUE(wait_until([&] { return g_url_ends > 0; }, std::chrono::milliseconds(20000)));
  EXPECT_EQ(BASS_ChannelIsActive(out), DWORD(BASS_ACTIVE_STOPPED));
  // Everything was heard: the position reached the end of the file (to within a block
  // of output, ten times as long in the file at this tempo).
  EXPECT_NEAR(BASS_ChannelBytes2Seconds(out, BASS_ChannelGetPosition(out, BASS_POS_BYTE)), seconds, 0.2);
}

TEST_F(UrlStreams, ADownloadBrokenOffEndsTheStreamWithWhatCame) {
  HSTREAM h = BASS_StreamCreateURL(url("/broken.wav").c_str(), 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT,
                                   nullptr, nullptr);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  std::vector<float> pcm = decode_stream(h);
  EXPECT_EQ(pcm.size(), 20000u * 2);
  EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_STOPPED));
  std::vector<float> buf(64);
  EXPECT_EQ(BASS_ChannelGetData(h, buf.data(), 256 | BASS_DATA_FLOAT), DWORD(-1));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
}

int g_meta_calls = 0;
void CALLBACK on_meta(HSYNC, DWORD, DWORD, void*) { ++g_meta_calls; }

TEST_F(UrlStreams, LiveStreamHasNoLengthAndCarriesIcyMetadata) {
  HSTREAM h = BASS_StreamCreateURL(url("/live").c_str(), 0,
                                   BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_STREAM_STATUS,
                                   nullptr, nullptr);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  QWORD len = BASS_ChannelGetLength(h, BASS_POS_BYTE);
  EXPECT_TRUE(len == 0 || len == QWORD(-1));
  ASSERT_NE(BASS_ChannelSetSync(h, BASS_SYNC_META, 0, on_meta, nullptr), 0u);
  // Titles change as the download brings them: the stream is read until one has, at
  // least 40 blocks.
  std::vector<float> buf(8192);
  int full = 0;
  double energy = 0;  // of the left channel, over everything read
  size_t frames = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((full < 40 || g_meta_calls == 0) && std::chrono::steady_clock::now() < deadline) {
    DWORD r = BASS_ChannelGetData(h, buf.data(), 32768 | BASS_DATA_FLOAT);
    ASSERT_NE(r, DWORD(-1)) << BASS_ErrorGetCode();
    ASSERT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_PLAYING));
    for (size_t i = 0; i < r / 4; i += 2) energy += buf[i] * buf[i];
    frames += r / 8;
    if (r == 32768u) ++full;
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(full, 40);
  EXPECT_GE(g_meta_calls, 1);
  const char* meta = BASS_ChannelGetTags(h, BASS_TAG_META);
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(std::string(meta).rfind("StreamTitle='Artist - Song ", 0), 0u) << meta;
  EXPECT_NE(std::string(meta).find("';StreamUrl='http://example.invalid/';"), std::string::npos);
  std::vector<std::string> icy = split_http_list(BASS_ChannelGetTags(h, BASS_TAG_ICY));
  EXPECT_NE(std::find(icy.begin(), icy.end(), "icy-name: Test Radio"), icy.end());
  EXPECT_NE(std::find(icy.begin(), icy.end(), "icy-br: 128"), icy.end());
  // The decoded audio is the tone, not metadata noise (the file's encoder gap comes
  // round once a second).
  EXPECT_NEAR(std::sqrt(energy / frames), 0.5 / std::sqrt(2.0), 0.06);
  EXPECT_TRUE(BASS_StreamFree(h));
}

TEST_F(UrlStreams, AStationsAnnouncedBitrateStandsInForAudioThatCarriesNone) {
  const struct {
    const char* path;
    float bitrate;
  } cases[] = {{"/flac", 0.0f}, {"/flac-announced", 96.0f}};
  for (const auto& c : cases) {
    HSTREAM h = BASS_StreamCreateURL(url(c.path).c_str(), 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_STREAM_STATUS,
                                     nullptr, nullptr);
    ASSERT_NE(h, 0u) << c.path << " " << BASS_ErrorGetCode();
    float bitrate = -1;
    EXPECT_TRUE(BASS_ChannelGetAttribute(h, BASS_ATTRIB_BITRATE, &bitrate)) << c.path;
    EXPECT_FLOAT_EQ(bitrate, c.bitrate) << c.path;
    EXPECT_TRUE(BASS_StreamFree(h));
  }
}

struct FailCase {
  const char* name;
  const char* path;  // null: a port nobody listens on
  int error;
};

class UrlFailures : public UrlStreams, public ::testing::WithParamInterface<FailCase> {};

TEST_P(UrlFailures, GiveAClearErrorCode) {
  std::string u = GetParam().path ? url(GetParam().path) : "http://127.0.0.1:1/nothing";
  EXPECT_EQ(BASS_StreamCreateURL(u.c_str(), 0, BASS_STREAM_DECODE, nullptr, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, UrlFailures,
                         ::testing::Values(FailCase{"not_found", "/missing.mp3", BASS_ERROR_FILEOPEN},
                                           FailCase{"refused", nullptr, BASS_ERROR_FILEOPEN}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UrlStreams, AacEntryRefusesOtherFormats) {
  EXPECT_EQ(BASS_AAC_StreamCreateURL(url("/tone.wav").c_str(), 0, BASS_STREAM_DECODE, nullptr, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
}

}  // namespace
