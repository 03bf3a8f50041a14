// A multichannel time-stretcher and pitch-shifter: a phase vocoder on a short-time
// Fourier transform, with phases locked to spectral peaks, one phase rotation shared
// by all channels (so their relation survives), and phases reset on transients.
#pragma once

#include <cstdint>
#include <memory>

namespace stretch {

struct StretcherState;

class TimeStretcher {
 public:
  TimeStretcher();
  ~TimeStretcher();
  TimeStretcher(const TimeStretcher&) = delete;
  TimeStretcher& operator=(const TimeStretcher&) = delete;

  // Frames per analysis block and between blocks; false when the figures are unusable.
  // Every block is computed whole when its output is due, so split computation (for
  // callers that want the work spread out) leaves the result as it is.
  bool configure(int channels, int block_length, int interval, bool split_computation);
  bool is_configured() const;
  // Pitch change in semitones; above the tonality limit (a fraction of the sample
  // rate, 0 for none) partials are moved by a constant offset instead of a factor.
  void set_transpose_semitones(float semitones, float tonality_limit);
  // Forgets all audio held, keeps the configuration and transposition.
  void reset();
  // Input needed ahead of the block being heard, and output held back, in frames: a
  // frame pushed in comes out input_latency() + output_latency() frames later at ratio 1.
  int input_latency() const;
  int output_latency() const;
  // Consumes `input_frames` and writes exactly `output_frames` per channel; their ratio
  // is the time-stretch of this call. Unconfigured, it does nothing.
  void process(const float* const* inputs, int input_frames, float* const* outputs, int output_frames);
  // Writes `output_frames` more as if silence followed what was given: the tail.
  void flush(float* const* outputs, int output_frames);

 private:
  std::unique_ptr<StretcherState> state_;
};

}  // namespace stretch
