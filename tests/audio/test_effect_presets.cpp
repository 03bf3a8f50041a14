// Effect presets in a real settings file: a saved preset comes back after everything
// changed, the list keeps one entry per name whatever its case, hand-written sections
// with keys missing or out of range, and a preset loaded while a stream plays.
#include "audio/effect_presets.h"
#include "effects_fixture.h"
#include "platform/win32/win32.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using effects_test::EffectsTest;

// Each test works on its own INI file in a fresh directory. The global INI path is swapped in and
// restored afterwards.
class EffectPresets : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    std::string pattern = "/tmp/sorvelin-presets-XXXXXX";
    folder_ = mkdtemp(pattern.data());
    saved_ini_ = g_ini_path;
    g_ini_path = (folder_ / "Sorvelin.ini").wstring();
    // Stream variables and stream-effect flags start from known values, because presets save and
    // load them.
    reset_streams();
  }
  void TearDown() override {
    reset_streams();
    g_ini_path = saved_ini_;
    std::filesystem::remove_all(folder_);
    EffectsTest::TearDown();
  }
  static void reset_streams() {
    g_pitch_semitones = 0;
    g_tempo_percent = 0;
    g_rate_factor = 1;
    // Default stream-effect flags: the first on, the other three off.
    const bool defaults[4] = {true, false, false, false};
    std::copy(std::begin(defaults), std::end(defaults), g_stream_effect_enabled);
  }
  std::string ini_text() const {
    std::ifstream in(folder_ / "Sorvelin.ini");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::wstring value(const std::wstring& section, const std::wstring& key) const {
    wchar_t buffer[128] = {};
    // "(none)" is the fallback, so a missing key can be told apart from an empty one.
    GetPrivateProfileStringW(section.c_str(), key.c_str(), L"(none)", buffer, 128, g_ini_path.c_str());
    return buffer;
  }
  // Replaces the whole file with `text`.
  void write_ini(const std::string& text) const { std::ofstream(folder_ / "Sorvelin.ini") << text; }

  std::filesystem::path folder_;
  std::wstring saved_ini_;
};

// Everything a preset holds, set to values of its own.
void set_everything() {
  set_effect_param(PARAM_PITCH, 3);
  set_effect_param(PARAM_TEMPO, 20);
  set_effect_param(PARAM_RATE, 1.5f);
  g_stream_effect_enabled[1] = g_stream_effect_enabled[3] = true;
  set_reverb_algorithm(2);
  set_effect_group_enabled(GROUP_ECHO, true);
  set_effect_group_enabled(GROUP_EQ, true);
  set_effect_param(PARAM_DX8_HF_RATIO, 0.3f);
  set_effect_param(PARAM_EQ_BASS, 6);
  set_effect_param(PARAM_COMP_ATTACK, 0.5f);
  set_effect_param(PARAM_SPATIAL_Z, -12.5f);
}

// Every parameter's default, by id, with what set_everything changes.
std::vector<float> values_after_set_everything() {
  // Defaults in id order, followed by the values set_everything stores. Volume at index 0 is
  // checked separately.
  std::vector<float> v = {1,    0,   0,     1,   30, 50,  50,  1000, 0.5f, -10, -1000, 1.49f, 100,
                          100,  300, 40,    30,  0,  0,   0,   0,    -20,  4,   20,    200,   0,
                          100,  0,   50,    0,   100, 45, 0,   0,    1,    0,   0,     0};
  v[PARAM_PITCH] = 3;
  v[PARAM_TEMPO] = 20;
  v[PARAM_RATE] = 1.5f;
  v[PARAM_DX8_HF_RATIO] = 0.3f;
  v[PARAM_EQ_BASS] = 6;
  v[PARAM_COMP_ATTACK] = 0.5f;
  v[PARAM_SPATIAL_Z] = -12.5f;
  return v;
}

TEST_F(EffectPresets, ASavedPresetComesBackAfterEverythingChanged) {
  set_everything();
  // Set before saving so the test can show that loading a preset leaves the volume alone.
  set_effect_param(PARAM_VOLUME, 0.7f);
  ASSERT_TRUE(save_effect_preset(L"Rock"));
  EXPECT_EQ(value(L"Presets", L"Count"), L"1");
  EXPECT_EQ(value(L"Presets", L"Name0"), L"Rock");
  // Named keys are written with four decimals, Param keys with six.
  EXPECT_EQ(value(L"Preset_Rock", L"Pitch"), L"3.0000");
  EXPECT_EQ(value(L"Preset_Rock", L"Rate"), L"1.5000");
  EXPECT_EQ(value(L"Preset_Rock", L"ReverbAlgorithm"), L"2");
  EXPECT_EQ(value(L"Preset_Rock", L"DSPEnabled1"), L"1");
  EXPECT_EQ(value(L"Preset_Rock", L"DSPEnabled3"), L"0");
  EXPECT_EQ(value(L"Preset_Rock", L"StreamEnabled3"), L"1");
  EXPECT_EQ(value(L"Preset_Rock", L"Param18"), L"6.000000");
  EXPECT_EQ(value(L"Preset_Rock", L"Param0"), L"(none)");  // volume is never part of one

  // Everything is moved elsewhere, so only the load can bring the saved state back.
  reset_effect_params();
  reset_streams();
  set_reverb_algorithm(1);
  set_effect_group_enabled(GROUP_ECHO, false);
  set_effect_group_enabled(GROUP_COMPRESSOR, true);
  ASSERT_TRUE(load_effect_preset(L"Rock"));
  EXPECT_FLOAT_EQ(g_pitch_semitones, 3);
  EXPECT_FLOAT_EQ(g_tempo_percent, 20);
  EXPECT_FLOAT_EQ(g_rate_factor, 1.5f);
  EXPECT_TRUE(g_stream_effect_enabled[1] && g_stream_effect_enabled[3] && !g_stream_effect_enabled[2]);
  EXPECT_EQ(g_reverb_algorithm, 2);
  EXPECT_TRUE(g_effect_group_enabled[GROUP_ECHO] && g_effect_group_enabled[GROUP_EQ]);
  // Groups that are off in the preset are switched off by the load.
  EXPECT_FALSE(g_effect_group_enabled[GROUP_COMPRESSOR]);
  const std::vector<float> expected = values_after_set_everything();
  // Starts at 1 to leave out the volume.
  for (int id = 1; id < kEffectParamCount; ++id)
    EXPECT_NEAR(g_effect_param_values[id], expected[size_t(id)], 1e-5) << "parameter " << id;
  EXPECT_FLOAT_EQ(g_volume, 0.7f);
}

TEST_F(EffectPresets, PitchTempoAndRateAreTheLiveOnesEvenWhenTheSettingsSetThem) {
  // The settings load writes the live variables and leaves the parameter array alone.
  g_pitch_semitones = -4;
  g_tempo_percent = 35;
  g_rate_factor = 0.8f;
  // The save reads pitch and rate from the live variables set directly above, as the Param1 and
  // Param3 keys show.
  ASSERT_TRUE(save_effect_preset(L"Slow"));
  EXPECT_EQ(value(L"Preset_Slow", L"Param1"), L"-4.000000");
  EXPECT_EQ(value(L"Preset_Slow", L"Param3"), L"0.800000");
  reset_streams();
  ASSERT_TRUE(load_effect_preset(L"Slow"));
  EXPECT_FLOAT_EQ(g_pitch_semitones, -4);
  EXPECT_FLOAT_EQ(g_tempo_percent, 35);
  EXPECT_FLOAT_EQ(g_rate_factor, 0.8f);
}

TEST_F(EffectPresets, OneListEntryPerNameWhateverItsCase) {
  // Rock, rock and ROCK share one entry that keeps the first spelling. The list keeps the order of
  // first saves.
  for (const wchar_t* name : {L"Rock", L"Jazz", L"Rock", L"rock", L"ROCK"}) ASSERT_TRUE(save_effect_preset(name));
  EXPECT_EQ(list_effect_presets(), (std::vector<std::wstring>{L"Rock", L"Jazz"}));
  // Deleting under another case takes the one entry and the one section.
  EXPECT_TRUE(delete_effect_preset(L"rOCK"));
  EXPECT_EQ(list_effect_presets(), std::vector<std::wstring>{L"Jazz"});
  EXPECT_EQ(value(L"Preset_Rock", L"Pitch"), L"(none)");
  // Only Jazz remains, so no second name key is left.
  EXPECT_EQ(value(L"Presets", L"Name1"), L"(none)");
  EXPECT_FALSE(load_effect_preset(L"Rock"));
  // Names are also matched regardless of case when loading.
  EXPECT_TRUE(load_effect_preset(L"JAZZ"));
  // A name not in the list: its section goes all the same, and the answer is no.
  write_ini(ini_text() + "[Preset_Stray]\nPitch=1\n");
  // The section is removed even though the name was not in the list, and the result is still
  // false.
  EXPECT_FALSE(delete_effect_preset(L"Stray"));
  EXPECT_EQ(value(L"Preset_Stray", L"Pitch"), L"(none)");
  // An empty name is refused by save, load and delete alike.
  EXPECT_FALSE(save_effect_preset(L""));
  EXPECT_FALSE(load_effect_preset(L""));
  EXPECT_FALSE(delete_effect_preset(L""));
}

TEST_F(EffectPresets, HandWrittenListsAndSections) {
  set_effect_param(PARAM_EQ_BASS, 5);
  set_effect_param(PARAM_ECHO_FEEDBACK, 60);
  set_effect_group_enabled(GROUP_EQ, true);
  g_stream_effect_enabled[2] = true;
  // The list skips the empty Name1 and "few", which repeats Few in another case, leaving four
  // names out of Count=6.
  write_ini(
      "[Presets]\nCount=6\nName0=Few\nName1=\nName2=Loud\nName3=few\nName4=Missing\nName5=Odd\n"
      "[Preset_Few]\nPitch=2\nParam14=500\n"
      "[Preset_Loud]\nPitch=0\nParam17=-20\nParam22=99\nReverbAlgorithm=7\nDSPEnabled2=1\n"
      "[Preset_Missing]\nTempo=10\n"
      "[Preset_Odd]\nPitch=nan\nRate=1e99\nParam16=abc\nParam15=inf\n");
  EXPECT_EQ(list_effect_presets(), (std::vector<std::wstring>{L"Few", L"Loud", L"Missing", L"Odd"}));

  // Fewer Param keys: the others keep their values, pitch the one just read.
  ASSERT_TRUE(load_effect_preset(L"Few"));
  EXPECT_FLOAT_EQ(g_pitch_semitones, 2);
  // Param14 in the Few section lands in the echo delay. Keys the section lacks leave their values,
  // the groups and the stream flags as they were.
  EXPECT_FLOAT_EQ(g_effect_param_values[PARAM_ECHO_DELAY], 500);
  EXPECT_FLOAT_EQ(g_effect_param_values[PARAM_EQ_BASS], 5);
  EXPECT_FLOAT_EQ(g_effect_param_values[PARAM_ECHO_FEEDBACK], 60);
  EXPECT_TRUE(g_effect_group_enabled[GROUP_EQ]);
  EXPECT_TRUE(g_stream_effect_enabled[2]);

  // Out of range: clamped by the parameters, the algorithm held within its four.
  ASSERT_TRUE(load_effect_preset(L"Loud"));
  // −20 is clamped to the preamp's −15 and 99 to the ratio's 20. ReverbAlgorithm 7 is held at 3.
  EXPECT_FLOAT_EQ(g_effect_param_values[PARAM_EQ_PREAMP], -15);
  EXPECT_FLOAT_EQ(g_effect_param_values[PARAM_COMP_RATIO], 20);
  EXPECT_EQ(g_reverb_algorithm, 3);

  // No Pitch key: missing, nothing changes.
  EXPECT_FALSE(load_effect_preset(L"Missing"));
  // The section's Tempo=10 is not applied.
  EXPECT_FLOAT_EQ(g_tempo_percent, 0);

  // Texts that are no finite numbers never reach a variable.
  ASSERT_TRUE(load_effect_preset(L"Odd"));
  // "nan" is not a finite number, and 1e99 is beyond a float's range, so pitch and rate keep 0 and
  // 1. "inf" leaves the echo feedback at 60.
  EXPECT_FLOAT_EQ(g_pitch_semitones, 0);
  EXPECT_FLOAT_EQ(g_rate_factor, 1);
  EXPECT_FLOAT_EQ(g_effect_param_values[PARAM_ECHO_MIX], 0);  // "abc" reads as 0
  EXPECT_FLOAT_EQ(g_effect_param_values[PARAM_ECHO_FEEDBACK], 60);

  write_ini("[Presets]\nCount=-3\nName0=Few\n");
  // A negative count lists nothing.
  EXPECT_TRUE(list_effect_presets().empty());

  // Numbers beyond the int's range stop at its end, never wrapped (2^32 would read as 0).
  write_ini("[Presets]\nCount=4294967296\nName0=Huge\n"
            "[Preset_Huge]\nPitch=0\nReverbAlgorithm=4294967298\nStreamEnabled1=4294967296\nDSPEnabled3=-4294967296\n");
  EXPECT_EQ(list_effect_presets(), std::vector<std::wstring>{L"Huge"});
  // Both are cleared first, so ending up true can come only from the load.
  g_stream_effect_enabled[1] = false;
  set_effect_group_enabled(3, false);
  ASSERT_TRUE(load_effect_preset(L"Huge"));
  // 4294967298 stops at the int's maximum and is held to 3; wrapping would give 2. −4294967296
  // stops at the int's minimum, which is nonzero and so true.
  EXPECT_EQ(g_reverb_algorithm, 3);
  EXPECT_TRUE(g_stream_effect_enabled[1]);
  EXPECT_TRUE(g_effect_group_enabled[3]);
}

TEST_F(EffectPresets, LoadedWhilePlayingItAttachesTheReverbAndEchoAtOnce) {
  set_reverb_algorithm(2);
  set_effect_group_enabled(GROUP_ECHO, true);
  set_effect_group_enabled(GROUP_EQ, true);
  // −20 is stored as −15, the preamp's minimum.
  set_effect_param(PARAM_EQ_PREAMP, -20);
  ASSERT_TRUE(save_effect_preset(L"Hall"));
  set_reverb_algorithm(0);
  set_effect_group_enabled(GROUP_ECHO, false);
  set_effect_group_enabled(GROUP_EQ, false);
  set_effect_param(PARAM_EQ_PREAMP, 0);

  const DWORD stream = play_stream();
  const std::vector<float> dry = reference(20000);
  // Nothing is attached yet, because the reverb algorithm is 0 while the stream starts.
  ASSERT_EQ(g_effect_handles.reverb_handle, 0u);
  ASSERT_TRUE(load_effect_preset(L"Hall"));
  EXPECT_NE(g_effect_handles.reverb_handle, 0u);
  EXPECT_NE(g_effect_handles.echo_handle, 0u);
  BASS_DX8_REVERB reverb{};
  ASSERT_TRUE(BASS_FXGetParameters(g_effect_handles.reverb_handle, &reverb));
  // The reverb mix holds its default of −10.
  EXPECT_FLOAT_EQ(reverb.fReverbMix, -10);
  BASS_BFX_VOLUME preamp{};
  ASSERT_TRUE(BASS_FXGetParameters(g_effect_handles.eq_preamp_handle, &preamp));
  // The saved −15 dB as a factor, 10^(−15/20) ≈ 0.178.
  EXPECT_NEAR(preamp.fVolume, std::pow(10.0f, -15.0f / 20), 1e-4);
  const std::vector<float> wet = pull(stream, 20000);
  ASSERT_EQ(wet.size(), dry.size());
  float peak_dry = 0, peak_wet = 0;
  for (size_t i = 0; i < wet.size(); ++i) {
    peak_dry = std::max(peak_dry, std::fabs(dry[i]));
    peak_wet = std::max(peak_wet, std::fabs(wet[i]));
  }
  // The 0.5 bound leaves room for reverb and echo adding to the ≈0.178 scaled signal.
  EXPECT_LT(peak_wet, peak_dry * 0.5f);  // the preamp's 15 dB, under reverb and echo
}

TEST(PresetNames, TheSaveDialogsCleaning) {
  struct Case {
    std::wstring typed, saved;
  } cases[] = {
      {L"  a=b [c]  ", L"a_b _c_"}, {L"\tJazz\t", L"Jazz"}, {L"line\r\nbreak", L"line__break"},
      {L" \t ", L""},               {L"", L""},             {L"Caf\u00e9", L"Caf\u00e9"},
  };
  // Spaces and tabs are trimmed at the ends. '=', '[', ']', CR and LF each become '_', inner
  // spaces and non-ASCII letters stay, and blank input gives an empty name.
  for (const Case& c : cases) EXPECT_EQ(clean_preset_name(c.typed), c.saved);
}

}  // namespace
