// The 3D-audio kit as the program sees it: a context, an HRTF set made from measured
// head-related impulse responses, and binaural effects that render one mono source
// from a direction into two ears. The kit is a shared library (lib/phonon.dll beside
// the executable, libphonon.so on disk) loaded at run time; these are its seven entry
// points and the records they take.
#pragma once

#include <cstdint>

extern "C" {

typedef enum {
  IPL_STATUS_SUCCESS = 0,
  IPL_STATUS_FAILURE = 1,
  IPL_STATUS_OUTOFMEMORY = 2,
  IPL_STATUS_INITIALIZATION = 3,
} IPLerror;

typedef enum { IPL_LOGLEVEL_INFO = 0, IPL_LOGLEVEL_WARNING = 1, IPL_LOGLEVEL_ERROR = 2, IPL_LOGLEVEL_DEBUG = 3 } IPLLogLevel;
typedef enum { IPL_SIMDLEVEL_SSE2 = 0, IPL_SIMDLEVEL_SSE4 = 1, IPL_SIMDLEVEL_AVX = 2, IPL_SIMDLEVEL_AVX2 = 3 } IPLSIMDLevel;
typedef enum { IPL_HRTFTYPE_DEFAULT = 0, IPL_HRTFTYPE_SOFA = 1 } IPLHRTFType;
typedef enum { IPL_HRTFNORMTYPE_NONE = 0, IPL_HRTFNORMTYPE_RMS = 1 } IPLHRTFNormType;
typedef enum { IPL_HRTFINTERPOLATION_NEAREST = 0, IPL_HRTFINTERPOLATION_BILINEAR = 1 } IPLHRTFInterpolation;
typedef enum { IPL_AUDIOEFFECTSTATE_TAILREMAINING = 0, IPL_AUDIOEFFECTSTATE_TAILCOMPLETE = 1 } IPLAudioEffectState;

// Major, minor and patch in the bytes 2, 1 and 0; the kit takes any 4.x.
#define IPL_KIT_VERSION 0x00040601u

typedef struct IPLContextData* IPLContext;
typedef struct IPLHRTFData* IPLHRTF;
typedef struct IPLBinauralEffectData* IPLBinauralEffect;

typedef void (*IPLLogFunction)(IPLLogLevel level, const char* message);
typedef void* (*IPLAllocateFunction)(std::size_t size, std::size_t alignment);
typedef void (*IPLFreeFunction)(void* memory);

typedef struct {
  uint32_t version;
  IPLLogFunction logCallback;
  IPLAllocateFunction allocateCallback;  // null: the kit's own
  IPLFreeFunction freeCallback;
  IPLSIMDLevel simdLevel;
  uint32_t flags;
} IPLContextSettings;

typedef struct {
  int32_t samplingRate;
  int32_t frameSize;
} IPLAudioSettings;

typedef struct {
  IPLHRTFType type;
  const char* sofaFileName;  // SOFA sets are not read by this kit
  const uint8_t* sofaData;
  int32_t sofaDataSize;
  float volume;
  IPLHRTFNormType normType;
} IPLHRTFSettings;

typedef struct {
  IPLHRTF hrtf;
} IPLBinauralEffectSettings;

// x to the right, y up, -z ahead.
typedef struct {
  float x, y, z;
} IPLVector3;

typedef struct {
  IPLVector3 direction;
  IPLHRTFInterpolation interpolation;
  float spatialBlend;  // 0 the input as it is in both ears, 1 only the rendered sound
  IPLHRTF hrtf;
  float* peakDelays;  // when not null, receives the left and right delays in samples
} IPLBinauralEffectParams;

// Deinterleaved: data[channel][sample].
typedef struct {
  int32_t numChannels;
  int32_t numSamples;
  float** data;
} IPLAudioBuffer;

typedef IPLerror (*IPLContextCreateFn)(IPLContextSettings* settings, IPLContext* context);
typedef void (*IPLContextReleaseFn)(IPLContext* context);
typedef IPLerror (*IPLHRTFCreateFn)(IPLContext context, IPLAudioSettings* audio, IPLHRTFSettings* settings,
                                    IPLHRTF* hrtf);
typedef void (*IPLHRTFReleaseFn)(IPLHRTF* hrtf);
typedef IPLerror (*IPLBinauralEffectCreateFn)(IPLContext context, IPLAudioSettings* audio,
                                              IPLBinauralEffectSettings* settings, IPLBinauralEffect* effect);
typedef void (*IPLBinauralEffectReleaseFn)(IPLBinauralEffect* effect);
// Input one channel, output two (left ear, right ear), of the same length.
typedef IPLAudioEffectState (*IPLBinauralEffectApplyFn)(IPLBinauralEffect effect, IPLBinauralEffectParams* params,
                                                        IPLAudioBuffer* in, IPLAudioBuffer* out);

}  // extern "C"
