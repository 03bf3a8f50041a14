// The FFT and the center cancel stage, heard through the chain on decoding streams:
// the spectral path's latency and gains, the time-domain narrowing, a centred voice
// removed while a side instrument stays.
#include "audio/center_cancel.h"
#include "audio/fft_radix2.h"
#include "generated_streams.h"

#include <complex>
#include <cstring>

namespace {

using generated_test::GeneratedStreamTest;
using generated_test::Generator;

constexpr int kLatency = 4095;

TEST(FftRadix2, ForwardThenInverseGivesTheInputBack) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  for (int n : {2, 4, 8, 64, 1024, 2048, 4096}) {
    std::vector<std::complex<float>> data(static_cast<size_t>(n)), original;
    for (auto& v : data) v = {uniform(random), uniform(random)};
    original = data;
    fft_radix2(data.data(), n, false);
    fft_radix2(data.data(), n, true);
    for (int i = 0; i < n; ++i) {
      ASSERT_NEAR(data[i].real(), original[i].real(), 1e-4f) << "n " << n << " element " << i;
      ASSERT_NEAR(data[i].imag(), original[i].imag(), 1e-4f) << "n " << n << " element " << i;
    }
  }
}

TEST(FftRadix2, PutsACosineIntoItsTwoBinsUnscaled) {
  constexpr int n = 4096, bin = 100;
  std::vector<std::complex<float>> data(n);
  for (int i = 0; i < n; ++i) data[i] = {static_cast<float>(std::cos(generated_test::kTwoPi * bin * i / n)), 0.0f};
  fft_radix2(data.data(), n, false);
  for (int k = 0; k < n; ++k) {
    const float expected = (k == bin || k == n - bin) ? n / 2.0f : 0.0f;
    ASSERT_NEAR(std::abs(data[k]), expected, 0.05f) << "bin " << k;
  }
}

struct CancelCase {
  const char* name;
  float percent;
  bool as_float;
  // Left and right heard for the plain frame (l, r); delayed by the latency when positive.
  float gain;  // of the common part, after the overlap-add's 0.75
};
void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class CenterCancelOnCommonSound : public GeneratedStreamTest, public testing::WithParamInterface<CancelCase> {};

// Both channels the same: the spectral path scales every bin by 1 - |amount|, the
// overlap-add by 0.75, after 4095 frames of silence.
TEST_P(CenterCancelOnCommonSound, ScalesItAfterTheLatency) {
  const CancelCase& c = GetParam();
  const Generator same = generated_test::noise(3, 0.5f, false);
  const Generator both = [same](int64_t f, int) { return same(f, 0); };
  constexpr int frames = 40000;
  const std::vector<float> input = plain(both, frames);
  set_effect_group_enabled(GROUP_CENTER_CANCEL, true);
  set_effect_param(PARAM_CENTER_CANCEL, c.percent);
  const std::vector<float> heard = pull(play_generated(both, frames, 2, c.as_float), frames);
  ASSERT_EQ(heard.size(), input.size());
  ASSERT_NE(CenterCancel::instance(), nullptr);
  for (int f = 0; f < kLatency; ++f) ASSERT_EQ(heard[2 * f], 0.0f) << "frame " << f;
  // From the fourth hop on every frame has all four overlapping windows.
  const float tolerance = c.as_float ? 2e-4f : 4e-4f;
  for (int f = kLatency + 3 * 1024; f < frames; ++f) {
    const float expected = input[2 * (f - kLatency)] * c.gain;
    ASSERT_NEAR(heard[2 * f], expected, tolerance) << "frame " << f;
    ASSERT_NEAR(heard[2 * f + 1], expected, tolerance) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Amounts, CenterCancelOnCommonSound,
                         testing::Values(CancelCase{"Full", 100.0f, true, 0.0f},
                                         CancelCase{"Half", 50.0f, true, 0.375f},
                                         CancelCase{"Tenth", 10.0f, true, 0.675f},
                                         CancelCase{"HalfShortSamples", 50.0f, false, 0.375f}),
                         [](const auto& info) { return std::string(info.param.name); });

using CenterCancelStage = GeneratedStreamTest;

TEST_F(CenterCancelStage, RemovesACentredToneAndKeepsOneOnTheLeft) {
  const Generator voice = generated_test::tone(1000, 0.4);
  const Generator guitar = generated_test::tone(300, 0.4);
  const Generator mix = [=](int64_t f, int c) { return voice(f, c) + (c == 0 ? guitar(f, c) : 0.0f); };
  constexpr int frames = 60000;
  const std::vector<float> input = plain(mix, frames);
  set_effect_group_enabled(GROUP_CENTER_CANCEL, true);
  set_effect_param(PARAM_CENTER_CANCEL, 100.0f);
  const std::vector<float> heard = pull(play_generated(mix, frames), frames);
  ASSERT_EQ(heard.size(), input.size());
  const int64_t from = kLatency + 4096, to = frames;
  using generated_test::amplitude_at;
  const double voice_before = amplitude_at(input, 2, 0, from - kLatency, to - kLatency, 1000);
  for (int channel : {0, 1}) {
    const double voice_after = amplitude_at(heard, 2, channel, from, to, 1000);
    EXPECT_LT(generated_test::decibels(voice_after / voice_before), -30.0) << "channel " << channel;
  }
  const double guitar_before = amplitude_at(input, 2, 0, from - kLatency, to - kLatency, 300);
  const double guitar_after = amplitude_at(heard, 2, 0, from, to, 300);
  EXPECT_GT(generated_test::decibels(guitar_after / guitar_before), -6.0);
}

struct NarrowCase {
  const char* name;
  float percent;
  bool as_float;
  float side;  // what is left of the side signal
};
void PrintTo(const NarrowCase& c, std::ostream* os) { *os << c.name; }

class CenterCancelNarrowing : public GeneratedStreamTest, public testing::WithParamInterface<NarrowCase> {};

// Negative amounts act at once in the time domain: the mid stays, the side shrinks.
TEST_P(CenterCancelNarrowing, ShrinksTheSideWithoutDelay) {
  const NarrowCase& c = GetParam();
  const Generator left = generated_test::tone(440, 0.5), right = generated_test::tone(660, 0.3);
  const Generator stereo = [=](int64_t f, int ch) { return ch == 0 ? left(f, 0) : right(f, 1); };
  constexpr int frames = 20000;
  const std::vector<float> input = plain(stereo, frames);
  set_effect_group_enabled(GROUP_CENTER_CANCEL, true);
  set_effect_param(PARAM_CENTER_CANCEL, c.percent);
  const std::vector<float> heard = pull(play_generated(stereo, frames, 2, c.as_float), frames);
  ASSERT_EQ(heard.size(), input.size());
  const float tolerance = c.as_float ? 1e-6f : 4.0f / 32768.0f;
  for (int f = 0; f < frames; ++f) {
    const float l = input[2 * f], r = input[2 * f + 1];
    if (c.as_float && c.side == 1.0f) {
      ASSERT_EQ(heard[2 * f], l) << "frame " << f;
      ASSERT_EQ(heard[2 * f + 1], r) << "frame " << f;
      continue;
    }
    ASSERT_NEAR(heard[2 * f] + heard[2 * f + 1], l + r, tolerance) << "frame " << f;
    ASSERT_NEAR(heard[2 * f] - heard[2 * f + 1], (l - r) * c.side, tolerance) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Amounts, CenterCancelNarrowing,
                         testing::Values(NarrowCase{"Off", 0.0f, true, 1.0f}, NarrowCase{"Half", -50.0f, true, 0.5f},
                                         NarrowCase{"Mono", -100.0f, true, 0.0f},
                                         NarrowCase{"MonoShortSamples", -100.0f, false, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CenterCancelStage, LeavesAMonoStreamAlone) {
  set_effect_group_enabled(GROUP_CENTER_CANCEL, true);
  set_effect_param(PARAM_CENTER_CANCEL, 100.0f);
  const Generator sound = generated_test::tone(500, 0.5);
  const std::vector<float> input = plain(sound, 10000, 1);
  const DWORD stream = play_generated(sound, 10000, 1);
  EXPECT_NE(g_effect_handles.center_cancel_handle, 0u);
  const std::vector<float> heard = pull(stream, 10000, 1);
  ASSERT_EQ(heard.size(), input.size());
  EXPECT_EQ(std::memcmp(heard.data(), input.data(), input.size() * sizeof(float)), 0);
}

// Switched off and on again on the same stream, the stage comes back with the amount
// it finds then.
TEST_F(CenterCancelStage, FollowsTheGroupSwitch) {
  const Generator same = generated_test::noise(5, 0.5f, false);
  const Generator both = [same](int64_t f, int) { return same(f, 0); };
  set_effect_group_enabled(GROUP_CENTER_CANCEL, true);
  set_effect_param(PARAM_CENTER_CANCEL, -100.0f);
  const DWORD stream = play_generated(both, 30000);
  ASSERT_NE(g_effect_handles.center_cancel_handle, 0u);
  set_effect_group_enabled(GROUP_CENTER_CANCEL, false);
  EXPECT_EQ(g_effect_handles.center_cancel_handle, 0u);
  const std::vector<float> heard = pull(stream, 4096);
  for (int f = 0; f < 4096; ++f) ASSERT_EQ(heard[2 * f], same(f, 0));
}

}  // namespace
