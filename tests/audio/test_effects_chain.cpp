// Attaching and detaching the chain: the volume stage last and only once, groups and
// reverb algorithms switched on a running stream, the legacy volume attribute, a
// stream freed under the chain, and the chain following the opened files.
#include "audio/tempo_processor.h"
#include "effects_fixture.h"
#include "platform/win32/win32_system.h"
#include "playback/play_entry.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using effects_test::EffectsTest;
using EffectsChain = EffectsTest;

constexpr int kFrames = 30000;

bool same_handles(const EffectChainHandles& a, const EffectChainHandles& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void switch_everything_on() {
  set_reverb_algorithm(2);
  for (int group : {GROUP_ECHO, GROUP_EQ, GROUP_COMPRESSOR, GROUP_STEREO_WIDTH}) set_effect_group_enabled(group, true);
  set_effect_param(PARAM_EQ_BASS, 6.0f);
  set_effect_param(PARAM_STEREO_WIDTH, 150.0f);
  set_effect_param(PARAM_VOLUME, 0.5f);
}

void CALLBACK record_stage(HDSP, DWORD, void* buffer, DWORD length, void* user) {
  auto* seen = static_cast<std::vector<float>*>(user);
  const auto* samples = static_cast<const float*>(buffer);
  seen->insert(seen->end(), samples, samples + length / sizeof(float));
}

TEST_F(EffectsChain, VolumeActsLastAndARepeatedApplyAttachesNothingMore) {
  switch_everything_on();
  const std::vector<float> once = pull(play_stream(), kFrames);

  const DWORD stream = play_stream();
  const EffectChainHandles first = g_effect_handles;
  for (HFX fx : {first.reverb_handle, first.echo_handle, first.eq_preamp_handle, first.eq_bass_handle,
                 first.eq_mid_handle, first.eq_treble_handle, first.compressor_handle})
    EXPECT_NE(fx, 0u);
  EXPECT_NE(first.stereo_width_handle, 0u);
  EXPECT_NE(first.volume_handle, 0u);
  apply_effects();
  EXPECT_TRUE(same_handles(g_effect_handles, first));

  // A stage added later, at any priority above the volume's, still runs before it.
  std::vector<float> before_volume;
  ASSERT_NE(BASS_ChannelSetDSP(stream, record_stage, &before_volume, -1999999999), 0u);
  const std::vector<float> twice = pull(stream, kFrames);
  ASSERT_EQ(twice.size(), once.size());
  EXPECT_EQ(std::memcmp(twice.data(), once.data(), once.size() * sizeof(float)), 0);
  ASSERT_EQ(before_volume.size(), twice.size());
  for (size_t i = 0; i < twice.size(); ++i) ASSERT_EQ(twice[i], before_volume[i] * 0.25f) << "sample " << i;
}

TEST_F(EffectsChain, GroupsSwitchedOffComeOffAndComeBackWithTheCurrentValues) {
  set_effect_group_enabled(GROUP_EQ, true);
  set_effect_param(PARAM_EQ_PREAMP, -6.0f);
  const std::vector<float> plain = reference(kFrames);
  const DWORD stream = play_stream();
  ASSERT_NE(g_effect_handles.eq_preamp_handle, 0u);

  set_effect_group_enabled(GROUP_EQ, false);
  for (HFX fx : {g_effect_handles.eq_preamp_handle, g_effect_handles.eq_bass_handle, g_effect_handles.eq_mid_handle,
                 g_effect_handles.eq_treble_handle})
    EXPECT_EQ(fx, 0u);
  const std::vector<float> heard = pull(stream, kFrames);
  ASSERT_EQ(heard.size(), plain.size());
  EXPECT_EQ(std::memcmp(heard.data(), plain.data(), plain.size() * sizeof(float)), 0);

  set_effect_param(PARAM_EQ_MID, 6.0f);
  g_eq_mid_freq = 2000.0f;
  set_effect_group_enabled(GROUP_EQ, true);
  BASS_BFX_PEAKEQ mid{};
  ASSERT_TRUE(BASS_FXGetParameters(g_effect_handles.eq_mid_handle, &mid));
  EXPECT_EQ(mid.lBand, 0);
  EXPECT_FLOAT_EQ(mid.fBandwidth, 2.5f);
  EXPECT_FLOAT_EQ(mid.fCenter, 2000.0f);
  EXPECT_FLOAT_EQ(mid.fGain, 6.0f);
  BASS_BFX_VOLUME preamp{};
  ASSERT_TRUE(BASS_FXGetParameters(g_effect_handles.eq_preamp_handle, &preamp));
  EXPECT_NEAR(preamp.fVolume, 0.501f, 0.001f);
  g_eq_mid_freq = 1000.0f;
}

TEST_F(EffectsChain, ReverbAlgorithmsReplaceEachOther) {
  const DWORD stream = play_stream();
  set_reverb_algorithm(1);
  const HFX freeverb = g_effect_handles.reverb_handle;
  BASS_BFX_FREEVERB block{};
  ASSERT_TRUE(BASS_FXGetParameters(freeverb, &block));
  EXPECT_FLOAT_EQ(block.fDryMix, 0.7f);
  EXPECT_FLOAT_EQ(block.fWetMix, 0.9f);
  EXPECT_FLOAT_EQ(block.fRoomSize, 0.5f);
  EXPECT_FLOAT_EQ(block.fWidth, 1.0f);

  set_reverb_algorithm(3);
  EXPECT_FALSE(BASS_ChannelRemoveFX(stream, freeverb));  // already gone
  BASS_DX8_I3DL2REVERB i3dl2{};
  ASSERT_TRUE(BASS_FXGetParameters(g_effect_handles.reverb_handle, &i3dl2));
  EXPECT_EQ(i3dl2.lRoom, -1000);
  EXPECT_FLOAT_EQ(i3dl2.flDecayHFRatio, 0.83f);
  EXPECT_EQ(i3dl2.lReflections, -2602);
  EXPECT_FLOAT_EQ(i3dl2.flHFReference, 5000.0f);

  set_reverb_algorithm(5);
  EXPECT_EQ(g_reverb_algorithm, 3);
  set_reverb_algorithm(0);
  EXPECT_EQ(g_effect_handles.reverb_handle, 0u);
  EXPECT_FALSE(is_effect_group_enabled(GROUP_REVERB));
}

TEST_F(EffectsChain, LegacyVolumeIsTheChannelAttributeAndStaysMutedWhenTheVolumeChanges) {
  g_legacy_volume = true;
  set_effect_param(PARAM_VOLUME, 0.5f);
  const DWORD stream = play_stream();
  EXPECT_EQ(g_effect_handles.volume_handle, 0u);
  float volume = -1;
  ASSERT_TRUE(BASS_ChannelGetAttribute(stream, BASS_ATTRIB_VOL, &volume));
  EXPECT_FLOAT_EQ(volume, 0.25f);

  g_muted = true;
  set_effect_param(PARAM_VOLUME, 0.8f);
  ASSERT_TRUE(BASS_ChannelGetAttribute(stream, BASS_ATTRIB_VOL, &volume));
  EXPECT_EQ(volume, 0.0f);
  apply_effects();
  ASSERT_TRUE(BASS_ChannelGetAttribute(stream, BASS_ATTRIB_VOL, &volume));
  EXPECT_EQ(volume, 0.0f);

  g_muted = false;
  set_effect_param(PARAM_VOLUME, 0.8f);
  ASSERT_TRUE(BASS_ChannelGetAttribute(stream, BASS_ATTRIB_VOL, &volume));
  EXPECT_FLOAT_EQ(volume, 0.64f);
}

TEST_F(EffectsChain, AStreamFreedUnderTheChainLeavesNothingThatBlocksTheNext) {
  play_stream();
  BASS_StreamFree(g_output_stream);  // as if the chain had not been taken off first
  set_effect_param(PARAM_VOLUME, 0.5f);
  const std::vector<float> plain = reference(kFrames);
  g_output_stream = make_stream();
  apply_effects();
  const std::vector<float> heard = pull(g_output_stream, kFrames);
  ASSERT_EQ(heard.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(heard[i], plain[i] * 0.25f) << "sample " << i;
}

void write_wav(const std::string& path, int frames) {
  std::ofstream f(path, std::ios::binary);
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  f << "RIFF";
  put(36 + frames * 4, 4);
  f << "WAVEfmt ";
  put(16, 4), put(1, 2), put(2, 2), put(44100, 4), put(44100 * 4, 4), put(4, 2), put(16, 2);
  f << "data";
  put(frames * 4, 4);
  for (int i = 0; i < frames; ++i) put(static_cast<uint16_t>(static_cast<int16_t>((i % 200) * 100 - 10000)), 2), put(0, 2);
}

TEST_F(EffectsChain, FollowsTheFilesThatAreOpened) {
  std::string folder = (std::filesystem::temp_directory_path() / "sorvelin-fx-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  write_wav(folder + "/a.wav", 44100);
  write_wav(folder + "/b.wav", 44100);
  set_effect_group_enabled(GROUP_STEREO_WIDTH, true);

  ASSERT_TRUE(open_media_file(win32::utf8_to_wstring(folder + "/a.wav")));
  const EffectChainHandles first = g_effect_handles;
  EXPECT_NE(first.stereo_width_handle, 0u);
  EXPECT_NE(first.volume_handle, 0u);

  ASSERT_TRUE(open_media_file(win32::utf8_to_wstring(folder + "/b.wav")));
  EXPECT_NE(g_effect_handles.volume_handle, first.volume_handle);
  // Both stages sit on the stream now played.
  EXPECT_TRUE(BASS_ChannelRemoveDSP(g_output_stream, g_effect_handles.stereo_width_handle));
  EXPECT_TRUE(BASS_ChannelRemoveDSP(g_output_stream, g_effect_handles.volume_handle));
  g_effect_handles = EffectChainHandles{};

  destroy_tempo_processor();
  g_source_stream = 0;
  std::filesystem::remove_all(folder);
}

}  // namespace
