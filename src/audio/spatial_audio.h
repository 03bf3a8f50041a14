// 3D audio: the stereo sound rendered for headphones through the 3D-audio kit, as two
// virtual sources ahead (binaural) or spread over five or six virtual loudspeakers
// (5.1). One engine for the process; the kit is loaded at run time from lib/ beside
// the executable, once.
#pragma once

#include "platform/audiolib/bass.h"
#include "platform/spatial/phonon.h"
#include "platform/win32/win32_threads.h"

#include <atomic>
#include <cstdint>

struct SpatialDirection {
  float x, y, z;
};

// Azimuth 0 ahead, 90 to the right; the listener offsets move the listener off the
// centre of a unit circle of sources. (0, 0, -1) when the listener sits on the source.
SpatialDirection direction_from_azimuth(float azimuth_degrees, float x, float y, float z);

class SpatialAudio {
 public:
  static constexpr int kBlock = 128;
  static constexpr int kInputFifo = 256;
  static constexpr int kOutputFifo = 16384;
  static constexpr int kSpeakers = 6;

  // Made on first use; null only when that fails.
  static SpatialAudio* instance();

  // Sets the engine up for a rate (the kit, its HRTF set and the effects of the mode).
  // False with error_text set when that fails; the first call loads the kit.
  bool init(int sample_rate);
  // Binaural (false) or 5.1 (true). True when the engine is set up for the new mode,
  // or was not set up to begin with.
  bool set_surround(bool surround);
  void set_rear_speaker(bool on);
  // Interleaved stereo, in place; the rendered sound is one block late. A busy lock
  // passes the frames through as they are.
  void process(float* frames_lr, int frames, float blend);
  float* float_scratch(int floats);

  bool initialized() const { return initialized_.load(std::memory_order_acquire); }
  int32_t surround_mode() const { return surround_mode_; }
  bool rear_speaker() const { return rear_speaker_; }
  int32_t sample_rate() const { return sample_rate_; }
  const wchar_t* error_text() const { return error_text_; }

  // Progress marker of process, quoted when a fault is announced.
  volatile int32_t stage = 0;
  // Set while process holds the lock, so that a fault handler can leave it.
  volatile bool lock_held_by_process = false;
  void leave_lock_after_fault();

  SpatialAudio();
  ~SpatialAudio();

 private:
  bool create_effects();
  void release_effects();
  void cleanup();
  void reset_fifos();
  bool warm_up();
  void process_chunk(float* frames_lr, int frames, float blend);
  void apply(IPLBinauralEffect effect, const SpatialDirection& d, const float* mono, float* left, float* right);
  void render_binaural(float* left, float* right);
  void render_surround(float* left, float* right);
  void set_error(const wchar_t* format, ...);

  IPLContext context_ = nullptr;
  IPLHRTF hrtf_ = nullptr;
  IPLBinauralEffect effect_left_ = nullptr, effect_right_ = nullptr;
  IPLBinauralEffect speaker_effects_[kSpeakers] = {};
  // Mono input, left ear, right ear, saved left, saved right, speaker feeds (six blocks),
  // left-ear sum, right-ear sum.
  float* work_buffers_[8] = {};
  float* scratch_ = nullptr;
  int scratch_size_ = 0;
  float input_fifo_left_[kInputFifo] = {}, input_fifo_right_[kInputFifo] = {};
  int32_t input_count_ = 0;
  float output_fifo_left_[kOutputFifo] = {}, output_fifo_right_[kOutputFifo] = {};
  int32_t output_count_ = 0;
  int32_t sample_rate_ = 0;
  std::atomic<bool> initialized_{false};
  int32_t surround_mode_ = 0;
  std::atomic<bool> rear_speaker_{true};
  wchar_t error_text_[256] = {};
  CRITICAL_SECTION lock_;
  friend struct SpatialWarmUp;
};

// Progress marker of the DSP stage (1..11), quoted when a fault is announced.
extern volatile int32_t g_spatial_dsp_step;

void CALLBACK spatial_audio_dsp(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);
