// A 3D-audio kit that faults where SORVELIN_FAULTY_KIT says: "warm-up" (a bad memory
// access in the first apply), "instruction" (an illegal instruction there) or "play"
// (a bad memory access in the first apply after the warm-up's two), or a kit that makes
// only the binaural pair of effects and refuses more: "two-effects".
#include "platform/spatial/phonon.h"

#include <cstdlib>
#include <cstring>

#define KIT_EXPORT extern "C" __attribute__((visibility("default")))

struct IPLContextData {};
struct IPLHRTFData {};
struct IPLBinauralEffectData {};

namespace {

int g_applies = 0;
int g_effects_made = 0;

void bad_access() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

}  // namespace

KIT_EXPORT IPLerror iplContextCreate(IPLContextSettings*, IPLContext* context) {
  *context = new IPLContextData;
  return IPL_STATUS_SUCCESS;
}
KIT_EXPORT void iplContextRelease(IPLContext* context) {
  delete *context;
  *context = nullptr;
}
KIT_EXPORT IPLerror iplHRTFCreate(IPLContext, IPLAudioSettings*, IPLHRTFSettings*, IPLHRTF* hrtf) {
  *hrtf = new IPLHRTFData;
  return IPL_STATUS_SUCCESS;
}
KIT_EXPORT void iplHRTFRelease(IPLHRTF* hrtf) {
  delete *hrtf;
  *hrtf = nullptr;
}
KIT_EXPORT IPLerror iplBinauralEffectCreate(IPLContext, IPLAudioSettings*, IPLBinauralEffectSettings*,
                                            IPLBinauralEffect* effect) {
  const char* where = std::getenv("SORVELIN_FAULTY_KIT");
  if (where && std::strcmp(where, "two-effects") == 0 && ++g_effects_made > 2) return IPL_STATUS_FAILURE;
  *effect = new IPLBinauralEffectData;
  return IPL_STATUS_SUCCESS;
}
KIT_EXPORT void iplBinauralEffectRelease(IPLBinauralEffect* effect) {
  delete *effect;
  *effect = nullptr;
}
KIT_EXPORT IPLAudioEffectState iplBinauralEffectApply(IPLBinauralEffect, IPLBinauralEffectParams*, IPLAudioBuffer* in,
                                                      IPLAudioBuffer* out) {
  const char* where = std::getenv("SORVELIN_FAULTY_KIT");
  ++g_applies;
  if (where && std::strcmp(where, "warm-up") == 0) bad_access();
  if (where && std::strcmp(where, "instruction") == 0) __builtin_trap();
  if (where && std::strcmp(where, "play") == 0 && g_applies > 2) bad_access();
  for (int c = 0; c < 2; ++c) std::memcpy(out->data[c], in->data[0], sizeof(float) * in->numSamples);
  return IPL_AUDIOEFFECTSTATE_TAILREMAINING;
}
