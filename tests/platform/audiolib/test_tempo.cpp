// Tempo streams rendered through decode channels: speed, pitch and rate change what
// is heard; lengths, positions and seeks stay in the source's timeline.
#include "platform/audiolib/bass_fx.h"
#include "signal_measure.h"

using namespace fixtures;
using namespace measure;

namespace {

constexpr int kTempoRate = 44100;

class TempoTest : public EngineTest {
 protected:
  // A decode tempo stream over a float WAV of `pcm`; the source handle in `source`.
  HSTREAM open_tempo(const std::vector<float>& pcm, DWORD* source = nullptr) {
    std::string path = dir_.file("source.wav");
    write_float_wav(path, kTempoRate, 2, pcm);
    DWORD src = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    EXPECT_NE(src, 0u);
    if (source) *source = src;
    HSTREAM h = BASS_FX_TempoCreate(src, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_FX_FREESOURCE);
    EXPECT_NE(h, 0u) << BASS_ErrorGetCode();
    return h;
  }
  double position_seconds(HSTREAM h) {
    return BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE));
  }
};

struct SpeedCase {
  const char* name;
  float tempo, pitch, freq_factor;
  double seconds;  // rendered length of the 10 s source
  double hz;       // heard frequency of its 440 Hz
};

const SpeedCase kSpeedCases[] = {
    {"tempo_plus_100", 100, 0, 1, 5, 440},
    {"pitch_plus_12", 0, 12, 1, 10, 880},
    {"half_rate", 0, 0, 0.5f, 20, 220},
    {"tempo_minus_50_pitch_down", -50, -12, 1, 20, 220},
};

class TempoSpeed : public TempoTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(TempoSpeed, RendersTheExpectedLengthAndFrequency) {
  const SpeedCase& c = GetParam();
  HSTREAM h = open_tempo(sine(kTempoRate, 10, 440, 0.5));
  ASSERT_TRUE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO, c.tempo));
  ASSERT_TRUE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO_PITCH, c.pitch));
  ASSERT_TRUE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO_FREQ, kTempoRate * c.freq_factor));

  // The length is the source's whatever the speed.
  EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, BASS_ChannelGetLength(h, BASS_POS_BYTE)), 10.0, 1e-3);

  // Half of the output lies half-way through the source.
  int64_t half = static_cast<int64_t>(c.seconds / 2 * kTempoRate);
  std::vector<float> pcm = render(h, half);
  EXPECT_NEAR(position_seconds(h), 5.0, 0.1) << c.name;
  std::vector<float> rest = render(h);
  pcm.insert(pcm.end(), rest.begin(), rest.end());

  double seconds = pcm.size() / 2.0 / kTempoRate;
  EXPECT_NEAR(seconds, c.seconds, 0.1) << c.name;  // the stretcher's tail is included
  size_t mid = pcm.size() / 4;
  EXPECT_NEAR(frequency(channel_of(pcm, 2, 0, mid - kTempoRate / 2, mid + kTempoRate / 2), kTempoRate), c.hz,
              c.hz * 0.005)
      << c.name;
  EXPECT_NEAR(rms_db(channel_of(pcm, 2, 0, mid - kTempoRate / 2, mid + kTempoRate / 2)), 20 * std::log10(0.5 / std::sqrt(2.0)), 1.0);
  EXPECT_NEAR(position_seconds(h), 10.0, 0.01);
  EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_STOPPED));
  BASS_StreamFree(h);
}

INSTANTIATE_TEST_SUITE_P(Cases, TempoSpeed, ::testing::ValuesIn(kSpeedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A sweep whose frequency tells the time: 200 Hz + 40 Hz per second.
std::vector<float> time_sweep(double seconds) {
  int64_t frames = static_cast<int64_t>(seconds * kTempoRate);
  std::vector<float> pcm(frames * 2);
  for (int64_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / kTempoRate;
    float v = static_cast<float>(0.5 * std::sin(2 * kPi * (200 * t + 20 * t * t)));
    pcm[i * 2] = v;
    pcm[i * 2 + 1] = v;
  }
  return pcm;
}

TEST_F(TempoTest, FlushingSeekPlaysTheNewPlaceWithinOneBlock) {
  HSTREAM h = open_tempo(time_sweep(10));
  ASSERT_TRUE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO, 25));
  render(h, kTempoRate);  // one second in: the stretcher holds data of about 1.25 s
  ASSERT_TRUE(BASS_ChannelSetPosition(h, BASS_ChannelSeconds2Bytes(h, 5.0), BASS_POS_BYTE | BASS_POS_FLUSH));
  EXPECT_NEAR(position_seconds(h), 5.0, 1e-3);
  std::vector<float> block = render(h, 2048);
  ASSERT_EQ(block.size(), 4096u);
  EXPECT_NEAR(frequency(channel_of(block, 2, 0), kTempoRate), 400, 8);

  // And back before the old place.
  ASSERT_TRUE(BASS_ChannelSetPosition(h, BASS_ChannelSeconds2Bytes(h, 2.0), BASS_POS_BYTE | BASS_POS_FLUSH));
  block = render(h, 2048);
  EXPECT_NEAR(frequency(channel_of(block, 2, 0), kTempoRate), 280, 8);
  BASS_StreamFree(h);
}

TEST_F(TempoTest, OwnsItsSourceWhichAnswersQueriesUntilFreed) {
  DWORD src = 0;
  HSTREAM h = open_tempo(sine(kTempoRate, 1, 440, 0.5), &src);
  BASS_CHANNELINFO info{};
  EXPECT_TRUE(BASS_ChannelGetInfo(src, &info));
  EXPECT_EQ(info.freq, DWORD(kTempoRate));
  float source_rate = -1, tempo_rate = -2;
  EXPECT_TRUE(BASS_ChannelGetAttribute(src, BASS_ATTRIB_BITRATE, &source_rate));
  EXPECT_TRUE(BASS_ChannelGetAttribute(h, BASS_ATTRIB_BITRATE, &tempo_rate));
  EXPECT_EQ(source_rate, tempo_rate);
  EXPECT_EQ(BASS_FX_TempoGetSource(h), src);

  ASSERT_TRUE(BASS_StreamFree(h));
  EXPECT_FALSE(BASS_ChannelGetInfo(src, &info));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  EXPECT_FALSE(BASS_StreamFree(src));  // harmless on a freed handle
}

TEST_F(TempoTest, RefusesAPlayedSourceAndKeepsASourceItDoesNotOwn) {
  std::string path = dir_.file("tone.wav");
  write_tone_wav(path, kTempoRate, 2, 0.5);
  DWORD played = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_SAMPLE_FLOAT);
  ASSERT_NE(played, 0u);
  EXPECT_EQ(BASS_FX_TempoCreate(played, BASS_SAMPLE_FLOAT), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DECODE);

  DWORD src = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  HSTREAM h = BASS_FX_TempoCreate(src, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  ASSERT_NE(h, 0u);
  BASS_StreamFree(h);
  BASS_CHANNELINFO info{};
  EXPECT_TRUE(BASS_ChannelGetInfo(src, &info));
  BASS_StreamFree(src);
  BASS_StreamFree(played);
}

// A rate the stretcher cannot work at comes from the file: refused, never thrown.
TEST_F(TempoTest, RefusesASourceRateTheStretcherCannotTake) {
  std::string path = dir_.file("fast.wav");
  write_tone_wav(path, 2000000, 2, 0.01);
  DWORD src = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  ASSERT_NE(src, 0u) << BASS_ErrorGetCode();
  EXPECT_EQ(BASS_FX_TempoCreate(src, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FORMAT);
  BASS_StreamFree(src);
}

TEST_F(TempoTest, AttributesReadBackWhatWasSet) {
  HSTREAM h = open_tempo(sine(kTempoRate, 0.5, 440, 0.5));
  const std::pair<DWORD, float> kSet[] = {
      {BASS_ATTRIB_TEMPO, 50},
      {BASS_ATTRIB_TEMPO_PITCH, -3},
      {BASS_ATTRIB_TEMPO_FREQ, 48000},
      {BASS_ATTRIB_TEMPO_OPTION_USE_AA_FILTER, 0},
      {BASS_ATTRIB_TEMPO_OPTION_AA_FILTER_LENGTH, 64},
      {BASS_ATTRIB_TEMPO_OPTION_USE_QUICKALGO, 1},
      {BASS_ATTRIB_TEMPO_OPTION_SEQUENCE_MS, 0},
      {BASS_ATTRIB_TEMPO_OPTION_SEEKWINDOW_MS, 0},
      {BASS_ATTRIB_TEMPO_OPTION_OVERLAP_MS, 12},
      {BASS_ATTRIB_TEMPO_OPTION_PREVENT_CLICK, 1},
  };
  for (auto [attrib, value] : kSet) {
    ASSERT_TRUE(BASS_ChannelSetAttribute(h, attrib, value)) << std::hex << attrib;
    float back = -999;
    ASSERT_TRUE(BASS_ChannelGetAttribute(h, attrib, &back));
    EXPECT_EQ(back, value) << std::hex << attrib;
  }
  // Automatic sequence and seek window still render.
  EXPECT_FALSE(render(h).empty());
  BASS_StreamFree(h);
}

TEST_F(TempoTest, ParameterChangesStayContinuousWithPreventClick) {
  struct Change {
    DWORD attrib;
    float value;
    bool crosses;  // takes the resampling ratio across 1, where only prevent-click is smooth
  };
  const Change kChanges[] = {{BASS_ATTRIB_TEMPO_PITCH, 5, true},
                             {BASS_ATTRIB_TEMPO_PITCH, -4, false},
                             {BASS_ATTRIB_TEMPO, 60, false},
                             {BASS_ATTRIB_TEMPO_FREQ, kTempoRate * 1.3f, true}};
  for (float prevent_click : {0.0f, 1.0f})
    for (const Change& c : kChanges) {
      HSTREAM h = open_tempo(sine(kTempoRate, 3, 220, 0.5));
      BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO_OPTION_PREVENT_CLICK, prevent_click);
      std::vector<float> pcm = render(h, kTempoRate);
      ASSERT_TRUE(BASS_ChannelSetAttribute(h, c.attrib, c.value));
      std::vector<float> more = render(h, kTempoRate / 2);
      pcm.insert(pcm.end(), more.begin(), more.end());
      // A 0.5 sine moves at most 0.5 x 2 pi x f / 44100 per frame: about 0.016 at
      // 220 Hz and 0.022 after a rise of 5 semitones. A click would be far above that.
      float worst = 0;
      for (size_t i = 2 * (kTempoRate - 64); i + 2 < pcm.size(); i += 2)
        worst = std::max(worst, std::fabs(pcm[i + 2] - pcm[i]));
      if (prevent_click != 0 || !c.crosses) {
        EXPECT_LT(worst, 0.05f) << std::hex << c.attrib << " prevent click " << prevent_click;
      }
      // Nothing is lost or repeated: the sound keeps its level.
      EXPECT_NEAR(rms_db(channel_of(pcm, 2, 0, kTempoRate, kTempoRate + kTempoRate / 2)), 20 * std::log10(0.5 / std::sqrt(2.0)), 1.0);
      BASS_StreamFree(h);
    }
}

}  // namespace

namespace {

TEST_F(TempoTest, PlayedPositionFollowsTheSourceAndSurvivesPause) {
  // Twice the speed, once by tempo and once by the channel's own frequency.
  const std::pair<DWORD, float> kFaster[] = {{BASS_ATTRIB_TEMPO, 100}, {BASS_ATTRIB_FREQ, 2.0f * kTempoRate}};
  std::string path = dir_.file("long.wav");
  write_float_wav(path, kTempoRate, 2, sine(kTempoRate, 5, 440, 0.3));
  for (auto [attrib, value] : kFaster) {
    DWORD src = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    HSTREAM h = BASS_FX_TempoCreate(src, BASS_SAMPLE_FLOAT | BASS_FX_FREESOURCE);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(BASS_ChannelSetAttribute(h, attrib, value));
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(BASS_ChannelPause(h));
    double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double pos = position_seconds(h);
    // Twice the time that went by, less what was still buffered for the device.
    EXPECT_GT(pos, 2 * played - 0.35) << std::hex << attrib;
    EXPECT_LT(pos, 2 * played + 0.05) << std::hex << attrib;
    // Pausing rewinds to what was heard; the position does not move on.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_NEAR(position_seconds(h), pos, 0.01);
    BASS_StreamFree(h);
  }
}

}  // namespace

namespace {

TEST_F(TempoTest, EndSyncComesAfterTheStretchersTail) {
  HSTREAM h = open_tempo(sine(kTempoRate, 1, 440, 0.5));
  BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO, -20);
  struct Ended {
    int calls = 0;
  } ended;
  ASSERT_NE(BASS_ChannelSetSync(h, BASS_SYNC_END, 0,
                                [](HSYNC, DWORD, DWORD, void* user) { ++static_cast<Ended*>(user)->calls; },
                                &ended),
            0u);
  std::vector<float> buf(2 * 1024);
  int64_t frames = 0, frames_at_end = -1;
  for (;;) {
    DWORD r = BASS_ChannelGetData(h, buf.data(), static_cast<DWORD>(buf.size() * 4) | BASS_DATA_FLOAT);
    if (ended.calls > 0 && frames_at_end < 0) frames_at_end = frames + (r == DWORD(-1) ? 0 : r / 8);
    if (r == DWORD(-1) || r == 0) break;
    frames += r / 8;
  }
  EXPECT_EQ(ended.calls, 1);
  EXPECT_EQ(frames_at_end, frames);
  EXPECT_NEAR(frames / static_cast<double>(kTempoRate), 1.25, 0.05);  // the slowed second, tail included
  BASS_StreamFree(h);
}

}  // namespace
