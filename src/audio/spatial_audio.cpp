#include "audio/spatial_audio.h"

#include "audio/effect_params.h"
#include "audio/sample_convert.h"
#include "audio/effects_chain.h"
#include "core/speech_queue.h"
#include "core/text_utils.h"
#include "platform/win32/win32_fault_guard.h"
#include "platform/win32/win32_system.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

volatile int32_t g_spatial_dsp_step = 0;

namespace {

SpatialAudio* g_spatial = nullptr;

struct KitEntryPoints {
  IPLContextCreateFn context_create = nullptr;
  IPLContextReleaseFn context_release = nullptr;
  IPLHRTFCreateFn hrtf_create = nullptr;
  IPLHRTFReleaseFn hrtf_release = nullptr;
  IPLBinauralEffectCreateFn effect_create = nullptr;
  IPLBinauralEffectReleaseFn effect_release = nullptr;
  IPLBinauralEffectApplyFn effect_apply = nullptr;
};

KitEntryPoints g_kit;
bool g_kit_load_attempted = false;
bool g_kit_available = false;
char g_kit_log[1024] = {};

void kit_log_callback(IPLLogLevel level, const char* message) {
  if (level != IPL_LOGLEVEL_WARNING && level != IPL_LOGLEVEL_ERROR) return;
  std::snprintf(g_kit_log, sizeof g_kit_log, "%s", message ? message : "(null)");
}

template <class Fn>
bool resolve(HMODULE module, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(GetProcAddress(module, name));
  return out != nullptr;
}

// The executable's folder, with "lib" appended, becomes the library folder; the kit
// is looked for there.
bool load_kit() {
  wchar_t exe[4096] = {};
  const DWORD length = GetModuleFileNameW(nullptr, exe, 4096);
  const std::wstring path(exe, std::min<DWORD>(length, 4095));
  const size_t slash = path.find_last_of(L"/\\");
  if (slash == std::wstring::npos) return false;
  const std::wstring folder = path.substr(0, slash + 1);
  SetDllDirectoryW((folder + L"lib").c_str());
  HMODULE module = LoadLibraryW((folder + L"lib/phonon.dll").c_str());
  if (!module) return false;
  bool all = resolve(module, "iplContextCreate", g_kit.context_create);
  all = resolve(module, "iplContextRelease", g_kit.context_release) && all;
  all = resolve(module, "iplHRTFCreate", g_kit.hrtf_create) && all;
  all = resolve(module, "iplHRTFRelease", g_kit.hrtf_release) && all;
  all = resolve(module, "iplBinauralEffectCreate", g_kit.effect_create) && all;
  all = resolve(module, "iplBinauralEffectRelease", g_kit.effect_release) && all;
  all = resolve(module, "iplBinauralEffectApply", g_kit.effect_apply) && all;
  return all;
}

// What the kit logged, as wide text of at most 512 characters.
std::wstring logged_text() {
  std::wstring text = utf8_to_wide(g_kit_log);
  if (text.size() > 512) text.resize(512);
  return text;
}

float param(int id) { return g_effect_param_values[id].load(std::memory_order_relaxed); }

const char* const kSpeakerNames[SpatialAudio::kSpeakers] = {"FL", "FR", "C", "SL", "SR", "RC"};

// The largest piece handed to the engine at once, which keeps the FIFOs within bounds
// whatever count the library passes.
constexpr int kMaxPiece = 4096;

}  // namespace

SpatialDirection direction_from_azimuth(float azimuth_degrees, float x, float y, float z) {
  const float a = azimuth_degrees * 0.017453292f;
  SpatialDirection v{std::sin(a) - x, -y, -std::cos(a) - z};
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length < 1e-4f) return {0.0f, 0.0f, -1.0f};
  return {v.x / length, v.y / length, v.z / length};
}

SpatialAudio* SpatialAudio::instance() {
  if (!g_spatial) g_spatial = new (std::nothrow) SpatialAudio();
  return g_spatial;
}

SpatialAudio::SpatialAudio() { InitializeCriticalSection(&lock_); }

SpatialAudio::~SpatialAudio() {
  cleanup();
  delete[] scratch_;
  DeleteCriticalSection(&lock_);
}

void SpatialAudio::set_error(const wchar_t* format, ...) {
  // Formatted at full length first, then cut to the field.
  wchar_t text[2048];
  va_list args;
  va_start(args, format);
  const int written = std::vswprintf(text, sizeof text / sizeof text[0], format, args);
  va_end(args);
  if (written < 0) text[sizeof text / sizeof text[0] - 1] = L'\0';
  const size_t keep = std::min(std::wcslen(text), sizeof error_text_ / sizeof error_text_[0] - 1);
  std::wmemcpy(error_text_, text, keep);
  error_text_[keep] = L'\0';
}

void SpatialAudio::release_effects() {
  if (g_kit.effect_release) {
    if (effect_left_) g_kit.effect_release(&effect_left_);
    if (effect_right_) g_kit.effect_release(&effect_right_);
    for (IPLBinauralEffect& e : speaker_effects_)
      if (e) g_kit.effect_release(&e);
  }
  effect_left_ = effect_right_ = nullptr;
  for (IPLBinauralEffect& e : speaker_effects_) e = nullptr;
}

void SpatialAudio::cleanup() {
  release_effects();
  if (hrtf_ && g_kit.hrtf_release) g_kit.hrtf_release(&hrtf_);
  if (context_ && g_kit.context_release) g_kit.context_release(&context_);
  hrtf_ = nullptr;
  context_ = nullptr;
  for (float*& buffer : work_buffers_) {
    delete[] buffer;
    buffer = nullptr;
  }
  // The scratch stays: the stage uses it outside the lock.
  input_count_ = 0;
  output_count_ = 0;
  initialized_ = false;
}

bool SpatialAudio::create_effects() {
  IPLAudioSettings audio{sample_rate_, kBlock};
  IPLBinauralEffectSettings settings{hrtf_};
  if (surround_mode_ == 0) {
    IPLerror e = g_kit.effect_create(context_, &audio, &settings, &effect_left_);
    if (e != IPL_STATUS_SUCCESS) {
      set_error(L"Binaural effect (L) creation failed (error %d).", static_cast<int>(e));
      return false;
    }
    e = g_kit.effect_create(context_, &audio, &settings, &effect_right_);
    if (e != IPL_STATUS_SUCCESS) {
      set_error(L"Binaural effect (R) creation failed (error %d).", static_cast<int>(e));
      return false;
    }
    return true;
  }
  for (int s = 0; s < kSpeakers; ++s) {
    const IPLerror e = g_kit.effect_create(context_, &audio, &settings, &speaker_effects_[s]);
    if (e != IPL_STATUS_SUCCESS) {
      set_error(L"%ls mode: binaural effect (%s) creation failed (error %d).", L"5.1 Surround", kSpeakerNames[s],
                static_cast<int>(e));
      return false;
    }
  }
  return true;
}

void SpatialAudio::reset_fifos() {
  input_count_ = 0;
  std::fill_n(output_fifo_left_, kBlock, 0.0f);
  std::fill_n(output_fifo_right_, kBlock, 0.0f);
  output_count_ = kBlock;  // one block of silence ahead of the first rendered one
}

struct SpatialWarmUp {
  static void run(void* engine_pointer) {
    SpatialAudio& engine = *static_cast<SpatialAudio*>(engine_pointer);
    float* silence = engine.work_buffers_[0];
    std::fill_n(silence, SpatialAudio::kBlock, 0.0f);
    const SpatialDirection ahead{0.0f, 0.0f, -1.0f};
    if (engine.surround_mode_ == 0) {
      engine.apply(engine.effect_left_, ahead, silence, engine.work_buffers_[1], engine.work_buffers_[2]);
      engine.apply(engine.effect_right_, ahead, silence, engine.work_buffers_[1], engine.work_buffers_[2]);
    } else {
      for (IPLBinauralEffect e : engine.speaker_effects_)
        engine.apply(e, ahead, silence, engine.work_buffers_[1], engine.work_buffers_[2]);
    }
  }
};

bool SpatialAudio::warm_up() {
  const DWORD code = run_guarded(SpatialWarmUp::run, this);
  if (code == 0) return true;
  if (code == 0xC0000005u) {
    set_error(L"Steam Audio crashed with an access violation (0x%08X) during processing. libphonon.so may be "
              L"incompatible with this system.",
              code);
  } else if (code == 0xC000001Du || code == 0xC000001Eu) {
    set_error(L"Steam Audio crashed with an illegal instruction (0x%08X). Your CPU may not support the required "
              L"instruction set.",
              code);
  } else if ((code >> 16) == 0xC06Du) {
    set_error(L"Steam Audio failed to load a required DLL (0x%08X). libphonon.so may have missing dependencies.",
              code);
  } else {
    set_error(L"Steam Audio crashed during processing (exception 0x%08X). libphonon.so may be incompatible or "
              L"corrupt.",
              code);
  }
  return false;
}

bool SpatialAudio::init(int rate) {
  EnterCriticalSection(&lock_);
  error_text_[0] = L'\0';
  if (initialized_ && rate == sample_rate_) {
    LeaveCriticalSection(&lock_);
    return true;
  }
  if (initialized_) cleanup();
  if (!g_kit_load_attempted) {
    g_kit_load_attempted = true;
    g_kit_available = load_kit();
  }
  const auto fail = [this] {
    cleanup();
    LeaveCriticalSection(&lock_);
    return false;
  };
  if (!g_kit_available) {
    set_error(L"Failed to load libphonon.so from lib/ folder. Make sure libphonon.so is in the lib subfolder next "
              L"to sorvelin.");
    LeaveCriticalSection(&lock_);
    return false;
  }
  cleanup();  // what a failed attempt before may have left
  sample_rate_ = rate;
  g_kit_log[0] = '\0';
  IPLContextSettings context_settings{IPL_KIT_VERSION, kit_log_callback, nullptr, nullptr, IPL_SIMDLEVEL_AVX2, 0};
  IPLerror e = g_kit.context_create(&context_settings, &context_);
  if (e != IPL_STATUS_SUCCESS) {
    if (g_kit_log[0])
      set_error(L"Steam Audio context creation failed (error %d): %ls", static_cast<int>(e), logged_text().c_str());
    else
      set_error(L"Steam Audio context creation failed (error %d). libphonon.so may be corrupt or incompatible.",
                static_cast<int>(e));
    return fail();
  }
  g_kit_log[0] = '\0';
  IPLAudioSettings audio{rate, kBlock};
  IPLHRTFSettings hrtf_settings{IPL_HRTFTYPE_DEFAULT, nullptr, nullptr, 0, 1.0f, IPL_HRTFNORMTYPE_NONE};
  e = g_kit.hrtf_create(context_, &audio, &hrtf_settings, &hrtf_);
  if (e != IPL_STATUS_SUCCESS) {
    if (g_kit_log[0])
      set_error(L"HRTF creation failed (error %d): %ls", static_cast<int>(e), logged_text().c_str());
    else
      set_error(L"HRTF creation failed (error %d, sample rate %d Hz). The audio format may be unsupported.",
                static_cast<int>(e), rate);
    return fail();
  }
  if (!create_effects()) return fail();
  for (int i = 0; i < 8; ++i) work_buffers_[i] = new float[(i == 5 ? kSpeakers : 1) * kBlock]();
  if (!warm_up()) return fail();
  reset_fifos();
  initialized_ = true;
  LeaveCriticalSection(&lock_);
  return true;
}

bool SpatialAudio::set_surround(bool surround) {
  EnterCriticalSection(&lock_);
  const int32_t mode = surround ? 1 : 0;
  if (mode == surround_mode_) {
    LeaveCriticalSection(&lock_);
    return true;
  }
  const bool was_initialized = initialized_;
  initialized_ = false;
  release_effects();
  surround_mode_ = mode;
  bool ok = true;
  if (was_initialized && hrtf_) {
    // No error text here: the caller learns of a failure from the result.
    wchar_t kept[sizeof error_text_ / sizeof error_text_[0]];
    std::wmemcpy(kept, error_text_, sizeof kept / sizeof kept[0]);
    ok = create_effects();
    std::wmemcpy(error_text_, kept, sizeof kept / sizeof kept[0]);
    if (!ok) release_effects();
    reset_fifos();
    initialized_ = ok;
  }
  LeaveCriticalSection(&lock_);
  return ok;
}

void SpatialAudio::set_rear_speaker(bool on) { rear_speaker_ = on; }

float* SpatialAudio::float_scratch(int floats) {
  if (floats > scratch_size_) {
    delete[] scratch_;
    scratch_ = new (std::nothrow) float[static_cast<size_t>(floats)];
    scratch_size_ = scratch_ ? floats : 0;
  }
  return scratch_;
}

void SpatialAudio::leave_lock_after_fault() {
  if (!lock_held_by_process) return;
  lock_held_by_process = false;
  LeaveCriticalSection(&lock_);
}

void SpatialAudio::apply(IPLBinauralEffect effect, const SpatialDirection& d, const float* mono, float* left,
                         float* right) {
  IPLBinauralEffectParams params{{d.x, d.y, d.z}, IPL_HRTFINTERPOLATION_NEAREST, 1.0f, hrtf_, nullptr};
  float* in_channels[1] = {const_cast<float*>(mono)};
  float* out_channels[2] = {left, right};
  IPLAudioBuffer in{1, kBlock, in_channels};
  IPLAudioBuffer out{2, kBlock, out_channels};
  g_kit.effect_apply(effect, &params, &in, &out);
}

void SpatialAudio::render_binaural(float* left, float* right) {
  const float w = param(PARAM_SPATIAL_WIDTH), rot = param(PARAM_SPATIAL_ROTATION);
  const float x = param(PARAM_SPATIAL_X), y = param(PARAM_SPATIAL_Y), z = param(PARAM_SPATIAL_Z);
  float* mono = work_buffers_[0];
  float* ear_l = work_buffers_[1];
  float* ear_r = work_buffers_[2];
  float* saved_l = work_buffers_[3];
  float* saved_r = work_buffers_[4];
  std::copy_n(left, kBlock, mono);
  apply(effect_left_, direction_from_azimuth(-w - rot, x, y, z), mono, ear_l, ear_r);
  std::copy_n(ear_l, kBlock, saved_l);
  std::copy_n(ear_r, kBlock, saved_r);
  std::copy_n(right, kBlock, mono);
  apply(effect_right_, direction_from_azimuth(w - rot, x, y, z), mono, ear_l, ear_r);
  for (int i = 0; i < kBlock; ++i) {
    left[i] = (saved_l[i] + ear_l[i]) * 0.707f;
    right[i] = (saved_r[i] + ear_r[i]) * 0.707f;
  }
}

void SpatialAudio::render_surround(float* left, float* right) {
  const float w = param(PARAM_SPATIAL_WIDTH), rot = param(PARAM_SPATIAL_ROTATION);
  const float x = param(PARAM_SPATIAL_X), y = param(PARAM_SPATIAL_Y), z = param(PARAM_SPATIAL_Z);
  const bool rear = rear_speaker_;
  const float s = rear ? 180.0f - w * 0.5f : w * 0.33f + 90.0f;
  const float azimuths[kSpeakers] = {rot - w, rot + w, rot, rot - s, rot + s, rot + 180.0f};
  const float gains[kSpeakers] = {0.9f, 0.9f, 0.7f, 1.0f, 1.0f, 1.0f};
  float* feeds = work_buffers_[5];
  for (int i = 0; i < kBlock; ++i) {
    const float l = left[i], r = right[i], mid = (l + r) * 0.5f;
    feeds[0 * kBlock + i] = l;
    feeds[1 * kBlock + i] = r;
    feeds[2 * kBlock + i] = 0.6f * mid;
    feeds[3 * kBlock + i] = 0.5f * l + (l - r) * 0.5f;
    feeds[4 * kBlock + i] = 0.5f * r - (l - r) * 0.5f;
    feeds[5 * kBlock + i] = 0.9f * mid;
  }
  float* ear_l = work_buffers_[1];
  float* ear_r = work_buffers_[2];
  float* sum_l = work_buffers_[6];
  float* sum_r = work_buffers_[7];
  std::fill_n(sum_l, kBlock, 0.0f);
  std::fill_n(sum_r, kBlock, 0.0f);
  const int speakers = rear ? 6 : 5;
  for (int s_index = 0; s_index < speakers; ++s_index) {
    apply(speaker_effects_[s_index], direction_from_azimuth(azimuths[s_index], x, y, z), feeds + s_index * kBlock,
          ear_l, ear_r);
    for (int i = 0; i < kBlock; ++i) {
      sum_l[i] += ear_l[i] * gains[s_index];
      sum_r[i] += ear_r[i] * gains[s_index];
    }
  }
  const float o = rear ? 0.33f : 0.38f;
  for (int i = 0; i < kBlock; ++i) {
    left[i] = sum_l[i] * o;
    right[i] = sum_r[i] * o;
  }
}

void SpatialAudio::process(float* frames_lr, int frames, float blend) {
  for (int done = 0; done < frames; done += kMaxPiece)
    process_chunk(frames_lr + 2 * static_cast<size_t>(done), std::min(kMaxPiece, frames - done), blend);
}

void SpatialAudio::process_chunk(float* frames_lr, int frames, float blend) {
  stage = 100;
  if (!initialized_ || frames <= 0) return;
  stage = 101;
  if (!TryEnterCriticalSection(&lock_)) return;
  lock_held_by_process = true;
  stage = 102;
  if (!initialized_) {
    lock_held_by_process = false;
    LeaveCriticalSection(&lock_);
    return;
  }
  stage = 110;
  int used = 0;  // the caller's frames taken so far
  float block_l[kBlock], block_r[kBlock];
  while (input_count_ + (frames - used) >= kBlock && output_count_ + kBlock <= kOutputFifo) {
    stage = 120;
    const int from_fifo = std::min(input_count_, kBlock);
    std::copy_n(input_fifo_left_, from_fifo, block_l);
    std::copy_n(input_fifo_right_, from_fifo, block_r);
    std::copy(input_fifo_left_ + from_fifo, input_fifo_left_ + input_count_, input_fifo_left_);
    std::copy(input_fifo_right_ + from_fifo, input_fifo_right_ + input_count_, input_fifo_right_);
    input_count_ -= from_fifo;
    stage = 130;
    for (int i = from_fifo; i < kBlock; ++i, ++used) {
      block_l[i] = frames_lr[2 * used];
      block_r[i] = frames_lr[2 * used + 1];
    }
    stage = 140;
    if (surround_mode_ == 1) {
      stage = 150;
      render_surround(block_l, block_r);
    } else {
      stage = 160;
      render_binaural(block_l, block_r);
    }
    stage = 170;
    std::copy_n(block_l, kBlock, output_fifo_left_ + output_count_);
    std::copy_n(block_r, kBlock, output_fifo_right_ + output_count_);
    output_count_ += kBlock;
    stage = 175;
  }
  stage = 180;
  const int rest = std::min(frames - used, kInputFifo - input_count_);
  for (int i = 0; i < rest; ++i, ++used) {
    input_fifo_left_[input_count_ + i] = frames_lr[2 * used];
    input_fifo_right_[input_count_ + i] = frames_lr[2 * used + 1];
  }
  input_count_ += rest;
  stage = 190;
  const int n = std::min(frames, output_count_);
  if (blend < 1.0f) {
    for (int i = 0; i < n; ++i) {
      frames_lr[2 * i] = blend * output_fifo_left_[i] + (1.0f - blend) * frames_lr[2 * i];
      frames_lr[2 * i + 1] = blend * output_fifo_right_[i] + (1.0f - blend) * frames_lr[2 * i + 1];
    }
  } else {
    for (int i = 0; i < n; ++i) {
      frames_lr[2 * i] = output_fifo_left_[i];
      frames_lr[2 * i + 1] = output_fifo_right_[i];
    }
  }
  stage = 195;
  std::copy(output_fifo_left_ + n, output_fifo_left_ + output_count_, output_fifo_left_);
  std::copy(output_fifo_right_ + n, output_fifo_right_ + output_count_, output_fifo_right_);
  output_count_ -= n;
  stage = 200;
  lock_held_by_process = false;
  LeaveCriticalSection(&lock_);
}

namespace {

struct DspCall {
  DWORD channel;
  void* buffer;
  DWORD length;
};

void spatial_audio_dsp_body(void* pointer) {
  const DspCall& call = *static_cast<DspCall*>(pointer);
  g_spatial_dsp_step = 1;
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(call.channel, &info) || info.chans != 2) return;
  g_spatial_dsp_step = 2;
  SpatialAudio* engine = g_spatial;
  if (!engine || !engine->initialized()) return;
  const float blend = param(PARAM_SPATIAL_BLEND) / 100.0f;
  g_spatial_dsp_step = 3;
  if (blend <= 0.0f) return;
  g_spatial_dsp_step = 4;
  if (float_buffer(info)) {
    g_spatial_dsp_step = 5;
    engine->process(static_cast<float*>(call.buffer), static_cast<int>(call.length / 8), blend);
    g_spatial_dsp_step = 6;
  } else {
    g_spatial_dsp_step = 7;
    const int samples = static_cast<int>(call.length / 2);
    float* scratch = engine->float_scratch(samples);
    if (!scratch) return;
    g_spatial_dsp_step = 8;
    int16_t* shorts = static_cast<int16_t*>(call.buffer);
    for (int i = 0; i < samples; ++i) scratch[i] = shorts[i] / 32768.0f;
    g_spatial_dsp_step = 9;
    engine->process(scratch, static_cast<int>(call.length / 4), blend);
    g_spatial_dsp_step = 10;
    for (int i = 0; i < samples; ++i) shorts[i] = to_short(scratch[i]);
  }
  g_spatial_dsp_step = 11;
}

}  // namespace

void CALLBACK spatial_audio_dsp(HDSP handle, DWORD channel, void* buffer, DWORD length, void*) {
  DspCall call{channel, buffer, length};
  const DWORD code = run_guarded(spatial_audio_dsp_body, &call);
  if (code == 0) return;
  // The fault may have come in the middle of a block, with the engine's lock held.
  SpatialAudio* engine = g_spatial;
  if (engine) engine->leave_lock_after_fault();
  g_effect_group_enabled[GROUP_SPATIAL] = false;
  if (g_effect_handles.spatial_handle) {
    BASS_ChannelRemoveDSP(channel, handle);
    if (g_effect_handles.spatial_handle == handle) g_effect_handles.spatial_handle = 0;
  }
  char text[256];
  std::snprintf(text, sizeof text,
                "3D Audio crashed at step %d dot %d with exception 0x%08X. 120 is fill, 130 is deinterleave, 150 is "
                "surround, 160 is binaural, 170 is done.",
                static_cast<int>(g_spatial_dsp_step), engine ? static_cast<int>(engine->stage) : 0, code);
  speak_text(text, true);
}
