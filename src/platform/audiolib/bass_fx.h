// The tempo add-on and the built-in effects: tempo streams over a decoding channel,
// and effects that sit in a channel's DSP chain, with their parameter blocks.
#pragma once

#include "platform/audiolib/bass.h"

// Tempo stream creation flag: the tempo stream frees its source when it is freed.
#define BASS_FX_FREESOURCE 0x10000

// Tempo attributes.
#define BASS_ATTRIB_TEMPO 0x10000        // percent, -95..5000
#define BASS_ATTRIB_TEMPO_PITCH 0x10001  // semitones, -60..60
#define BASS_ATTRIB_TEMPO_FREQ 0x10002   // Hz
#define BASS_ATTRIB_TEMPO_OPTION_USE_AA_FILTER 0x10010
#define BASS_ATTRIB_TEMPO_OPTION_AA_FILTER_LENGTH 0x10011
#define BASS_ATTRIB_TEMPO_OPTION_USE_QUICKALGO 0x10012
#define BASS_ATTRIB_TEMPO_OPTION_SEQUENCE_MS 0x10013
#define BASS_ATTRIB_TEMPO_OPTION_SEEKWINDOW_MS 0x10014
#define BASS_ATTRIB_TEMPO_OPTION_OVERLAP_MS 0x10015
#define BASS_ATTRIB_TEMPO_OPTION_PREVENT_CLICK 0x10016

// Effect types.
#define BASS_FX_DX8_I3DL2REVERB 6
#define BASS_FX_DX8_REVERB 8
#define BASS_FX_BFX_VOLUME 0x10003
#define BASS_FX_BFX_PEAKEQ 0x10004
#define BASS_FX_BFX_COMPRESSOR2 0x10011
#define BASS_FX_BFX_ECHO4 0x10014
#define BASS_FX_BFX_FREEVERB 0x10016

// Channel selection of the effects: -1 (or 0) all, else a mask (1 the first channel, 2 the second...).
#define BASS_BFX_CHANALL -1
#define BASS_BFX_FREEVERB_MODE_FREEZE 1

struct BASS_DX8_REVERB {
  float fInGain;           // dB, -96..0
  float fReverbMix;        // dB, -96..0
  float fReverbTime;       // ms, 0.001..3000
  float fHighFreqRTRatio;  // 0.001..0.999
};

struct BASS_DX8_I3DL2REVERB {
  int lRoom;                  // mB, -10000..0
  int lRoomHF;                // mB, -10000..0
  float flRoomRolloffFactor;  // 0..10
  float flDecayTime;          // s, 0.1..20
  float flDecayHFRatio;       // 0.1..2
  int lReflections;           // mB, -10000..1000
  float flReflectionsDelay;   // s, 0..0.3
  int lReverb;                // mB, -10000..2000
  float flReverbDelay;        // s, 0..0.1
  float flDiffusion;          // percent
  float flDensity;            // percent
  float flHFReference;        // Hz, 20..20000
};

struct BASS_BFX_FREEVERB {
  float fDryMix;
  float fWetMix;
  float fRoomSize;  // 0..1
  float fDamp;      // 0..1
  float fWidth;     // 0..1
  DWORD lMode;      // 0 or BASS_BFX_FREEVERB_MODE_FREEZE
  int lChannel;
};

struct BASS_BFX_ECHO4 {
  float fDryMix;
  float fWetMix;
  float fFeedback;  // -1..1
  float fDelay;     // s
  BOOL bStereo;     // the echo of each side feeds the other
  int lChannel;
};

struct BASS_BFX_VOLUME {
  int lChannel;  // 0 (the global level) works on all channels, like -1
  float fVolume;
};

struct BASS_BFX_PEAKEQ {
  int lBand;
  float fBandwidth;  // octaves, used when fQ is 0
  float fQ;
  float fCenter;     // Hz
  float fGain;       // dB
  int lChannel;
};

struct BASS_BFX_COMPRESSOR2 {
  float fGain;       // dB of make-up gain
  float fThreshold;  // dB
  float fRatio;
  float fAttack;     // ms
  float fRelease;    // ms
  int lChannel;
};

// Tempo streams.
HSTREAM BASS_FX_TempoCreate(DWORD chan, DWORD flags);
DWORD BASS_FX_TempoGetSource(HSTREAM chan);
DWORD BASS_FX_GetVersion();

// Effects, in the channel's DSP chain (higher priority first).
HFX BASS_ChannelSetFX(DWORD handle, DWORD type, int priority);
BOOL BASS_ChannelRemoveFX(DWORD handle, HFX fx);
BOOL BASS_FXSetParameters(HFX handle, const void* params);
BOOL BASS_FXGetParameters(HFX handle, void* params);
BOOL BASS_FXReset(DWORD handle);
