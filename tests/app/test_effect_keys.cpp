// The effect keys on the real main window: each step says its text, the bounds and
// wraps hold, the toggles switch groups and reverb algorithms, live streams refuse
// tempo and rate, and what a decoding stream of a real file sounds like follows.
#include "speech_keys_fixture.h"

#include "audio/effect_commands.h"
#include "audio/effect_params.h"
#include "audio/effects_chain.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "platform/audiolib/bass.h"
#include "platform/audiolib/bass_fx.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using main_window_test::SpeechKeysTest;

// Shorthand for the Ctrl modifier in the step tables.
constexpr int kCtrl = win32_test::CTRL;
// Frames per pull; at the 22050 Hz source rate that attach sets, one pull covers one second, held
// as twice that many floats for two channels.
constexpr int kFrames = 22050;

struct Step {
  int key;
  int modifiers;
  // An empty string expects nothing said at all, not an empty announcement.
  std::string said;  // the one interrupting text, or "" for silence
};

class EffectKeys : public SpeechKeysTest {
 protected:
  void SetUp() override {
    SpeechKeysTest::SetUp();
    // The effect settings are globals that outlive a test, so every test starts from the same
    // defaults.
    reset_effects();
    tone_ = write("tone.wav", test_files::tone_wav(8, 22050, 2, 440, 12000));
  }
  void TearDown() override {
    // Effects come off and streams are freed before the defaults return, so no effect handle
    // outlives its stream.
    detach();
    reset_effects();
    SpeechKeysTest::TearDown();
  }
  static void reset_effects() {
    g_reverb_algorithm = 0;
    for (bool& on : g_effect_group_enabled) on = false;
    // Every effect parameter goes back to its default; the globals below are the ones set
    // separately.
    reset_effect_params();
    g_volume = 1.0f;
    g_pitch_semitones = 0;
    g_tempo_percent = 0;
    g_rate_factor = 1.0f;
    g_current_effect_param = PARAM_VOLUME;
    // Of the four stream switches only the first starts on.
    const bool streams[4] = {true, false, false, false};
    std::copy(std::begin(streams), std::end(streams), g_stream_effect_enabled);
    g_rate_step_mode = 0;
    // Every step speaks by default; one test turns this off for its first steps.
    g_speak_effect = true;
    g_allow_amplify = false;
    // Not live, so tempo and rate accept steps unless a test says otherwise.
    g_is_live = false;
  }
  // A decoding stream of the tone made the played stream, with the chain on it, as an
  // open does; `reference_` is the same file untouched, pulled in step.
  void attach() {
    // Both streams are opened from the same file with the same flags, so their pulls line up
    // sample for sample.
    g_output_stream = open_tone();
    reference_ = open_tone();
    g_source_sample_rate = 22050;
    // The effect chain goes on the played stream only; the reference stays untouched.
    apply_effects();
  }
  void detach() {
    remove_all_effects();
    if (g_output_stream) BASS_StreamFree(g_output_stream);
    if (reference_) BASS_StreamFree(reference_);
    // Both handles are zeroed, and the frees above skip zero handles, so TearDown's detach does
    // nothing in a test that never attached.
    g_output_stream = reference_ = 0;
  }
  DWORD open_tone() {
    // BASS_STREAM_DECODE makes a stream that is never played to a device: its samples come only
    // from BASS_ChannelGetData, as floats.
    return BASS_StreamCreateFile(FALSE, tone_.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE);
  }
  static std::vector<float> pull(DWORD stream) {
    std::vector<float> out(kFrames * 2);
    // The length is given in bytes, with BASS_DATA_FLOAT asking for float samples.
    const DWORD got = BASS_ChannelGetData(stream, out.data(), DWORD(out.size() * sizeof(float)) | BASS_DATA_FLOAT);
    // An error (-1) gives an empty vector; otherwise the byte count becomes a float count, which
    // can be short near the file's end.
    out.resize(got == DWORD(-1) ? 0 : got / sizeof(float));
    return out;
  }
  // The next stretch of the played stream beside the same stretch untouched: how far
  // apart they are (largest difference) and the played one's peak.
  struct Heard {
    float difference = 0, peak = 0;
  };
  Heard listen() {
    const std::vector<float> played = pull(g_output_stream), plain = pull(reference_);
    // Each pull advances its own stream, so consecutive calls compare consecutive seconds of the
    // two streams.
    EXPECT_EQ(played.size(), plain.size());
    Heard h;
    // Only as many samples as both pulls returned are compared.
    for (size_t i = 0; i < std::min(played.size(), plain.size()); ++i) {
      h.difference = std::max(h.difference, std::fabs(played[i] - plain[i]));
      h.peak = std::max(h.peak, std::fabs(played[i]));
    }
    return h;
  }
  void run(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      SCOPED_TRACE(s.said.empty() ? "(silence)" : s.said);
      // say_after presses the key and returns what was spoken; a non-empty text must be that text
      // as an interrupting announcement.
      EXPECT_EQ(say_after(s.key, s.modifiers), s.said.empty() ? "" : interrupting(s.said));
    }
  }
  std::wstring tone_;
  DWORD reference_ = 0;
};

TEST_F(EffectKeys, VolumeStepsByTheSettingAndStopsAtItsBounds) {
  attach();
  g_volume = 0.8f;
  run({{VK_UP, 0, "Volume 82%"}});
  // The default step is 0.02, so from 0.80 one Up gives 0.82, spoken as 82%.
  EXPECT_FLOAT_EQ(g_volume, 0.82f);
  // Backspace resets to 100%; without amplification 100% is the ceiling, so Up and Ctrl+End stay
  // there.
  run({{VK_BACK, 0, "Volume 100%"}, {VK_UP, 0, "Volume 100%"}, {VK_END, kCtrl, "Volume 100%"}});
  // At 100% the played stream matches the untouched one.
  EXPECT_LT(listen().difference, 1e-6f);
  run({{VK_HOME, kCtrl, "Volume 0%"}, {VK_DOWN, 0, "Volume 0%"}});
  // At 0% the played stream is silent.
  EXPECT_EQ(listen().peak, 0.0f);
  // Only Volume is selectable by default: both selection keys stay on it.
  run({{VK_OEM_6, 0, "Volume 0%"}, {VK_OEM_4, 0, "Volume 0%"}});
  g_allow_amplify = true;
  g_volume_step = 0.05f;
  // With amplification allowed the ceiling is 400%, and one Up from 100% at a 0.05 step gives
  // 105%.
  run({{VK_BACK, 0, "Volume 100%"}, {VK_UP, 0, "Volume 105%"}, {VK_END, kCtrl, "Volume 400%"}});
  // g_volume_step is not among the values reset_effects restores, so the test puts back 0.02
  // itself.
  g_volume_step = 0.02f;
}

TEST_F(EffectKeys, RateStepsByHundredthsOrBySemitones) {
  attach();
  // Ctrl+4 turns the Rate group on, ] selects Rate, Up moves a hundredth, Backspace resets to
  // 1.00x.
  run({{'4', kCtrl, "Rate enabled"}, {VK_OEM_6, 0, "Rate 1.00x"}, {VK_UP, 0, "Rate 1.01x"}, {VK_BACK, 0, "Rate 1.00x"}});
  g_rate_step_mode = 1;
  run({{VK_UP, 0, "Rate 1.06x"}});
  // In semitone mode one Up multiplies by the twelfth root of two, 1.0594631, spoken rounded as
  // 1.06x.
  EXPECT_NEAR(g_rate_factor, 1.0594631f, 1e-6f);
  for (int i = 0; i < 11; ++i) say_after(VK_UP);
  // Eleven more Ups make twelve semitones, which doubles the rate to 2.0.
  EXPECT_NEAR(g_rate_factor, 2.0f, 1e-4f);
  float frequency = 0;
  ASSERT_TRUE(BASS_ChannelGetAttribute(g_output_stream, BASS_ATTRIB_FREQ, &frequency));
  // Rate is applied as the stream's playback frequency: 22050 Hz at 2.0x gives 44100 Hz.
  EXPECT_NEAR(frequency, 44100.0f, 2.0f);
  // One semitone down from 2.0 is 2 / 1.0594631 ≈ 1.8877, spoken as 1.89x; 0.25x is the floor;
  // once Rate is disabled, Up acts on Volume.
  run({{VK_DOWN, 0, "Rate 1.89x"}, {VK_HOME, kCtrl, "Rate 0.25x"}, {VK_DOWN, 0, "Rate 0.25x"},
       {'4', kCtrl, "Rate disabled"}, {VK_UP, 0, "Volume 100%"}});
}

TEST_F(EffectKeys, TheReverbKeyCyclesTheAlgorithmsWithTheirOwnParameters) {
  attach();
  struct Case {
    const char* said;
    // The keys over the algorithm's parameters; a current one of the algorithm before is
    // no longer selectable, so the list's first (Volume) takes its place.
    std::vector<Step> parameters;
  } cases[] = {
      {"Reverb: Freeverb", {{VK_OEM_6, 0, "Reverb Mix 30%"}, {VK_OEM_6, 0, "Reverb Room 50%"}}},
      {"Reverb: DX8 Reverb",
       {{VK_UP, 0, "Volume 100%"}, {VK_OEM_6, 0, "DX8 Reverb Time 1000ms"}, {VK_OEM_6, 0, "DX8 HF Ratio 0.5"},
        {VK_DOWN, 0, "DX8 HF Ratio 0.4"}, {VK_HOME, kCtrl, "DX8 HF Ratio 0.001"}}},
      {"Reverb: I3DL2 Reverb",
       {{VK_OEM_6, 0, "Volume 100%"}, {VK_OEM_6, 0, "I3DL2 Room -1000mB"}, {VK_OEM_6, 0, "I3DL2 Decay 1.49s"}, {VK_UP, 0, "I3DL2 Decay 1.99s"}}},
      {"Reverb: Off", {{VK_OEM_6, 0, "Volume 100%"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    // Each Ctrl+5 moves to the next algorithm, starting from Off: Freeverb, DX8 Reverb, I3DL2
    // Reverb, then Off again.
    run({{'5', kCtrl, c.said}});
    const bool on = g_reverb_algorithm > 0;
    // The reverb effect exists exactly while an algorithm is chosen.
    EXPECT_EQ(g_effect_handles.reverb_handle != 0, on);
    const Heard heard = listen();
    // An active reverb changes the sound by more than 0.01; with Off the stream is again equal to
    // the reference.
    if (on) EXPECT_GT(heard.difference, 0.01f);
    else EXPECT_LT(heard.difference, 1e-6f);
    run(c.parameters);
  }
}

TEST_F(EffectKeys, GroupTogglesAttachWhatTheyNameAndTheirValuesReachTheEffects) {
  attach();
  // The echo delay steps by 50 ms, from 300 to 350.
  run({{'6', kCtrl, "Echo enabled"}, {VK_OEM_6, 0, "Echo Delay 300ms"}, {VK_UP, 0, "Echo Delay 350ms"}});
  BASS_BFX_ECHO4 echo{};
  ASSERT_TRUE(BASS_FXGetParameters(g_effect_handles.echo_handle, &echo));
  // The spoken milliseconds reach the effect as seconds: 350 ms becomes 0.35.
  EXPECT_FLOAT_EQ(echo.fDelay, 0.35f);
  EXPECT_GT(listen().difference, 0.01f);
  run({{'6', kCtrl, "Echo disabled"}});
  // Disabling the group removes its effect and zeroes the handle.
  EXPECT_EQ(g_effect_handles.echo_handle, 0u);
  listen();  // the echo's tail is gone with it
  EXPECT_LT(listen().difference, 1e-6f);
  // The group of the current parameter went off: the next step acts on the list's first.
  run({{VK_DOWN, 0, "Volume 98%"}, {VK_BACK, 0, "Volume 100%"}});

  run({{'7', kCtrl, "EQ enabled"}});
  // Set directly so the steps start on EQ Bass rather than walking there with ].
  g_current_effect_param = PARAM_EQ_BASS;
  // [ from Bass reaches Preamp, and ] back finds Bass still at +3dB, so each parameter keeps its
  // own value; both go down to the -15dB floor.
  run({{VK_UP, 0, "EQ Bass +1dB"}, {VK_UP, 0, "EQ Bass +2dB"}, {VK_UP, 0, "EQ Bass +3dB"}, {VK_OEM_4, 0, "EQ Preamp 0dB"},
       {VK_HOME, kCtrl, "EQ Preamp -15dB"}, {VK_OEM_6, 0, "EQ Bass +3dB"}, {VK_HOME, kCtrl, "EQ Bass -15dB"}});
  BASS_BFX_PEAKEQ bass{};
  ASSERT_TRUE(BASS_FXGetParameters(g_effect_handles.eq_bass_handle, &bass));
  EXPECT_FLOAT_EQ(bass.fGain, -15.0f);
  const Heard quieter = listen();
  // The bound is 0.4 × 12000 / 32768 ≈ 0.146.
  EXPECT_LT(quieter.peak, 0.4f * 12000 / 32768);  // the preamp alone takes it to 18%

  run({{'8', kCtrl, "Compressor enabled"}});
  // Set directly so the steps start on Comp Attack.
  g_current_effect_param = PARAM_COMP_ATTACK;
  // Attack's floor is 0.01ms and one Up adds 10ms; the second ] on Comp Gain stays there, so ]
  // does not go past the last selectable parameter.
  run({{VK_HOME, kCtrl, "Comp Attack 0.01ms"}, {VK_UP, 0, "Comp Attack 10.01ms"}, {VK_OEM_6, 0, "Comp Release 200ms"},
       {VK_OEM_6, 0, "Comp Gain 0dB"}, {VK_OEM_6, 0, "Comp Gain 0dB"}});
  BASS_BFX_COMPRESSOR2 compressor{};
  ASSERT_TRUE(BASS_FXGetParameters(g_effect_handles.compressor_handle, &compressor));
  // The attack value reached the compressor itself.
  EXPECT_NEAR(compressor.fAttack, 10.01f, 1e-4f);

  run({{'9', kCtrl, "Stereo Width enabled"}, {'9', kCtrl, "Stereo Width disabled"}, {'0', kCtrl, "Center Cancel enabled"},
       {'0', kCtrl, "Center Cancel disabled"}});
}

TEST_F(EffectKeys, LiveStreamsRefuseTempoAndRateButNotPitch) {
  attach();
  g_is_live = true;
  // Tempo can be enabled and selected on a live stream; only changing its value is refused.
  run({{'3', kCtrl, "Tempo enabled"}, {VK_OEM_6, 0, "Tempo 0%"}});
  // Every key that would change the value, steps, reset and both bounds, is refused with the same
  // text.
  for (const auto& [key, modifiers] : std::vector<std::pair<int, int>>{{VK_UP, 0}, {VK_DOWN, 0}, {VK_BACK, 0},
                                                                       {VK_HOME, kCtrl}, {VK_END, kCtrl}})
    run({{key, modifiers, "Not available for live streams"}});
  // The refusals left tempo untouched.
  EXPECT_EQ(g_tempo_percent, 0.0f);
  // Pitch is allowed live: [ from Tempo reaches Pitch, and +12 semitones is its ceiling.
  run({{'2', kCtrl, "Pitch enabled"}, {VK_OEM_4, 0, "Pitch +0 semitones"}, {VK_UP, 0, "Pitch +1 semitones"},
       {VK_END, kCtrl, "Pitch +12 semitones"}});
  EXPECT_EQ(g_pitch_semitones, 12.0f);
}

TEST_F(EffectKeys, WithoutEffectSpeechOnlyRefusalsAndTogglesAreSpoken) {
  g_speak_effect = false;
  g_is_live = true;
  // With effect speech off, steps are silent, but toggles and the live refusal are still spoken.
  run({{VK_UP, 0, ""}, {VK_OEM_6, 0, ""}, {VK_BACK, 0, ""}, {'4', kCtrl, "Rate enabled"}, {VK_OEM_6, 0, ""},
       {VK_UP, 0, "Not available for live streams"}, {'6', kCtrl, "Echo enabled"}});
  // Speech is back on, so the selection keys below can say that nothing is selectable.
  g_speak_effect = true;
  // Nothing selectable: the selection keys say so, the others keep quiet.
  run({{'1', kCtrl, "Volume disabled"}, {'4', kCtrl, "Rate disabled"}, {'6', kCtrl, "Echo disabled"},
       {VK_OEM_6, 0, "No parameters available"}, {VK_OEM_4, 0, "No parameters available"}, {VK_UP, 0, ""},
       {VK_BACK, 0, ""}, {VK_END, kCtrl, ""}});
}

TEST_F(EffectKeys, RotationModeAndRearSpeakerWrapAround) {
  run({{VK_OEM_PLUS, kCtrl, "3D Audio enabled"}});
  g_current_effect_param = PARAM_SPATIAL_ROTATION;
  // The rotation starts one step below the top, so the next steps cross the wrap.
  set_effect_param(PARAM_SPATIAL_ROTATION, 175);
  // Rotation steps by 5 degrees and wraps: 175 + 5 = 180, then 185 becomes -175; from -180 one
  // Down gives -185, which becomes 175; Mode and Rear Speaker flip between their two values in
  // either direction.
  run({{VK_UP, 0, "3D Rotation 180 deg"}, {VK_UP, 0, "3D Rotation -175 deg"}, {VK_HOME, kCtrl, "3D Rotation -180 deg"},
       {VK_DOWN, 0, "3D Rotation 175 deg"}, {VK_OEM_6, 0, "3D Mode: Binaural"}, {VK_UP, 0, "3D Mode: 5.1 Surround"},
       {VK_UP, 0, "3D Mode: Binaural"}, {VK_DOWN, 0, "3D Mode: 5.1 Surround"}, {VK_OEM_6, 0, "3D Rear Speaker: On"},
       {VK_UP, 0, "3D Rear Speaker: Off"}, {VK_OEM_6, 0, "3D Listener X 0"}, {VK_END, kCtrl, "3D Listener X 50"},
       {VK_OEM_MINUS, kCtrl, "Convolution enabled"}, {VK_OEM_MINUS, kCtrl, "Convolution disabled"},
       {VK_OEM_PLUS, kCtrl, "3D Audio disabled"}});
}

}  // namespace
