// A streaming band-limited resampler for interleaved float frames (windowed sinc):
// reading the input `factor` times as fast raises pitch and speed by that factor.
#pragma once

#include <vector>

namespace stretch {

class Resampler {
 public:
  explicit Resampler(int channels = 1);
  void set_factor(double factor);  // input frames per output frame
  double factor() const { return factor_; }
  void reset();
  void push(const float* frames, int count);  // interleaved; null pushes silence
  // Up to `max_frames` frames whose input has all arrived; returns how many.
  int pull(float* out, int max_frames);
  // Input frames that must follow a frame before it can come out.
  int lookahead() const;

 private:
  int reach() const;
  void build_phases();
  int channels_;
  double factor_ = 1.0;
  std::vector<float> input_;  // interleaved frames not yet left behind
  double position_ = 0;       // of the next output frame, in input frames from frame 0
  // The kernel's taps at evenly spaced fractions of an input frame, worked out once per
  // factor, each row scaled to sum to one and followed by its step to the next: the taps
  // between two rows are the row plus the step times the fraction, and sum to one too.
  // With two channels every tap is there twice, to meet interleaved frames as they lie.
  std::vector<float> phases_;
  double phases_factor_ = 0;
  int taps_ = 0;
  std::vector<float> weights_;  // the taps of the frame being made (three channels or more)
};

}  // namespace stretch
