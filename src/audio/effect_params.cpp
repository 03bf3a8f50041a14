#include "audio/effect_params.h"

#include "audio/effect_blocks.h"
#include "audio/effects_chain.h"
#include "audio/spatial_audio.h"
#include "audio/tempo_processor.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "platform/audiolib/bass_fx.h"

#include <algorithm>
#include <cmath>

const EffectParamInfo g_effect_param_table[kEffectParamCount] = {
    {0, "Volume", "%", 0, 4, 0.02f, 1, -1},
    {1, "Pitch", " semitones", -12, 12, 1, 0, -1},
    {2, "Tempo", "%", -75, 200, 5, 0, -1},
    {3, "Rate", "x", 0.25f, 4, 0.01f, 1, -1},
    {4, "Reverb Mix", "%", 0, 100, 5, 30, 0},
    {5, "Reverb Room", "%", 0, 100, 5, 50, 0},
    {6, "Reverb Damp", "%", 0, 100, 5, 50, 0},
    {7, "DX8 Reverb Time", "ms", 1, 3000, 100, 1000, 0},
    {8, "DX8 HF Ratio", "", 0.001f, 0.999f, 0.1f, 0.5f, 0},
    {9, "DX8 Reverb Mix", "dB", -96, 0, 3, -10, 0},
    {10, "I3DL2 Room", "mB", -10000, 0, 500, -1000, 0},
    {11, "I3DL2 Decay", "s", 0.1f, 20, 0.5f, 1.49f, 0},
    {12, "I3DL2 Diffusion", "%", 0, 100, 5, 100, 0},
    {13, "I3DL2 Density", "%", 0, 100, 5, 100, 0},
    {14, "Echo Delay", "ms", 10, 2000, 50, 300, 1},
    {15, "Echo Feedback", "%", 0, 90, 5, 40, 1},
    {16, "Echo Mix", "%", 0, 100, 5, 30, 1},
    {17, "EQ Preamp", "dB", -15, 0, 1, 0, 2},
    {18, "EQ Bass", "dB", -15, 15, 1, 0, 2},
    {19, "EQ Mid", "dB", -15, 15, 1, 0, 2},
    {20, "EQ Treble", "dB", -15, 15, 1, 0, 2},
    {21, "Comp Threshold", "dB", -60, 0, 3, -20, 3},
    {22, "Comp Ratio", ":1", 1, 20, 1, 4, 3},
    {23, "Comp Attack", "ms", 0.01f, 500, 10, 20, 3},
    {24, "Comp Release", "ms", 10, 2000, 50, 200, 3},
    {25, "Comp Gain", "dB", -20, 20, 1, 0, 3},
    {26, "Stereo Width", "%", 0, 200, 10, 100, 4},
    {27, "Center Cancel", "%", -100, 100, 10, 0, 5},
    {28, "Conv Mix", "%", 0, 100, 5, 50, 6},
    {29, "Conv Gain", "dB", -20, 20, 1, 0, 6},
    {30, "3D Blend", "%", 0, 100, 5, 100, 7},
    {31, "3D Width", " deg", 15, 90, 5, 45, 7},
    {32, "3D Rotation", " deg", -180, 180, 5, 0, 7},
    {33, "3D Mode", "", 0, 1, 1, 0, 7},
    {34, "3D Rear Speaker", "", 0, 1, 1, 1, 7},
    {35, "3D Listener X", "", -50, 50, 1, 0, 7},
    {36, "3D Listener Y", "", -50, 50, 1, 0, 7},
    {37, "3D Listener Z", "", -50, 50, 1, 0, 7},
};

std::atomic<float> g_effect_param_values[kEffectParamCount];
bool g_effect_group_enabled[kEffectGroupCount] = {};
std::wstring g_convolution_ir_path;

namespace {

// The defaults hold from process start, before the main window first resets them.
const bool g_values_start_at_defaults = (reset_effect_params(), true);

// Read the attached block, replace the fields that come from the parameters, write it.
template <class Block>
void rewrite_block(HFX fx, void (*fill)(Block&)) {
  if (!fx) return;
  Block block{};
  if (!BASS_FXGetParameters(fx, &block)) return;
  fill(block);
  BASS_FXSetParameters(fx, &block);
}

void rewrite_band(HFX fx, int band) {
  if (!fx) return;
  BASS_BFX_PEAKEQ block{};
  if (!BASS_FXGetParameters(fx, &block)) return;
  block.fGain = eq_band_gain(band);
  BASS_FXSetParameters(fx, &block);
}

void apply_param(int id, float value) {
  const EffectChainHandles& h = g_effect_handles;
  switch (id) {
    case PARAM_VOLUME:
      g_volume.store(value, std::memory_order_relaxed);
      apply_legacy_volume();  // mute wins over a volume change in the legacy mode as well
      break;
    case PARAM_PITCH:
      g_pitch_semitones = value;
      if (g_output_stream)
        if (TempoProcessor* p = get_tempo_processor(); p && p->is_active()) p->set_pitch(value);
      break;
    case PARAM_TEMPO:
      g_tempo_percent = value;
      if (g_output_stream && !g_is_live)
        if (TempoProcessor* p = get_tempo_processor(); p && p->is_active()) p->set_tempo(value);
      break;
    case PARAM_RATE:
      g_rate_factor = value;
      if (g_output_stream && !g_is_live)
        BASS_ChannelSetAttribute(g_output_stream, BASS_ATTRIB_FREQ, value * g_source_sample_rate);
      break;
    case PARAM_REVERB_MIX:
    case PARAM_REVERB_ROOM:
    case PARAM_REVERB_DAMP:
      if (g_reverb_algorithm == 1) rewrite_block(h.reverb_handle, fill_freeverb_fields);
      break;
    case PARAM_DX8_REVERB_TIME:
    case PARAM_DX8_HF_RATIO:
    case PARAM_DX8_REVERB_MIX:
      if (g_reverb_algorithm == 2) rewrite_block(h.reverb_handle, fill_dx8_reverb_fields);
      break;
    case PARAM_I3DL2_ROOM:
    case PARAM_I3DL2_DECAY:
    case PARAM_I3DL2_DIFFUSION:
    case PARAM_I3DL2_DENSITY:
      if (g_reverb_algorithm == 3) rewrite_block(h.reverb_handle, fill_i3dl2_reverb_fields);
      break;
    case PARAM_ECHO_DELAY:
    case PARAM_ECHO_FEEDBACK:
    case PARAM_ECHO_MIX:
      rewrite_block(h.echo_handle, fill_echo_fields);
      break;
    case PARAM_EQ_PREAMP:
      if (h.eq_preamp_handle) {
        const BASS_BFX_VOLUME block = eq_preamp_block();
        BASS_FXSetParameters(h.eq_preamp_handle, &block);
      }
      break;
    case PARAM_EQ_BASS: rewrite_band(h.eq_bass_handle, 0); break;
    case PARAM_EQ_MID: rewrite_band(h.eq_mid_handle, 1); break;
    case PARAM_EQ_TREBLE: rewrite_band(h.eq_treble_handle, 2); break;
    case PARAM_COMP_THRESHOLD:
    case PARAM_COMP_RATIO:
    case PARAM_COMP_ATTACK:
    case PARAM_COMP_RELEASE:
    case PARAM_COMP_GAIN:
      rewrite_block(h.compressor_handle, fill_compressor_fields);
      break;
    case PARAM_SPATIAL_MODE:
      if (SpatialAudio* engine = SpatialAudio::instance()) engine->set_surround(value >= 0.5f);
      break;
    case PARAM_SPATIAL_REAR_SPEAKER:
      if (SpatialAudio* engine = SpatialAudio::instance()) engine->set_rear_speaker(value >= 0.5f);
      break;
    default:
      // The DSP stages read their values from the array at every call.
      break;
  }
}

}  // namespace

const EffectParamInfo* find_effect_param_info(int id) {
  if (id < 0 || id >= kEffectParamCount) return nullptr;
  return &g_effect_param_table[id];
}

float get_effect_param(int id) {
  switch (id) {
    case PARAM_VOLUME: return g_volume.load(std::memory_order_relaxed);
    case PARAM_PITCH: return g_pitch_semitones;
    case PARAM_TEMPO: return g_tempo_percent;
    case PARAM_RATE: return g_rate_factor;
    default: return (id > PARAM_RATE && id < kEffectParamCount) ? g_effect_param_values[id].load(std::memory_order_relaxed) : 0.0f;
  }
}

void reset_effect_params() {
  for (int id = 0; id < kEffectParamCount; ++id)
    g_effect_param_values[id].store(g_effect_param_table[id].default_value, std::memory_order_relaxed);
}

bool is_effect_group_enabled(int group) {
  if (group == GROUP_REVERB) return g_reverb_algorithm > 0;
  if (group > 0 && group < kEffectGroupCount) return g_effect_group_enabled[group];
  return false;
}

void set_effect_param(int id, float value) {
  const EffectParamInfo* info = find_effect_param_info(id);
  if (!info) return;
  // NaN would pass every comparison below and reach the stages unchanged.
  if (!std::isfinite(value)) value = info->default_value;
  const float upper = id == PARAM_VOLUME ? max_volume() : info->max;
  value = value < info->min ? info->min : std::min(upper, value);
  g_effect_param_values[id].store(value, std::memory_order_relaxed);
  apply_param(id, value);
}
