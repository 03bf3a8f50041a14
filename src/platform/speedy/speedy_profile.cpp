#include "platform/speedy/speedy_profile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace speedy {

SpeedProfile::SpeedProfile(int sample_rate, int channels)
    : channels_(std::max(1, channels)), hop_(std::max(16, sample_rate / 100)) {
  size_ = 64;
  while (size_ < 2 * hop_) size_ *= 2;
  fft_ = kiss_fftr_alloc(size_, 0, nullptr, nullptr);
  mono_.assign(size_, 0.0f);
  window_.resize(size_);
  for (int i = 0; i < size_; ++i) window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(6.283185307179586 * i / size_));
  frame_.resize(size_);
  spectrum_.resize(size_ / 2 + 1);
  magnitude_.assign(size_ / 2 + 1, 0.0f);
  previous_.assign(size_ / 2 + 1, 0.0f);
}

SpeedProfile::~SpeedProfile() { kiss_fftr_free(fft_); }

float SpeedProfile::weigh(const float* frames) {
  // The mono mix slides through a window of two hops or more.
  std::memmove(mono_.data(), mono_.data() + hop_, sizeof(float) * (size_ - hop_));
  float* tail = mono_.data() + size_ - hop_;
  for (int i = 0; i < hop_; ++i) {
    float sum = 0;
    for (int c = 0; c < channels_; ++c) sum += frames[i * channels_ + c];
    tail[i] = sum / channels_;
  }
  if (!fft_) return 1.0f;
  for (int i = 0; i < size_; ++i) frame_[i] = mono_[i] * window_[i];
  kiss_fftr(fft_, frame_.data(), spectrum_.data());
  double energy = 0, change = 0, total = 0;
  for (size_t k = 0; k < spectrum_.size(); ++k) {
    const float re = spectrum_[k].r, im = spectrum_[k].i;
    const float power = re * re + im * im;
    energy += power;
    magnitude_[k] = std::sqrt(power);
    change += std::fabs(magnitude_[k] - previous_[k]);
    total += magnitude_[k] + previous_[k];
  }
  std::swap(magnitude_, previous_);

  // Loudness against the loudest recent hop (the peak falls 6 dB a second): what is 40 dB
  // or more below it counts as a pause.
  const float db = static_cast<float>(10.0 * std::log10(energy / size_ + 1e-12));
  peak_db_ = std::max(db, peak_db_ - 0.06f);
  const float loudness = std::clamp((db - (peak_db_ - 40.0f)) / 40.0f, 0.0f, 1.0f);
  // Spectral change, both onsets and endings, weighed by how audible the pair of hops is.
  const float flux = total > 1e-9 ? static_cast<float>(change / total) : 0.0f;
  const float transition = std::clamp(flux * 2.0f, 0.0f, 1.0f) * std::max(loudness, previous_loudness_);
  previous_loudness_ = loudness;
  return 0.25f + 0.5f * loudness + 0.75f * transition;
}

// Just above 1.0 sonic copies many pitch periods through unchanged after each one it
// shortens, and goes on copying them after the speed has risen again: a pause that
// follows would barely be shortened. The slowest local speed stays clear of that.
float slowest_speed(float target) { return std::min(target, 1.25f); }

float SpeedProfile::speed_for(float weight, float mean_weight, float target, float factor) {
  if (target <= 1.0f || mean_weight <= 0.0f) return target;  // slowing down stays uniform
  const float share = (1.0f - factor) + factor * weight / mean_weight;
  return std::clamp(target / share, slowest_speed(target), target * 4.0f);
}

}  // namespace speedy
