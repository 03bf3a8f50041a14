#include "audio/stereo_volume_dsp.h"

#include "audio/effect_params.h"
#include "audio/sample_convert.h"
#include "core/player_state.h"
#include "core/settings.h"

#include <algorithm>
#include <cstdint>

void CALLBACK stereo_width_dsp(HDSP, DWORD channel, void* buffer, DWORD length, void*) {
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(channel, &info) || info.chans != 2) return;
  const float width = g_effect_param_values[PARAM_STEREO_WIDTH].load(std::memory_order_relaxed) / 100.0f;
  // (L+R)/2 + (L-R)/2 need not round back to L exactly: unit width leaves the sound alone.
  if (width == 1.0f) return;
  if (float_buffer(info)) {
    float* s = static_cast<float*>(buffer);
    for (DWORD i = 0; i + 1 < length / sizeof(float); i += 2) {
      const float mid = (s[i] + s[i + 1]) * 0.5f;
      const float side = (s[i] - s[i + 1]) * 0.5f * width;
      s[i] = mid + side;
      s[i + 1] = mid - side;
    }
    return;
  }
  int16_t* s = static_cast<int16_t*>(buffer);
  for (DWORD i = 0; i + 1 < length / sizeof(int16_t); i += 2) {
    const float left = s[i] / 32768.0f, right = s[i + 1] / 32768.0f;
    const float mid = (left + right) * 0.5f;
    const float side = (left - right) * 0.5f * width;
    s[i] = to_short(mid + side);
    s[i + 1] = to_short(mid - side);
  }
}

void CALLBACK volume_dsp(HDSP, DWORD channel, void* buffer, DWORD length, void*) {
  if (g_legacy_volume.load(std::memory_order_relaxed)) return;  // the channel's volume attribute carries it
  const float level = g_muted.load(std::memory_order_relaxed) ? 0.0f : g_volume.load(std::memory_order_relaxed);
  if (level == 1.0f) return;
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(channel, &info)) return;
  const float gain = level * level;
  if (float_buffer(info)) {
    float* s = static_cast<float*>(buffer);
    for (DWORD i = 0; i < length / sizeof(float); ++i) s[i] *= gain;
    return;
  }
  // Short samples are scaled too rather than read as floats.
  int16_t* s = static_cast<int16_t*>(buffer);
  for (DWORD i = 0; i < length / sizeof(int16_t); ++i)
    s[i] = static_cast<int16_t>(std::clamp(s[i] * gain, -32768.0f, 32767.0f));
}
