#include "audio/effects_chain.h"

#include "audio/center_cancel.h"
#include "audio/convolution_reverb.h"
#include "audio/effect_blocks.h"
#include "audio/effect_params.h"
#include "audio/spatial_audio.h"
#include "audio/stereo_volume_dsp.h"
#include "core/localisation.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/text_utils.h"
#include "platform/audiolib/bass_fx.h"
#include "platform/win32/win32_msgbox.h"

EffectChainHandles g_effect_handles;

namespace {

// Lower than every other piece, so that volume and mute act on the finished sound.
constexpr int kVolumePriority = -2000000000;

// The stream the handles were attached to. A stream freed without the chain coming
// off first leaves handles behind that mean nothing on the next stream.
DWORD g_chain_stream = 0;

void forget_stale_handles(DWORD stream) {
  if (g_chain_stream != stream) g_effect_handles = EffectChainHandles{};
  g_chain_stream = stream;
}

template <class Block>
HFX attach_fx(DWORD stream, DWORD type, const Block& block) {
  const HFX fx = BASS_ChannelSetFX(stream, type, 0);
  if (fx) BASS_FXSetParameters(fx, &block);
  return fx;
}

void remove_fx(HFX& handle) {
  if (handle && g_output_stream) BASS_ChannelRemoveFX(g_output_stream, handle);
  handle = 0;
}

void remove_dsp(HDSP& handle) {
  if (handle && g_output_stream) BASS_ChannelRemoveDSP(g_output_stream, handle);
  handle = 0;
}

HFX attach_reverb(DWORD stream) {
  switch (g_reverb_algorithm) {
    case 1: {
      BASS_BFX_FREEVERB block{0, 0, 0, 0, 1.0f, 0, BASS_BFX_CHANALL};
      fill_freeverb_fields(block);
      return attach_fx(stream, BASS_FX_BFX_FREEVERB, block);
    }
    case 2: {
      BASS_DX8_REVERB block{0.0f, 0, 0, 0};
      fill_dx8_reverb_fields(block);
      return attach_fx(stream, BASS_FX_DX8_REVERB, block);
    }
    case 3: {
      BASS_DX8_I3DL2REVERB block{0, 0, 0.0f, 0, 0.83f, -2602, 0.007f, 200, 0.011f, 0, 0, 5000.0f};
      fill_i3dl2_reverb_fields(block);
      return attach_fx(stream, BASS_FX_DX8_I3DL2REVERB, block);
    }
    default:
      return 0;
  }
}

HFX attach_eq_band(DWORD stream, int band, float centre) {
  const BASS_BFX_PEAKEQ block{0, 2.5f, 0.0f, centre, eq_band_gain(band), BASS_BFX_CHANALL};
  return attach_fx(stream, BASS_FX_BFX_PEAKEQ, block);
}

void remove_group(int group) {
  EffectChainHandles& h = g_effect_handles;
  switch (group) {
    case GROUP_REVERB: remove_fx(h.reverb_handle); break;
    case GROUP_ECHO: remove_fx(h.echo_handle); break;
    case GROUP_EQ:
      remove_fx(h.eq_preamp_handle);
      remove_fx(h.eq_bass_handle);
      remove_fx(h.eq_mid_handle);
      remove_fx(h.eq_treble_handle);
      break;
    case GROUP_COMPRESSOR: remove_fx(h.compressor_handle); break;
    case GROUP_STEREO_WIDTH: remove_dsp(h.stereo_width_handle); break;
    case GROUP_CENTER_CANCEL: remove_dsp(h.center_cancel_handle); break;
    case GROUP_CONVOLUTION: remove_dsp(h.convolution_handle); break;
    case GROUP_SPATIAL: remove_dsp(h.spatial_handle); break;
    default: break;
  }
}

}  // namespace

void apply_effects() {
  const DWORD stream = g_output_stream;
  if (!stream) return;
  forget_stale_handles(stream);
  EffectChainHandles& h = g_effect_handles;

  if (g_reverb_algorithm > 0 && !h.reverb_handle) h.reverb_handle = attach_reverb(stream);
  if (g_effect_group_enabled[GROUP_ECHO] && !h.echo_handle) {
    BASS_BFX_ECHO4 block{0, 0, 0, 0, TRUE, BASS_BFX_CHANALL};
    fill_echo_fields(block);
    h.echo_handle = attach_fx(stream, BASS_FX_BFX_ECHO4, block);
  }
  if (g_effect_group_enabled[GROUP_EQ]) {
    if (!h.eq_preamp_handle) h.eq_preamp_handle = attach_fx(stream, BASS_FX_BFX_VOLUME, eq_preamp_block());
    if (!h.eq_bass_handle) h.eq_bass_handle = attach_eq_band(stream, 0, g_eq_bass_freq);
    if (!h.eq_mid_handle) h.eq_mid_handle = attach_eq_band(stream, 1, g_eq_mid_freq);
    if (!h.eq_treble_handle) h.eq_treble_handle = attach_eq_band(stream, 2, g_eq_treble_freq);
  }
  if (g_effect_group_enabled[GROUP_COMPRESSOR] && !h.compressor_handle) {
    BASS_BFX_COMPRESSOR2 block{0, 0, 0, 0, 0, BASS_BFX_CHANALL};
    fill_compressor_fields(block);
    h.compressor_handle = attach_fx(stream, BASS_FX_BFX_COMPRESSOR2, block);
  }
  if (g_effect_group_enabled[GROUP_STEREO_WIDTH] && !h.stereo_width_handle)
    h.stereo_width_handle = BASS_ChannelSetDSP(stream, stereo_width_dsp, nullptr, 0);
  if (g_effect_group_enabled[GROUP_CENTER_CANCEL] && !h.center_cancel_handle)
    h.center_cancel_handle = BASS_ChannelSetDSP(stream, center_cancel_dsp, nullptr, 0);
  if (g_effect_group_enabled[GROUP_CONVOLUTION] && !h.convolution_handle) {
    // Without a response the stage passes the sound through.
    ConvolutionReverb* reverb = ConvolutionReverb::instance();
    BASS_CHANNELINFO info{};
    if (reverb && reverb->ir_loaded() && BASS_ChannelGetInfo(stream, &info)) reverb->prepare(static_cast<int>(info.freq));
    h.convolution_handle = BASS_ChannelSetDSP(stream, convolution_dsp, nullptr, 0);
  }
  if (g_effect_group_enabled[GROUP_SPATIAL] && !h.spatial_handle) {
    SpatialAudio* engine = SpatialAudio::instance();
    BASS_CHANNELINFO info{};
    if (engine && BASS_ChannelGetInfo(stream, &info)) {
      if (engine->init(static_cast<int>(info.freq))) {
        h.spatial_handle = BASS_ChannelSetDSP(stream, spatial_audio_dsp, nullptr, 0);
      } else {
        if (engine->error_text()[0])
          MessageBoxW(message_owner_window(), engine->error_text(), tr("3D Audio Error"), MB_OK | MB_ICONERROR);
        g_effect_group_enabled[GROUP_SPATIAL] = false;
      }
    }
  }

  if (g_legacy_volume.load(std::memory_order_relaxed)) {
    apply_legacy_volume();
  } else if (!h.volume_handle) {
    h.volume_handle = BASS_ChannelSetDSP(stream, volume_dsp, nullptr, kVolumePriority);
  }
}

void remove_all_effects() {
  EffectChainHandles& h = g_effect_handles;
  for (HFX* fx : {&h.reverb_handle, &h.echo_handle, &h.eq_preamp_handle, &h.eq_bass_handle, &h.eq_mid_handle,
                  &h.eq_treble_handle, &h.compressor_handle})
    remove_fx(*fx);
  for (HDSP* dsp : {&h.stereo_width_handle, &h.center_cancel_handle, &h.convolution_handle, &h.spatial_handle,
                    &h.volume_handle})
    remove_dsp(*dsp);
  g_chain_stream = 0;
}

void apply_legacy_volume() {
  if (!g_legacy_volume.load(std::memory_order_relaxed) || !g_output_stream) return;
  const float volume = g_volume.load(std::memory_order_relaxed);
  BASS_ChannelSetAttribute(g_output_stream, BASS_ATTRIB_VOL, g_muted.load(std::memory_order_relaxed) ? 0.0f : volume * volume);
}

void set_effect_group_enabled(int group, bool on) {
  if (group < 0 || group >= kEffectGroupCount) return;
  if (g_effect_group_enabled[group] == on) return;
  g_effect_group_enabled[group] = on;
  if (!g_output_stream) return;
  if (on) {
    apply_effects();
  } else {
    forget_stale_handles(g_output_stream);
    remove_group(group);
  }
}

void set_reverb_algorithm(int algorithm) {
  if (algorithm < 0 || algorithm > 3) return;
  if (g_output_stream) forget_stale_handles(g_output_stream);
  remove_fx(g_effect_handles.reverb_handle);
  g_reverb_algorithm = algorithm;
  if (algorithm > 0 && g_output_stream) apply_effects();
}
