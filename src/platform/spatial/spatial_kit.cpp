// The kit's entry points: binaural rendering by direct convolution with the nearest
// measured response pair and its onset delays, cross-faded over one frame when the
// direction moves to another measured response.
#include "platform/spatial/hrtf_set.h"
#include "platform/spatial/phonon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// C names with default visibility, so that the loader finds the entry points by name.
#define KIT_EXPORT extern "C" __attribute__((visibility("default")))

struct IPLContextData {
  IPLLogFunction log = nullptr;
};

struct IPLHRTFData {
  spatial::HrtfSet set;
  float volume = 1.0f;
  // Each rounded delay is clamped to this in render_ear, so that together with the response length
  // it bounds how far back the history is read.
  int max_delay = 0;  // whole samples, the largest onset delay
};

struct IPLBinauralEffectData {
  const IPLHRTFData* hrtf = nullptr;
  int frame_size = 0;
  int direction = -1;         // measured response of the last frame, -1 before the first
  // reach + frame_size samples: before each frame the last reach samples are moved to the front.
  std::vector<float> history;  // the mono input: `reach` past samples, then the current frame
  int reach = 0;
  int last_count = 0;  // samples of the last frame
  std::vector<float> faded;  // the previous response's output during a cross-fade
};

namespace {

// Without a context or a callback the message is dropped.
void log_message(const IPLContextData* context, IPLLogLevel level, const std::string& text) {
  if (context && context->log) context->log(level, text.c_str());
}

// The environment variable overrides the folder when it is set and not empty.
std::string data_folder() {
  const char* folder = std::getenv("SORVELIN_HRTF_DIR");
  return folder && *folder ? folder : "/usr/share/openal/hrtf";
}

// out[i] = sum over k of taps[k] x input[i - delay - k], for the frame's samples; the
// history in front of the frame supplies the past.
void render_ear(const IPLBinauralEffectData& effect, int direction, int ear, int count, float gain, float* out) {
  const spatial::HrtfSet& set = effect.hrtf->set;
  const float* taps = set.response(direction, ear);
  // The delay is rounded to a whole sample: 2.5 gives 3.
  const int delay = std::min(effect.hrtf->max_delay, static_cast<int>(std::lround(set.delay(direction, ear))));
  const float* now = effect.history.data() + effect.reach;  // sample 0 of the frame
  for (int i = 0; i < count; ++i) {
    const float* x = now + i - delay;
    float sum = 0.0f;
    for (int k = 0; k < set.length; ++k) sum += taps[k] * x[-k];
    out[i] = sum * gain;
  }
}

}  // namespace

KIT_EXPORT IPLerror iplContextCreate(IPLContextSettings* settings, IPLContext* context) {
  if (!context) return IPL_STATUS_FAILURE;
  *context = nullptr;
  if (!settings) return IPL_STATUS_FAILURE;
  auto* made = new (std::nothrow) IPLContextData{settings->logCallback};
  if (!made) return IPL_STATUS_OUTOFMEMORY;
  // Only the major version (bits 16 and up) has to match: IPL_KIT_VERSION gives 4.
  if ((settings->version >> 16) != (IPL_KIT_VERSION >> 16)) {
    log_message(made, IPL_LOGLEVEL_ERROR, "unsupported interface version " + std::to_string(settings->version >> 16) + "." +
                                              std::to_string((settings->version >> 8) & 0xFF));
    delete made;
    return IPL_STATUS_INITIALIZATION;
  }
  *context = made;
  return IPL_STATUS_SUCCESS;
}

KIT_EXPORT void iplContextRelease(IPLContext* context) {
  if (!context) return;
  delete *context;
  *context = nullptr;
}

KIT_EXPORT IPLerror iplHRTFCreate(IPLContext context, IPLAudioSettings* audio, IPLHRTFSettings* settings,
                                  IPLHRTF* hrtf) {
  if (!hrtf) return IPL_STATUS_FAILURE;
  *hrtf = nullptr;
  if (!context || !audio || !settings) return IPL_STATUS_FAILURE;
  if (audio->samplingRate < 8000 || audio->samplingRate > 384000) {
    log_message(context, IPL_LOGLEVEL_ERROR, "unsupported sample rate " + std::to_string(audio->samplingRate));
    return IPL_STATUS_FAILURE;
  }
  if (settings->type != IPL_HRTFTYPE_DEFAULT) {
    log_message(context, IPL_LOGLEVEL_ERROR, "only the default HRTF set is available");
    return IPL_STATUS_FAILURE;
  }
  auto* made = new (std::nothrow) IPLHRTFData;
  if (!made) return IPL_STATUS_OUTOFMEMORY;
  std::string error;
  if (!spatial::load_default_hrtf(data_folder(), audio->samplingRate, made->set, error)) {
    log_message(context, IPL_LOGLEVEL_ERROR, error);
    delete made;
    return IPL_STATUS_FAILURE;
  }
  made->volume = settings->volume;
  float longest = 0.0f;
  for (float d : made->set.delays) longest = std::max(longest, d);
  // Rounded up: a largest delay of 12.3 gives 13.
  made->max_delay = static_cast<int>(std::ceil(longest));
  *hrtf = made;
  return IPL_STATUS_SUCCESS;
}

KIT_EXPORT void iplHRTFRelease(IPLHRTF* hrtf) {
  if (!hrtf) return;
  delete *hrtf;
  *hrtf = nullptr;
}

KIT_EXPORT IPLerror iplBinauralEffectCreate(IPLContext context, IPLAudioSettings* audio,
                                            IPLBinauralEffectSettings* settings, IPLBinauralEffect* effect) {
  if (!effect) return IPL_STATUS_FAILURE;
  *effect = nullptr;
  if (!context || !audio || !settings || !settings->hrtf || audio->frameSize <= 0 || audio->frameSize > 65536)
    return IPL_STATUS_FAILURE;
  auto* made = new (std::nothrow) IPLBinauralEffectData;
  if (!made) return IPL_STATUS_OUTOFMEMORY;
  made->hrtf = settings->hrtf;
  made->frame_size = audio->frameSize;
  // Enough past samples for the longest response at the largest delay.
  made->reach = settings->hrtf->set.length + settings->hrtf->max_delay;
  made->history.assign(static_cast<size_t>(made->reach + made->frame_size), 0.0f);
  // Left half, then right half, each one frame long.
  made->faded.assign(static_cast<size_t>(made->frame_size) * 2, 0.0f);
  *effect = made;
  return IPL_STATUS_SUCCESS;
}

KIT_EXPORT void iplBinauralEffectRelease(IPLBinauralEffect* effect) {
  if (!effect) return;
  delete *effect;
  *effect = nullptr;
}

KIT_EXPORT IPLAudioEffectState iplBinauralEffectApply(IPLBinauralEffect effect, IPLBinauralEffectParams* params,
                                                      IPLAudioBuffer* in, IPLAudioBuffer* out) {
  if (!effect || !params || !in || !out || in->numChannels < 1 || out->numChannels < 2 || !in->data || !out->data)
    return IPL_AUDIOEFFECTSTATE_TAILCOMPLETE;
  // A frame shorter than frame_size is allowed; extra input or output samples are not touched.
  const int count = std::min({in->numSamples, out->numSamples, effect->frame_size});
  if (count <= 0) return IPL_AUDIOEFFECTSTATE_TAILCOMPLETE;
  IPLBinauralEffectData& e = *effect;
  // The past moves up to sit just in front of this frame's samples.
  std::vector<float>& history = e.history;
  // The reach samples that came just before this frame move to the front. On the first call
  // last_count is 0 and the zeros copy onto themselves.
  std::copy(history.begin() + e.last_count, history.begin() + e.last_count + e.reach, history.begin());
  std::copy_n(in->data[0], count, history.begin() + e.reach);
  e.last_count = count;
  const IPLHRTFData& hrtf = *e.hrtf;
  const IPLVector3 d = params->direction;
  const int direction = hrtf.set.nearest(d.x, d.y, d.z);
  const float gain = hrtf.volume;
  float* left = out->data[0];
  float* right = out->data[1];
  render_ear(e, direction, 0, count, gain, left);
  render_ear(e, direction, 1, count, gain, right);
  // The old response runs over the same history, and the output moves to the new one linearly: for
  // a frame of 4 the new share is 0.25, 0.5, 0.75 and 1, so the last sample is wholly new.
  if (e.direction >= 0 && e.direction != direction) {
    float* old_left = e.faded.data();
    float* old_right = e.faded.data() + e.frame_size;
    render_ear(e, e.direction, 0, count, gain, old_left);
    render_ear(e, e.direction, 1, count, gain, old_right);
    for (int i = 0; i < count; ++i) {
      const float t = (i + 1.0f) / static_cast<float>(count);
      left[i] = old_left[i] + (left[i] - old_left[i]) * t;
      right[i] = old_right[i] + (right[i] - old_right[i]) * t;
    }
  }
  e.direction = direction;
  const float blend = std::clamp(params->spatialBlend, 0.0f, 1.0f);
  if (blend < 1.0f) {
    const float* dry = in->data[0];
    for (int i = 0; i < count; ++i) {
      // The dry input is added in both ears with weight 1 - blend.
      left[i] = blend * left[i] + (1.0f - blend) * dry[i];
      right[i] = blend * right[i] + (1.0f - blend) * dry[i];
    }
  }
  if (params->peakDelays) {
    // The measured fractional delays, not the rounded ones used in rendering.
    params->peakDelays[0] = hrtf.set.delay(direction, 0);
    params->peakDelays[1] = hrtf.set.delay(direction, 1);
  }
  // Every rendered frame reports a tail remaining.
  return IPL_AUDIOEFFECTSTATE_TAILREMAINING;
}
