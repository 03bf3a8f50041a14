// Setting parameters: ranges and refused values, the stream parameters reaching the
// played stream (live or not), the EQ preamp heard on a decoding stream (also when
// changed while it runs), and new values written into the blocks of attached effects.
#include "audio/tempo_processor.h"
#include "effects_fixture.h"

#include <limits>

namespace {

using effects_test::EffectsTest;
using EffectParams = EffectsTest;

// NaN and infinity test that non-numbers fall back to the default.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct StoredCase {
  const char* name;
  int id;
  float value;
  // Value given to g_allow_amplify before the parameter is set, because the volume's upper bound
  // depends on it.
  bool amplify;
  float stored;
};
void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

class EffectParamValues : public EffectsTest, public testing::WithParamInterface<StoredCase> {};

TEST_P(EffectParamValues, AreClampedToTheirRangeAndNonNumbersGiveTheDefault) {
  const StoredCase& c = GetParam();
  g_allow_amplify = c.amplify;
  set_effect_param(c.id, c.value);
  // The getter and the raw array must agree on the stored value.
  EXPECT_EQ(get_effect_param(c.id), c.stored);
  EXPECT_EQ(g_effect_param_values[c.id], c.stored);
}

// Volume is capped at 1 without amplify and at 4 with it. NaN and ±infinity give the default
// rather than a bound, so infinity gives 1 even with amplify on.
INSTANTIATE_TEST_SUITE_P(
    Values, EffectParamValues,
    testing::Values(StoredCase{"VolumeCappedWithoutAmplify", PARAM_VOLUME, 2.5f, false, 1.0f},
                    StoredCase{"VolumeAmplified", PARAM_VOLUME, 2.5f, true, 2.5f},
                    StoredCase{"VolumeAmplifiedAtMost4", PARAM_VOLUME, 9.0f, true, 4.0f},
                    StoredCase{"RateAtLeastAQuarter", PARAM_RATE, 0.1f, false, 0.25f},
                    StoredCase{"PreampBelowItsMinimum", PARAM_EQ_PREAMP, -40.0f, false, -15.0f},
                    StoredCase{"PreampAboveItsMaximum", PARAM_EQ_PREAMP, 3.0f, false, 0.0f},
                    StoredCase{"AttackAtLeastItsMinimum", PARAM_COMP_ATTACK, 0.0f, false, 0.01f},
                    StoredCase{"WidthNaN", PARAM_STEREO_WIDTH, kNaN, false, 100.0f},
                    StoredCase{"RotationMinusInfinity", PARAM_SPATIAL_ROTATION, -kInf, false, 0.0f},
                    StoredCase{"VolumeInfinity", PARAM_VOLUME, kInf, true, 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EffectParams, UnknownIdsChangeNothingAndResetLeavesTheStreamVariables) {
  // Decay is moved off its default so that the reset below has something to restore.
  set_effect_param(PARAM_I3DL2_DECAY, 5.0f);
  g_volume = 0.3f;
  const std::vector<float> before(g_effect_param_values, g_effect_param_values + kEffectParamCount);
  // 40 and -1 lie outside the ids, and setting them must leave every stored value as it was.
  set_effect_param(40, 1.0f);
  set_effect_param(-1, 1.0f);
  EXPECT_EQ(std::vector<float>(g_effect_param_values, g_effect_param_values + kEffectParamCount), before);
  EXPECT_EQ(find_effect_param_info(38), nullptr);
  // Reading an unknown id gives 0.
  EXPECT_EQ(get_effect_param(40), 0.0f);

  reset_effect_params();
  EXPECT_FLOAT_EQ(get_effect_param(PARAM_I3DL2_DECAY), 1.49f);
  // The volume reads back g_volume, and reset_effect_params leaves that variable alone.
  EXPECT_FLOAT_EQ(get_effect_param(PARAM_VOLUME), 0.3f);
}

struct StreamParamCase {
  const char* name;
  bool live;
  int id;
  float value;
  float stored;
  // What the played stream is left with.
  float tempo;
  float pitch;
  float frequency;
};
void PrintTo(const StreamParamCase& c, std::ostream* os) { *os << c.name; }

class StreamParams : public EffectsTest, public testing::WithParamInterface<StreamParamCase> {
 protected:
  // The stream variables are cleared before each case, so a value left by an earlier case cannot
  // reach this one.
  void SetUp() override {
    EffectsTest::SetUp();
    put_stream_variables_back();
  }
  void TearDown() override {
    // The processor made for this case is destroyed before the variables are put back.
    destroy_tempo_processor();
    put_stream_variables_back();
    EffectsTest::TearDown();
  }
  static void put_stream_variables_back() {
    g_tempo_percent = 0.0f;
    g_pitch_semitones = 0.0f;
    g_rate_factor = 1.0f;
  }
};

TEST_P(StreamParams, ReachThePlayedStreamAndLeaveALiveStreamsSpeedAlone) {
  const StreamParamCase& c = GetParam();
  set_tempo_algorithm(0);
  // Any processor left from earlier is discarded before get_tempo_processor is called.
  destroy_tempo_processor();
  TempoProcessor* processor = get_tempo_processor();
  ASSERT_NE(processor, nullptr);
  // The source rate sets the base frequency. At 44100, rate 0.25 gives 11025 Hz and rate 2 gives
  // 88200 Hz.
  g_source_sample_rate = static_cast<float>(effects_test::kRate);
  g_output_stream = processor->create_stream(make_stream(), g_source_sample_rate);
  ASSERT_NE(g_output_stream, 0u);
  // Set after the stream exists and before the parameter, because liveness decides whether the
  // stream is touched.
  g_is_live = c.live;

  set_effect_param(c.id, c.value);
  EXPECT_EQ(get_effect_param(c.id), c.stored);
  EXPECT_EQ(g_effect_param_values[c.id], c.stored);
  // -1 marks an attribute that was never written.
  float tempo = -1, pitch = -1, frequency = -1;
  ASSERT_TRUE(BASS_ChannelGetAttribute(g_output_stream, BASS_ATTRIB_TEMPO, &tempo));
  ASSERT_TRUE(BASS_ChannelGetAttribute(g_output_stream, BASS_ATTRIB_TEMPO_PITCH, &pitch));
  ASSERT_TRUE(BASS_ChannelGetAttribute(g_output_stream, BASS_ATTRIB_FREQ, &frequency));
  EXPECT_FLOAT_EQ(tempo, c.tempo);
  EXPECT_FLOAT_EQ(pitch, c.pitch);
  EXPECT_FLOAT_EQ(frequency, c.frequency);
}

// Tempo −90 is stored as −75 and pitch 20 as 12. A live stream takes pitch, while live tempo and
// rate are stored but leave the stream at tempo 0 and 44100 Hz.
INSTANTIATE_TEST_SUITE_P(
    Stream, StreamParams,
    testing::Values(StreamParamCase{"FileTempo", false, PARAM_TEMPO, 50.0f, 50.0f, 50.0f, 0.0f, 44100.0f},
                    StreamParamCase{"FileTempoBelowItsRange", false, PARAM_TEMPO, -90.0f, -75.0f, -75.0f, 0.0f, 44100.0f},
                    StreamParamCase{"LiveTempoOnlyStored", true, PARAM_TEMPO, 50.0f, 50.0f, 0.0f, 0.0f, 44100.0f},
                    StreamParamCase{"FilePitchAboveItsRange", false, PARAM_PITCH, 20.0f, 12.0f, 0.0f, 12.0f, 44100.0f},
                    StreamParamCase{"LivePitch", true, PARAM_PITCH, 3.0f, 3.0f, 0.0f, 3.0f, 44100.0f},
                    StreamParamCase{"FileRateAtLeastAQuarter", false, PARAM_RATE, 0.1f, 0.25f, 0.0f, 0.0f, 11025.0f},
                    StreamParamCase{"FileRateDouble", false, PARAM_RATE, 2.0f, 2.0f, 0.0f, 0.0f, 88200.0f},
                    StreamParamCase{"LiveRateOnlyStored", true, PARAM_RATE, 2.0f, 2.0f, 0.0f, 0.0f, 44100.0f}),
    [](const auto& info) { return std::string(info.param.name); });

struct PreampCase {
  const char* name;
  float db;
  // Linear factor 10^(dB/20). −6 dB ≈ 0.501187, −15 dB ≈ 0.177828, and NaN falls back to 0 dB,
  // giving 1.
  float factor;
};
void PrintTo(const PreampCase& c, std::ostream* os) { *os << c.name; }

class EqPreamp : public EffectsTest, public testing::WithParamInterface<PreampCase> {};

TEST_P(EqPreamp, ScalesTheSoundByItsLevel) {
  set_effect_group_enabled(GROUP_EQ, true);
  set_effect_param(PARAM_EQ_PREAMP, GetParam().db);
  // Unprocessed samples; each heard sample must equal its counterpart times the factor.
  const std::vector<float> plain = reference(20000);
  const std::vector<float> heard = pull(play_stream(), 20000);
  ASSERT_EQ(heard.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_NEAR(heard[i], plain[i] * GetParam().factor, 1e-5f) << i;
}

INSTANTIATE_TEST_SUITE_P(Levels, EqPreamp,
                         testing::Values(PreampCase{"Minus6dB", -6.0f, 0.501187f},
                                         PreampCase{"BelowTheMinimumIsMinus15dB", -40.0f, 0.177828f},
                                         PreampCase{"NaNIsTheDefault", kNaN, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EffectParams, AChangeWhilePlayingReachesTheRunningStream) {
  set_effect_group_enabled(GROUP_EQ, true);
  const std::vector<float> plain = reference(8192);
  const DWORD stream = play_stream();
  const std::vector<float> first = pull(stream, 4096);
  // The preamp changes between two pulls, with no new stream in between.
  set_effect_param(PARAM_EQ_PREAMP, -6.0f);
  const std::vector<float> second = pull(stream, 4096);
  ASSERT_EQ(first.size() + second.size(), plain.size());
  // Samples pulled before the change stay unscaled, and those after it are scaled by −6 dB.
  for (size_t i = 0; i < first.size(); ++i) ASSERT_NEAR(first[i], plain[i], 1e-6f) << i;
  for (size_t i = 0; i < second.size(); ++i) ASSERT_NEAR(second[i], plain[first.size() + i] * 0.501187f, 1e-5f) << i;
}

// Reads an attached effect's current parameters into a zero-filled block of the given type. A
// failed read is an EXPECT failure and returns the zeros.
template <class Block>
Block block_of(HFX fx) {
  Block block{};
  EXPECT_TRUE(BASS_FXGetParameters(fx, &block));
  return block;
}

TEST_F(EffectParams, NewValuesAreWrittenIntoTheAttachedBlocks) {
  for (int group : {GROUP_ECHO, GROUP_EQ, GROUP_COMPRESSOR}) set_effect_group_enabled(group, true);
  // Algorithm 3 is read back below through an I3DL2 block.
  set_reverb_algorithm(3);
  play_stream();
  const EffectChainHandles& h = g_effect_handles;

  set_effect_param(PARAM_I3DL2_ROOM, -1500.7f);
  const auto i3dl2 = block_of<BASS_DX8_I3DL2REVERB>(h.reverb_handle);
  // −1500.7 lands in the integer field as −1500, cut toward zero; rounding would give −1501.
  EXPECT_EQ(i3dl2.lRoom, -1500);
  EXPECT_EQ(i3dl2.lReflections, -2602);  // the fixed fields stay

  set_effect_param(PARAM_ECHO_DELAY, 500.0f);
  set_effect_param(PARAM_ECHO_MIX, 20.0f);
  const auto echo = block_of<BASS_BFX_ECHO4>(h.echo_handle);
  // Delay 500 ms is 0.5 s, and mix 20 % gives wet 0.2 and dry 0.8. Feedback and stereo keep what
  // they had.
  EXPECT_FLOAT_EQ(echo.fDelay, 0.5f);
  EXPECT_FLOAT_EQ(echo.fDryMix, 0.8f);
  EXPECT_FLOAT_EQ(echo.fWetMix, 0.2f);
  EXPECT_FLOAT_EQ(echo.fFeedback, 0.4f);
  EXPECT_TRUE(echo.bStereo);

  set_effect_param(PARAM_EQ_TREBLE, -4.0f);
  const auto treble = block_of<BASS_BFX_PEAKEQ>(h.eq_treble_handle);
  EXPECT_FLOAT_EQ(treble.fGain, -4.0f);
  // The centre frequency is fixed. The bass band is untouched by the treble change.
  EXPECT_FLOAT_EQ(treble.fCenter, 12000.0f);
  EXPECT_FLOAT_EQ(block_of<BASS_BFX_PEAKEQ>(h.eq_bass_handle).fGain, 0.0f);

  set_effect_param(PARAM_COMP_RATIO, 8.0f);
  set_effect_param(PARAM_COMP_ATTACK, 0.0f);
  const auto compressor = block_of<BASS_BFX_COMPRESSOR2>(h.compressor_handle);
  EXPECT_FLOAT_EQ(compressor.fRatio, 8.0f);
  // An attack of 0 is raised to its minimum of 0.01 before reaching the block.
  EXPECT_FLOAT_EQ(compressor.fAttack, 0.01f);
  EXPECT_FLOAT_EQ(compressor.fThreshold, -20.0f);

  // A parameter of another algorithm waits until that algorithm is attached.
  set_effect_param(PARAM_REVERB_ROOM, 80.0f);
  EXPECT_EQ(block_of<BASS_DX8_I3DL2REVERB>(h.reverb_handle).lRoom, -1500);
  set_reverb_algorithm(1);
  // Switching to algorithm 1 attaches a Freeverb block that carries the room 80 stored earlier,
  // scaled to 0.8.
  EXPECT_FLOAT_EQ(block_of<BASS_BFX_FREEVERB>(h.reverb_handle).fRoomSize, 0.8f);
}

}  // namespace
