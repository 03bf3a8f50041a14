// Where parameter values become fields of the library's effect blocks; attaching an
// effect and changing a parameter of an attached one fill the fields the same way.
#pragma once

#include "platform/audiolib/bass_fx.h"

// Only the fields that come from the parameters are written; the others keep theirs.
void fill_freeverb_fields(BASS_BFX_FREEVERB& block);
void fill_dx8_reverb_fields(BASS_DX8_REVERB& block);
void fill_i3dl2_reverb_fields(BASS_DX8_I3DL2REVERB& block);
void fill_echo_fields(BASS_BFX_ECHO4& block);
void fill_compressor_fields(BASS_BFX_COMPRESSOR2& block);
// The whole preamp block: all channels at the preamp's level.
BASS_BFX_VOLUME eq_preamp_block();
// The gain of band 0 (bass), 1 (mid) or 2 (treble), in dB.
float eq_band_gain(int band);
