// The software volume and the stereo width stage, heard through the chain on
// decoding streams: exact gains, mute, unit levels untouched, mono passed through.
#include "audio/stereo_volume_dsp.h"
#include "effects_fixture.h"

#include <cstring>

namespace {

using effects_test::EffectsTest;

constexpr int kStereoFrames = 20000;

// Compares raw bytes rather than float values, so -0.0 against 0.0 counts as a difference, and a
// size mismatch returns false before memcmp runs.
bool bit_identical(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct VolumeCase {
  const char* name;
  float volume;
  bool amplify;
  bool muted;
  // Worked from the case's settings: the volume squared, or 0 whenever muted, whatever the volume.
  float gain;  // what every sample is multiplied by
};
// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.name; }

using SoftwareVolume = EffectsTest;
class SoftwareVolumeLevels : public EffectsTest, public testing::WithParamInterface<VolumeCase> {};

TEST_P(SoftwareVolumeLevels, MultipliesEverySampleByTheSquareOfTheLevel) {
  const VolumeCase& c = GetParam();
  // All three globals and the volume parameter are set before play_stream, so the first pulled
  // block already carries them.
  g_allow_amplify = c.amplify;
  set_effect_param(PARAM_VOLUME, c.volume);
  g_muted = c.muted;
  const std::vector<float> plain = reference(kStereoFrames);
  const std::vector<float> heard = pull(play_stream(), kStereoFrames);
  ASSERT_EQ(heard.size(), plain.size());
  // At unit gain the samples must come through byte for byte, not merely compare equal after a
  // multiply.
  if (c.gain == 1.0f) {
    EXPECT_TRUE(bit_identical(heard, plain));
    return;
  }
  // Exact equality: each output sample must equal the reference times the gain as a float product,
  // e.g. Half: volume 0.5 gives 0.5 * 0.5 = 0.25.
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(heard[i], plain[i] * c.gain) << "sample " << i;
}

// Muted cases expect 0 at any volume, and Amplified (2.0, amplify on) expects 2 * 2 = 4.
INSTANTIATE_TEST_SUITE_P(Levels, SoftwareVolumeLevels,
                         testing::Values(VolumeCase{"Half", 0.5f, false, false, 0.25f},
                                         VolumeCase{"Full", 1.0f, false, false, 1.0f},
                                         VolumeCase{"Muted", 1.0f, false, true, 0.0f},
                                         VolumeCase{"MutedAtHalf", 0.5f, false, true, 0.0f},
                                         VolumeCase{"Amplified", 2.0f, true, false, 4.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// One stream pulled in three 4096-frame blocks: unchanged, then after the volume drops to 0.5,
// then after mute; each block is checked against its own slice of a 3 * 4096-frame reference.
TEST_F(SoftwareVolume, FollowsVolumeAndMuteChangedWhilePlaying) {
  const std::vector<float> plain = reference(3 * 4096);
  const DWORD stream = play_stream();
  std::vector<float> heard = pull(stream, 4096);
  set_effect_param(PARAM_VOLUME, 0.5f);
  const std::vector<float> halved = pull(stream, 4096);
  g_muted = true;
  const std::vector<float> muted = pull(stream, 4096);
  ASSERT_EQ(heard.size() + halved.size() + muted.size(), plain.size());
  for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], plain[i]);
  // The halved block starts at reference offset heard.size(), and its gain is 0.5 squared.
  for (size_t i = 0; i < halved.size(); ++i) ASSERT_EQ(halved[i], plain[heard.size() + i] * 0.25f);
  for (float s : muted) ASSERT_EQ(s, 0.0f);
}

TEST_F(SoftwareVolume, DoesNothingInTheLegacyMode) {
  g_legacy_volume = true;
  set_effect_param(PARAM_VOLUME, 0.5f);
  g_muted = true;
  const std::vector<float> plain = reference(kStereoFrames);
  const DWORD stream = make_stream();
  // The DSP is put on a fresh stream by hand; a zero handle would mean it was never attached, and
  // the identity check below would prove nothing.
  ASSERT_NE(BASS_ChannelSetDSP(stream, volume_dsp, nullptr, 0), 0u);
  EXPECT_TRUE(bit_identical(pull(stream, kStereoFrames), plain));
}

struct WidthCase {
  const char* name;
  float width;  // percent
  bool as_float;
};
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

using StereoWidth = EffectsTest;
class StereoWidthLevels : public EffectsTest, public testing::WithParamInterface<WidthCase> {};

// Left and right as mid and side: the side is scaled, the mid kept.
TEST_P(StereoWidthLevels, ScalesTheSideAndKeepsTheMid) {
  const WidthCase& c = GetParam();
  set_effect_group_enabled(GROUP_STEREO_WIDTH, true);
  set_effect_param(PARAM_STEREO_WIDTH, c.width);
  const std::vector<float> plain = reference(kStereoFrames, 2, c.as_float);
  const std::vector<float> heard = pull(play_stream(2, c.as_float), kStereoFrames);
  ASSERT_EQ(heard.size(), plain.size());
  if (c.width == 100.0f) {
    EXPECT_TRUE(bit_identical(heard, plain));
    return;
  }
  // Width as a fraction: 150 % gives w = 1.5, 0 % gives 0.
  const float w = c.width / 100.0f;
  // Short samples are cut to 16 bits on the way out of the stage.
  const float tolerance = c.as_float ? 1e-6f : 4.0f / 32768.0f;
  // Samples are interleaved left, right, so i steps by whole frames.
  for (size_t i = 0; i < plain.size(); i += 2) {
    const float l = plain[i], r = plain[i + 1];
    // Only with float samples is width 0 checked exactly: both channels become the mean, e.g. l =
    // 0.6, r = 0.2 gives 0.4 and 0.4.
    if (c.width == 0.0f && c.as_float) {
      ASSERT_EQ(heard[i], (l + r) * 0.5f) << "frame " << i / 2;
      ASSERT_EQ(heard[i + 1], heard[i]) << "frame " << i / 2;
    }
    // The difference is the side, scaled by w: at Half, 0.6 and 0.2 give (0.6 - 0.2) * 0.5 = 0.2;
    // the sum, the mid, stays 0.8.
    ASSERT_NEAR(heard[i] - heard[i + 1], (l - r) * w, tolerance) << "frame " << i / 2;
    ASSERT_NEAR(heard[i] + heard[i + 1], l + r, tolerance) << "frame " << i / 2;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, StereoWidthLevels,
                         testing::Values(WidthCase{"Mono", 0.0f, true}, WidthCase{"Half", 50.0f, true},
                                         WidthCase{"Unchanged", 100.0f, true}, WidthCase{"Double", 200.0f, true},
                                         WidthCase{"MonoShortSamples", 0.0f, false},
                                         WidthCase{"WiderShortSamples", 150.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StereoWidth, PassesAMonoStreamUnchanged) {
  set_effect_group_enabled(GROUP_STEREO_WIDTH, true);
  set_effect_param(PARAM_STEREO_WIDTH, 0.0f);
  const std::vector<float> plain = reference(kStereoFrames, 1);
  const DWORD stream = play_stream(1);
  // The stage is still installed on a one-channel stream, yet even at width 0 its samples must
  // pass through bit for bit.
  EXPECT_NE(g_effect_handles.stereo_width_handle, 0u);
  EXPECT_TRUE(bit_identical(pull(stream, kStereoFrames, 1), plain));
}

}  // namespace
