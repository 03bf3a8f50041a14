// Built-in effects measured on rendered sound: echo repeats, EQ band gains,
// compression, reverb decay, parameter blocks and the shared order with DSP stages.
#include "platform/audiolib/bass_fx.h"
#include "signal_measure.h"

using namespace fixtures;
using namespace measure;

namespace {

constexpr int kFxRate = 44100;

Signal impulse() {
  return [](int64_t f, int) { return f == 0 ? 1.0f : 0.0f; };
}

Signal tone(double hz, double amp) {
  return [hz, amp](int64_t f, int c) { return tone_sample(f, c, kFxRate, hz, amp); };
}

HFX attach(HSTREAM h, DWORD type, const void* params, int priority = 0) {
  HFX fx = BASS_ChannelSetFX(h, type, priority);
  EXPECT_NE(fx, 0u);
  EXPECT_TRUE(BASS_FXSetParameters(fx, params));
  return fx;
}

class FxTest : public EngineTest {};

TEST_F(FxTest, EchoRepeatsAtTheDelayWithTheFeedbackRatio) {
  SignalStream s(impulse(), kFxRate);
  BASS_BFX_ECHO4 echo{1.0f, 0.5f, 0.6f, 0.1f, FALSE, BASS_BFX_CHANALL};
  attach(s.handle(), BASS_FX_BFX_ECHO4, &echo);
  std::vector<float> left = channel_of(render(s.handle()), 2, 0);
  ASSERT_GE(left.size(), size_t(kFxRate));
  const int d = kFxRate / 10;
  EXPECT_FLOAT_EQ(left[0], 1.0f);
  float expected = 0.5f;
  for (int k = 1; k <= 4; ++k, expected *= 0.6f) {
    EXPECT_NEAR(left[k * d], expected, 1e-6) << "repeat " << k;
    EXPECT_NEAR(left[k * d - 1], 0.0f, 1e-6);
    EXPECT_NEAR(left[k * d + 1], 0.0f, 1e-6);
  }
}

TEST_F(FxTest, StereoEchoCrossesTheRepeatsOver) {
  SignalStream s([](int64_t f, int c) { return f == 0 && c == 0 ? 1.0f : 0.0f; }, kFxRate);
  BASS_BFX_ECHO4 echo{0.0f, 1.0f, 0.5f, 0.05f, TRUE, BASS_BFX_CHANALL};
  attach(s.handle(), BASS_FX_BFX_ECHO4, &echo);
  std::vector<float> pcm = render(s.handle());
  const int d = kFxRate / 20;
  EXPECT_NEAR(pcm[2 * d], 1.0f, 1e-6);          // first repeat on the left
  EXPECT_NEAR(pcm[2 * (2 * d) + 1], 0.5f, 1e-6);  // the next one on the right
  EXPECT_NEAR(pcm[2 * (2 * d)], 0.0f, 1e-6);
}

struct EqCase {
  const char* name;
  float centre, gain, bandwidth, q, tone_hz;
  double expected_db, tolerance_db;
};

const EqCase kEqCases[] = {
    {"boost_at_centre", 1000, 6, 2.5f, 0, 1000, 6, 0.5},
    {"cut_at_centre", 1000, -9, 1, 0, 1000, -9, 0.5},
    {"three_octaves_up", 1000, 6, 2.5f, 0, 8000, 0, 1},
    {"three_octaves_down", 1000, -6, 2.5f, 0, 125, 0, 1},
    {"q_at_centre", 3000, 8, 0, 2.0f, 3000, 8, 0.5},
    {"q_three_octaves_up", 1000, 12, 0, 2.0f, 8000, 0, 1},
    {"bass_band_at_50", 50, 10, 2.5f, 0, 50, 10, 0.5},
};

class EqBand : public FxTest, public ::testing::WithParamInterface<EqCase> {};

TEST_P(EqBand, ChangesTheToneByTheBandGain) {
  const EqCase& c = GetParam();
  SignalStream s(tone(c.tone_hz, 0.25), kFxRate);
  BASS_BFX_PEAKEQ eq{0, c.bandwidth, c.q, c.centre, c.gain, BASS_BFX_CHANALL};
  attach(s.handle(), BASS_FX_BFX_PEAKEQ, &eq);
  std::vector<float> pcm = render(s.handle());
  // Skip the filter's settling; compare with the dry tone's level.
  double level = rms_db(channel_of(pcm, 2, 0, kFxRate / 2));
  double dry = 20 * std::log10(0.25 / std::sqrt(2.0));
  EXPECT_NEAR(level - dry, c.expected_db, c.tolerance_db) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, EqBand, ::testing::ValuesIn(kEqCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FxTest, EqCentreOutsideTheBandStaysStable) {
  for (float centre : {0.0f, 22050.0f, 30000.0f}) {
    SignalStream s(tone(5000, 0.5), kFxRate / 2);
    BASS_BFX_PEAKEQ eq{0, 2.5f, 0, centre, 15, BASS_BFX_CHANALL};
    attach(s.handle(), BASS_FX_BFX_PEAKEQ, &eq);
    std::vector<float> pcm = render(s.handle());
    for (float v : pcm) ASSERT_TRUE(std::isfinite(v)) << centre;
    EXPECT_LT(peak_db(pcm), 20 * std::log10(0.5) + 15.5) << centre;
  }
}

TEST_F(FxTest, CompressorReducesLevelAboveThresholdByTheRatio) {
  struct Case {
    double amp;
    float threshold, ratio, gain;
    double expected_peak_db;
  };
  // -6 dB peak over -20 dB at 4:1 comes out at -20 + 14/4; below threshold only the gain.
  const Case kCases[] = {{0.5, -20, 4, 0, -20 + (20 * std::log10(0.5) + 20) / 4},
                         {0.5, -12, 2, 3, -12 + (20 * std::log10(0.5) + 12) / 2 + 3},
                         {0.05, -20, 4, 0, 20 * std::log10(0.05)}};
  for (const Case& c : kCases) {
    SignalStream s(tone(440, c.amp), kFxRate);
    BASS_BFX_COMPRESSOR2 comp{c.gain, c.threshold, c.ratio, 1.0f, 200.0f, BASS_BFX_CHANALL};
    attach(s.handle(), BASS_FX_BFX_COMPRESSOR2, &comp);
    std::vector<float> pcm = render(s.handle());
    EXPECT_NEAR(peak_db(channel_of(pcm, 2, 0, kFxRate / 2)), c.expected_peak_db, 0.5)
        << c.threshold << " " << c.ratio;
  }
}

TEST_F(FxTest, VolumeScalesTheSelectedChannels) {
  SignalStream s(tone(440, 0.5), 4096);
  BASS_BFX_VOLUME vol{2, 0.25f};  // the second channel only
  attach(s.handle(), BASS_FX_BFX_VOLUME, &vol);
  std::vector<float> pcm = render(s.handle());
  for (int64_t i = 0; i < 4096; ++i) {
    ASSERT_FLOAT_EQ(pcm[i * 2], tone_sample(i, 0, kFxRate, 440, 0.5));
    ASSERT_FLOAT_EQ(pcm[i * 2 + 1], tone_sample(i, 1, kFxRate, 440, 0.5) * 0.25f);
  }
}

struct ReverbCase {
  const char* name;
  DWORD type;
  BASS_DX8_REVERB dx8;
  BASS_DX8_I3DL2REVERB i3dl2;
  double seconds;
};

const ReverbCase kReverbCases[] = {
    {"dx8_1000ms", BASS_FX_DX8_REVERB, {0, 0, 1000, 0.999f}, {}, 1.0},
    {"dx8_2500ms", BASS_FX_DX8_REVERB, {0, -6, 2500, 0.999f}, {}, 2.5},
    {"i3dl2_1_5s", BASS_FX_DX8_I3DL2REVERB, {},
     {-1000, 0, 0, 1.5f, 1.0f, -2602, 0.007f, 200, 0.011f, 100, 100, 5000}, 1.5},
    {"i3dl2_0_8s_sparse", BASS_FX_DX8_I3DL2REVERB, {},
     {0, 0, 0, 0.8f, 1.0f, -10000, 0.0f, 0, 0.02f, 30, 20, 5000}, 0.8},
};

class ReverbDecay : public FxTest, public ::testing::WithParamInterface<ReverbCase> {};

TEST_P(ReverbDecay, TailFallsSixtyDecibelsInTheReverbTime) {
  const ReverbCase& c = GetParam();
  SignalStream s(impulse(), static_cast<int64_t>(kFxRate * (c.seconds * 1.5 + 0.5)));
  if (c.type == BASS_FX_DX8_REVERB)
    attach(s.handle(), c.type, &c.dx8);
  else
    attach(s.handle(), c.type, &c.i3dl2);
  std::vector<float> left = channel_of(render(s.handle()), 2, 0);
  left[0] = 0;  // the dry impulse
  EXPECT_NEAR(decay_time_60(left, kFxRate), c.seconds, c.seconds * 0.15) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReverbDecay, ::testing::ValuesIn(kReverbCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FxTest, ShorterHighFrequencyDecayDarkensTheTail) {
  auto tail_hf_share = [&](float ratio) {
    SignalStream s(impulse(), kFxRate * 2);
    BASS_DX8_REVERB r{0, 0, 1500, ratio};
    attach(s.handle(), BASS_FX_DX8_REVERB, &r);
    std::vector<float> x = channel_of(render(s.handle()), 2, 0, kFxRate / 2);
    double all = 0, diff = 0;
    for (size_t i = 1; i < x.size(); ++i) {
      all += x[i] * x[i];
      diff += (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
    }
    return diff / all;  // weighted towards high frequencies
  };
  EXPECT_LT(tail_hf_share(0.1f), tail_hf_share(0.999f) * 0.5);
}

TEST_F(FxTest, FreeverbAddsATailAndFreezeHoldsIt) {
  SignalStream s(impulse(), kFxRate);
  BASS_BFX_FREEVERB fv{1.0f, 1.5f, 0.8f, 0.5f, 1.0f, 0, BASS_BFX_CHANALL};
  attach(s.handle(), BASS_FX_BFX_FREEVERB, &fv);
  std::vector<float> left = channel_of(render(s.handle()), 2, 0);
  EXPECT_FLOAT_EQ(left[0], 1.0f);
  double early = rms_db(std::vector<float>(left.begin() + 2000, left.begin() + 6000));
  double late = rms_db(std::vector<float>(left.begin() + 30000, left.begin() + 34000));
  EXPECT_GT(early, -60);
  EXPECT_LT(late, early - 6);
}

struct Block {
  DWORD type;
  std::vector<uint8_t> bytes;
};

template <class T>
Block block(DWORD type, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  return Block{type, std::vector<uint8_t>(p, p + sizeof(T))};
}

std::vector<Block> every_effect() {
  return {
      block(BASS_FX_BFX_FREEVERB, BASS_BFX_FREEVERB{0.7f, 0.9f, 0.5f, 0.5f, 1.0f, 0, -1}),
      block(BASS_FX_DX8_REVERB, BASS_DX8_REVERB{0, -10, 1000, 0.5f}),
      block(BASS_FX_DX8_I3DL2REVERB,
            BASS_DX8_I3DL2REVERB{-1500, 0, 0, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100, 100, 5000}),
      block(BASS_FX_BFX_ECHO4, BASS_BFX_ECHO4{0.7f, 0.3f, 0.4f, 0.3f, TRUE, -1}),
      block(BASS_FX_BFX_PEAKEQ, BASS_BFX_PEAKEQ{0, 2.5f, 0, 12000, 6, -1}),
      block(BASS_FX_BFX_COMPRESSOR2, BASS_BFX_COMPRESSOR2{0, -20, 4, 20, 200, -1}),
      block(BASS_FX_BFX_VOLUME, BASS_BFX_VOLUME{-1, 0.501f}),
  };
}

TEST_F(FxTest, GetParametersReturnsTheBlockLastWritten) {
  SignalStream s(tone(440, 0.5), kFxRate);
  for (const Block& b : every_effect()) {
    HFX fx = attach(s.handle(), b.type, b.bytes.data());
    std::vector<uint8_t> back(b.bytes.size(), 0xEE);
    ASSERT_TRUE(BASS_FXGetParameters(fx, back.data())) << std::hex << b.type;
    EXPECT_EQ(back, b.bytes) << std::hex << b.type;
    EXPECT_TRUE(BASS_ChannelRemoveFX(s.handle(), fx));
    EXPECT_FALSE(BASS_FXGetParameters(fx, back.data()));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  }
  EXPECT_EQ(BASS_ChannelSetFX(s.handle(), 0x7777, 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);
}

TEST_F(FxTest, RemovingAnEffectRestoresTheDrySignalExactly) {
  for (const Block& b : every_effect()) {
    const int64_t n = 8192;
    SignalStream s(tone(440, 0.5), 3 * n);
    HFX fx = attach(s.handle(), b.type, b.bytes.data());
    std::vector<float> wet = render(s.handle(), n);
    ASSERT_TRUE(BASS_ChannelRemoveFX(s.handle(), fx));
    std::vector<float> dry = render(s.handle(), n);
    bool changed = false;
    for (int64_t i = 0; i < n * 2; ++i) changed |= std::fabs(wet[i] - tone_sample(i / 2, i % 2, kFxRate, 440, 0.5)) > 1e-3;
    EXPECT_TRUE(changed) << std::hex << b.type;
    for (int64_t i = 0; i < n; ++i)
      for (int c = 0; c < 2; ++c)
        ASSERT_EQ(dry[i * 2 + c], tone_sample(n + i, c, kFxRate, 440, 0.5)) << std::hex << b.type;
  }
}

TEST_F(FxTest, EffectsAndDspProceduresShareOnePriorityOrder) {
  struct Seen {
    float peak = 0;
  };
  auto record = [](HDSP, DWORD, void* buffer, DWORD length, void* user) {
    auto* seen = static_cast<Seen*>(user);
    const float* f = static_cast<const float*>(buffer);
    for (DWORD i = 0; i < length / 4; ++i) seen->peak = std::max(seen->peak, std::fabs(f[i]));
  };
  SignalStream s(tone(440, 0.8), 8192);
  Seen before, after;
  BASS_ChannelSetDSP(s.handle(), record, &after, -1);
  BASS_BFX_VOLUME vol{-1, 0.5f};
  attach(s.handle(), BASS_FX_BFX_VOLUME, &vol, 0);
  BASS_ChannelSetDSP(s.handle(), record, &before, 1);
  render(s.handle());
  EXPECT_NEAR(before.peak, 0.8f, 1e-3);
  EXPECT_NEAR(after.peak, 0.4f, 1e-3);
}

TEST_F(FxTest, EffectsOfAFreedChannelAreGone) {
  auto s = std::make_unique<SignalStream>(tone(440, 0.5), 4096);
  BASS_BFX_VOLUME vol{-1, 0.5f};
  HFX fx = attach(s->handle(), BASS_FX_BFX_VOLUME, &vol);
  DWORD h = s->handle();
  s.reset();
  EXPECT_FALSE(BASS_FXSetParameters(fx, &vol));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  EXPECT_FALSE(BASS_ChannelRemoveFX(h, fx));
  EXPECT_EQ(BASS_ChannelSetFX(h, BASS_FX_BFX_VOLUME, 0), 0u);
}

}  // namespace
