// The effects chain on the played stream: the library's effects (reverb, echo, EQ,
// compressor) and the program's own DSP stages, attached for every new stream and
// switched group by group.
#pragma once

#include "platform/audiolib/bass.h"

// One handle per attachable piece; 0 when that piece is not on the played stream.
struct EffectChainHandles {
  HFX reverb_handle = 0;
  HFX echo_handle = 0;
  HFX eq_preamp_handle = 0;
  HFX eq_bass_handle = 0;
  HFX eq_mid_handle = 0;
  HFX eq_treble_handle = 0;
  HFX compressor_handle = 0;
  HDSP stereo_width_handle = 0;
  HDSP center_cancel_handle = 0;
  HDSP convolution_handle = 0;
  HDSP spatial_handle = 0;
  HDSP volume_handle = 0;
};

extern EffectChainHandles g_effect_handles;

// Attaches every enabled piece that is not attached yet; safe to repeat.
void apply_effects();
// Takes every piece off the played stream; called before it is freed or replaced.
void remove_all_effects();
void set_effect_group_enabled(int group, bool on);
// With LegacyVolume the played stream's volume attribute carries volume and mute:
// volume squared, 0 while muted. Does nothing otherwise.
void apply_legacy_volume();
// 0 off, 1 Freeverb, 2 DX8 reverb, 3 I3DL2 reverb; other values are ignored.
void set_reverb_algorithm(int algorithm);
