// The DSP stages work on float; a 16-bit channel is converted in and out around them.
#pragma once

#include "platform/audiolib/bass.h"

#include <algorithm>
#include <cstdint>

// The buffer holds floats for a float channel, and for every channel while the
// library hands DSP stages floats.
inline bool float_buffer(const BASS_CHANNELINFO& info) {
  return (info.flags & BASS_SAMPLE_FLOAT) || BASS_GetConfig(BASS_CONFIG_FLOATDSP) == 1;
}

// Clipped to full scale first: an effect may push a sample past it.
inline int16_t to_short(float value) { return static_cast<int16_t>(std::clamp(value, -1.0f, 1.0f) * 32767.0f); }
