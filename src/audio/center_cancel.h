// Center cancel: removes (positive amounts, in the frequency domain) or narrows
// (negative amounts, in the time domain) what both stereo channels have in common.
// One engine for the process, fed by center_cancel_dsp on the mixing thread.
#pragma once

#include "platform/audiolib/bass.h"

#include <complex>
#include <cstdint>
#include <vector>

class CenterCancel {
 public:
  // Null until init has made the engine.
  static CenterCancel* instance();
  // Makes the engine when there is none, then configures it for 4096-point frames.
  static void init(int sample_rate);

  void configure(int sample_rate, int fft_size);
  // Interleaved stereo; *out_frames is always `frames`. Positive amounts delay the
  // sound by fft_size - 1 frames.
  void process(const float* in, int frames, float* out, int* out_frames);
  void process_s16(const int16_t* in, int frames, int16_t* out, int* out_frames);

  bool ready = false;
  int32_t sample_rate = 44100;
  int32_t fft_size = 4096;
  int32_t hop_size = 1024;
  float amount = 0.0f;  // -1..1

 private:
  void process_frame();

  std::vector<float> input_left_, input_right_;
  std::vector<float> output_left_, output_right_;  // 2N rings
  std::vector<float> window_;
  std::vector<std::complex<float>> spectrum_left_, spectrum_right_;
  int32_t output_read_pos_ = 0;
  int32_t input_fill_ = 0;
  int32_t output_available_ = 0;
  std::vector<float> convert_in_, convert_out_;  // for 16-bit buffers
};

void CALLBACK center_cancel_dsp(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);
