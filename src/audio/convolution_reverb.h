// The convolution reverb: the played sound convolved with a recorded impulse response,
// by a uniformly partitioned FFT convolution (1024-frame blocks, 2048-point spectra)
// with a frequency-domain delay line. One engine for the process.
#pragma once

#include "platform/audiolib/bass.h"

#include <atomic>
#include <complex>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A response cut into partitions and transformed once, built aside before it is swapped in.
struct ImpulseResponse {
  std::wstring path;
  int32_t sample_rate = 44100;
  int32_t channels = 2;
  int32_t frames = 0;
  int32_t partition_count = 0;
  std::vector<std::vector<std::complex<float>>> spectra_left, spectra_right;
};

class ConvolutionReverb {
 public:
  static constexpr int kBlockSize = 1024;
  static constexpr int kFftSize = 2048;
  // Longer responses are cut here, at their own rate, and at most at this many frames
  // whatever the rate, so that no file can take hundreds of MiB.
  static constexpr int kMaxSeconds = 20;
  static constexpr int kMaxFrames = kMaxSeconds * 48000;
  // Spectra of real blocks: the bins above N/2 mirror those below and are not kept.
  static constexpr int kBins = kFftSize / 2 + 1;
  static constexpr uint64_t kMaxDecodedBytes = 104857600;

  // Made on first use; null only when that fails.
  static ConvolutionReverb* instance();

  // Decodes the file through the audio library. False, with the previous response
  // kept, when it cannot be read or holds no sound.
  bool load_ir(const wchar_t* path);
  // Sizes the working buffers for the response; they keep their contents.
  void prepare(int sample_rate);
  // Interleaved stereo, in place. The wet part follows the input by one block.
  void process(float* samples, int frames);

  bool ready() const { return ready_.load(std::memory_order_acquire); }
  bool ir_loaded() const { return ir_loaded_.load(std::memory_order_acquire); }
  // Of the response in use; written by load_ir on the UI thread.
  std::wstring ir_path() const;
  int32_t ir_frames() const;
  int32_t ir_channels() const;
  int32_t ir_sample_rate() const;
  int32_t partition_count() const;
  int32_t sample_rate() const { return sample_rate_; }

  float wet_percent = 50.0f;
  float gain_db = 0.0f;

 private:
  void convolve_block();

  // The mixing thread only tries it: a load or a preparation in progress lets that
  // call pass dry rather than wait.
  mutable std::mutex lock_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> ir_loaded_{false};
  int32_t sample_rate_ = 44100;
  std::unique_ptr<ImpulseResponse> ir_;
  std::vector<float> input_left_, input_right_;
  int32_t input_fill_ = 0;
  std::vector<std::complex<float>> fft_work_;
  std::vector<std::complex<float>> accum_left_, accum_right_;
  std::vector<std::vector<std::complex<float>>> delay_line_left_, delay_line_right_;
  int32_t delay_line_pos_ = 0;
  std::vector<float> overlap_left_, overlap_right_;
  std::vector<float> scratch_;  // 16-bit buffers as floats
  friend void CALLBACK convolution_dsp(HDSP, DWORD, void*, DWORD, void*);
};

void CALLBACK convolution_dsp(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);
