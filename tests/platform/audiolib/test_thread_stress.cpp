// Stress runs for the threads of the library besides the mixer's stages: settings and
// attributes changed while the mixer reads them, and URL streams (download and
// decoding threads) opened, played, seeked and freed while they run, up to freeing
// the engine under them. Also built with ThreadSanitizer.
#include "audio_fixtures.h"
#include "platform/audiolib/bass_fx.h"

#include <httplib.h>

#include <atomic>
#include <random>

using namespace fixtures;

namespace {

// count_pull adds to this counter on every stage call of every played stream. mixer_turns reads it
// to tell that the mixer has really run.
std::atomic<int> g_pulls{0};

DWORD CALLBACK tone_proc(HSTREAM, void* buffer, DWORD length, void*) {
  auto* s = static_cast<int16_t*>(buffer);
  // Fills the 16-bit buffer with a repeating ramp. length / 2 is the number of samples.
  for (DWORD i = 0; i < length / 2; ++i) s[i] = static_cast<int16_t>((i * 37) % 2000 - 1000);
  return length;
}

void CALLBACK count_pull(HDSP, DWORD, void*, DWORD, void*) { ++g_pulls; }

// Waits until the mixer has pulled the played streams `n` more times.
bool mixer_turns(int n) {
  // The target is set from the count at the time of the call, so only later pulls count. The wait
  // gives up after 30 s and then returns false.
  int target = g_pulls + n;
  return wait_until([&] { return g_pulls >= target; }, std::chrono::milliseconds(30000));
}

class ThreadStress : public EngineTest {};

TEST_F(ThreadStress, SettingsAndAttributesChangeWhileTheMixerReadsThem) {
  BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, 5);
  std::vector<HSTREAM> streams;
  std::vector<HFX> effects;
  for (int i = 0; i < 3; ++i) {
    // 16-bit streams: whether stages get floats is read on the mixer thread per block.
    HSTREAM h = BASS_StreamCreate(44100, 2, 0, tone_proc, nullptr);
    ASSERT_NE(h, 0u);
    ASSERT_NE(BASS_ChannelSetDSP(h, count_pull, nullptr, 0), 0u);
    HFX fx = BASS_ChannelSetFX(h, BASS_FX_BFX_VOLUME, 1);
    ASSERT_NE(fx, 0u);
    effects.push_back(fx);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    streams.push_back(h);
  }
  ASSERT_TRUE(mixer_turns(3));
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    // Each round sets global settings to random values, including float stages, the volume curve,
    // stream volume, update period and buffer length, while the mixer is running.
    BASS_SetConfig(BASS_CONFIG_FLOATDSP, rng() % 2);
    BASS_SetConfig(BASS_CONFIG_CURVE_VOL, rng() % 2);
    BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, rng() % 10001);
    BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, 5 + rng() % 20);
    BASS_SetConfig(BASS_CONFIG_BUFFER, 50 + rng() % 200);
    for (size_t i = 0; i < streams.size(); ++i) {
      HSTREAM h = streams[i];
      // The ranges are: volume 0 to 1.98, pan -1 to 0.99, and rate 22050 to 66149 Hz. The results
      // are not checked; only the racing matters.
      BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, (rng() % 100) / 50.0f);
      BASS_ChannelSetAttribute(h, BASS_ATTRIB_PAN, (rng() % 200) / 100.0f - 1);
      BASS_ChannelSetAttribute(h, BASS_ATTRIB_FREQ, 22050.0f + rng() % 44100);
      BASS_BFX_VOLUME v{0, (rng() % 100) / 100.0f};
      BASS_FXSetParameters(effects[i], &v);
      BASS_ChannelGetPosition(h, BASS_POS_BYTE);
      BASS_ChannelIsActive(h);
    }
    // Every 20 rounds, the test waits for a real mixer pull, so the changes overlap actual mixing
    // and do not pile up between blocks.
    if (round % 20 == 0) {
      ASSERT_TRUE(mixer_turns(1));
    }
  }
  for (HSTREAM h : streams) EXPECT_TRUE(BASS_StreamFree(h));
}

// A local server with a file of known length and a stream with no end.
class UrlThreadStress : public ThreadStress {
 protected:
  // Both routes serve the same 4-second tone file, which is read once into wav_.
  void SetUp() override {
    ThreadStress::SetUp();
    std::string wav = dir_.file("tone.wav");
    write_tone_wav(wav, 44100, 2, 4.0);
    std::ifstream in(wav, std::ios::binary);
    wav_.assign(std::istreambuf_iterator<char>(in), {});
    server_.Get("/tone.wav", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(wav_, "audio/wav");
    });
    server_.Get("/live.wav", [this](const httplib::Request&, httplib::Response& res) {
      // The file's header, then its samples over and over.
      res.set_chunked_content_provider("audio/wav", [this](size_t offset, httplib::DataSink& sink) {
        if (stop_) return false;
        if (offset == 0) {
          std::string head = wav_.substr(0, 44);
          uint32_t unknown = 0xFFFFFFFF;
          std::memcpy(head.data() + 40, &unknown, 4);
          return sink.write(head.data(), head.size());
        }
        return sink.write(wav_.data() + 44, wav_.size() - 44);
      });
    });
    // The server listens on a free loopback port. SetUp waits until it really serves, so no stream
    // is opened before that.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    ASSERT_TRUE(wait_until([&] { return server_.is_running(); }, std::chrono::milliseconds(10000)));
  }
  // The engine is freed first, so the library's download threads end while the server still
  // answers. stop_ then ends the endless response so its handler can return before stop and join.
  void TearDown() override {
    EngineTest::TearDown();
    stop_ = true;
    server_.stop();
    thread_.join();
  }
  std::string url(const char* path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::string wav_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
};

TEST_F(UrlThreadStress, UrlStreamsOpenPlaySeekAndFreeWhileTheyRun) {
  BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, 5);
  std::mt19937 rng(5);
  const char* paths[] = {"/tone.wav", "/live.wav"};
  for (int round = 0; round < 12; ++round) {
    struct Live {
      HSTREAM source, played;
    };
    std::vector<Live> live;
    for (int i = 0; i < 2; ++i) {
      // Block mode and the route are picked at random, so sources differ in whether their length
      // is known and how they download.
      DWORD block = rng() % 2 ? BASS_STREAM_BLOCK : 0;
      HSTREAM source = BASS_StreamCreateURL(url(paths[rng() % 2]).c_str(), 0,
                                            BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | block, nullptr, nullptr);
      ASSERT_NE(source, 0u) << BASS_ErrorGetCode();
      // The tempo stream is played, not decoded, and it owns the URL source. Freeing it frees the
      // source as well.
      HSTREAM played = BASS_FX_TempoCreate(source, BASS_FX_FREESOURCE);
      ASSERT_NE(played, 0u);
      ASSERT_NE(BASS_ChannelSetDSP(played, count_pull, nullptr, 0), 0u);
      ASSERT_TRUE(BASS_ChannelPlay(played, FALSE));
      live.push_back({source, played});
    }
    // A decode stream read on this thread while its decoding thread runs ahead.
    HSTREAM decoded = BASS_StreamCreateURL(url("/tone.wav").c_str(), 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT,
                                           nullptr, nullptr);
    ASSERT_NE(decoded, 0u);
    std::vector<float> buf(2048);
    for (int k = 0; k < 8; ++k) {
      // 8192 bytes fill the 2048 floats of buf. Halfway through, a seek to 0 to 2.5 s lands while
      // the decoding thread is reading ahead.
      BASS_ChannelGetData(decoded, buf.data(), 8192 | BASS_DATA_FLOAT);
      if (k == 4) BASS_ChannelSetPosition(decoded, BASS_ChannelSeconds2Bytes(decoded, 0.5 * (rng() % 6)), BASS_POS_BYTE);
    }
    ASSERT_TRUE(mixer_turns(2));
    for (Live& l : live) {
      // Seeks reach the source (when it can) while its thread decodes.
      QWORD to = BASS_ChannelSeconds2Bytes(l.played, 0.25 * (rng() % 12));
      BASS_ChannelSetPosition(l.played, to, BASS_POS_BYTE);
      // Tempo goes from -20 to +39 while the source's thread is decoding.
      BASS_ChannelSetAttribute(l.played, BASS_ATTRIB_TEMPO, static_cast<float>(rng() % 60) - 20);
      BASS_ChannelGetPosition(l.played, BASS_POS_BYTE);
      BASS_ChannelGetTags(l.played, BASS_TAG_HTTP);
    }
    if (rng() % 2) {
      ASSERT_TRUE(mixer_turns(1));
    }
    for (Live& l : live) EXPECT_TRUE(BASS_StreamFree(l.played));
    EXPECT_TRUE(BASS_StreamFree(decoded));
  }
}

// Both streams are still playing when the engine is freed, so freeing it has to stop their
// download, decoding and mixing threads.
TEST_F(UrlThreadStress, FreeingTheEngineStopsUrlStreamsThatPlay) {
  for (int round = 0; round < 4; ++round) {
    for (const char* path : {"/tone.wav", "/live.wav"}) {
      HSTREAM source = BASS_StreamCreateURL(url(path).c_str(), 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT,
                                            nullptr, nullptr);
      ASSERT_NE(source, 0u) << BASS_ErrorGetCode();
      HSTREAM played = BASS_FX_TempoCreate(source, BASS_FX_FREESOURCE);
      ASSERT_NE(played, 0u);
      ASSERT_NE(BASS_ChannelSetDSP(played, count_pull, nullptr, 0), 0u);
      ASSERT_TRUE(BASS_ChannelPlay(played, FALSE));
    }
    ASSERT_TRUE(mixer_turns(2));
    ASSERT_TRUE(BASS_Free());
    // The engine is set up again so the next round and TearDown have one to work with.
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
  }
}

}  // namespace
