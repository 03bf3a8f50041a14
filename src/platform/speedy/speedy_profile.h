// The speech-dependent speed profile: a weight per 10 ms hop of how much the hop
// carries (loudness and spectral change), turned into a local speed whose average over
// the surrounding second is the speed asked for.
#pragma once

#include <kiss_fftr.h>

#include <deque>
#include <vector>

namespace speedy {

// The slowest local speed used for a target speed above 1.
float slowest_speed(float target);

class SpeedProfile {
 public:
  SpeedProfile(int sample_rate, int channels);
  ~SpeedProfile();
  SpeedProfile(const SpeedProfile&) = delete;
  SpeedProfile& operator=(const SpeedProfile&) = delete;

  int hop() const { return hop_; }
  // The weight of the next hop of interleaved frames (hop() of them).
  float weigh(const float* frames);
  // The local speed of a hop from its weight and the weights around it.
  float speed_for(float weight, float mean_weight, float target, float factor);

 private:
  int channels_;
  int hop_;
  int size_;
  kiss_fftr_cfg fft_ = nullptr;
  std::vector<float> mono_, window_, frame_, magnitude_, previous_;
  std::vector<kiss_fft_cpx> spectrum_;
  float peak_db_ = -1000.0f;
  float previous_loudness_ = 0.0f;
};

}  // namespace speedy
