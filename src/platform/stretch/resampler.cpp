#include "platform/stretch/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace stretch {

namespace {

constexpr int kZeroCrossings = 8;  // each side of the kernel
constexpr int kSteps = 512;        // table entries per input frame
constexpr int kHistory = 64;       // silence kept before the first frame

// sinc(x) under a Blackman window, sampled at 1/kSteps.
const std::vector<float>& kernel_table() {
  static const std::vector<float> table = [] {
    std::vector<float> t(kZeroCrossings * kSteps + 2);
    for (size_t i = 0; i < t.size(); ++i) {
      const double x = static_cast<double>(i) / kSteps;
      const double pi_x = 3.14159265358979 * x;
      const double sinc = x == 0 ? 1.0 : std::sin(pi_x) / pi_x;
      const double w = x >= kZeroCrossings ? 0.0
                                            : 0.42 + 0.5 * std::cos(pi_x / kZeroCrossings) +
                                                  0.08 * std::cos(2 * pi_x / kZeroCrossings);
      t[i] = static_cast<float>(sinc * w);
    }
    return t;
  }();
  return table;
}

}  // namespace

Resampler::Resampler(int channels) : channels_(std::max(1, channels)) { reset(); }

void Resampler::set_factor(double factor) { factor_ = std::clamp(factor, 0.05, 20.0); }

void Resampler::reset() {
  input_.assign(static_cast<size_t>(kHistory) * channels_, 0.0f);
  position_ = kHistory;
}

// Input frames the kernel spans each side at the current factor.
int Resampler::reach() const {
  return static_cast<int>(std::ceil(kZeroCrossings * std::max(1.0, factor_))) + 1;
}

int Resampler::lookahead() const { return reach(); }

void Resampler::push(const float* frames, int count) {
  if (count <= 0) return;
  const size_t old = input_.size();
  input_.resize(old + static_cast<size_t>(count) * channels_);
  if (frames) std::memcpy(input_.data() + old, frames, sizeof(float) * count * channels_);
  else std::fill(input_.begin() + static_cast<ptrdiff_t>(old), input_.end(), 0.0f);
}

int Resampler::pull(float* out, int max_frames) {
  const std::vector<float>& table = kernel_table();
  const int have = static_cast<int>(input_.size() / channels_);
  const int span = reach();
  // Below the input's own rate the kernel widens to cut what would alias.
  const double scale = std::min(1.0, 1.0 / factor_);
  int made = 0;
  while (made < max_frames && static_cast<int>(std::floor(position_)) + span < have) {
    const int centre = static_cast<int>(std::floor(position_));
    float* y = out + static_cast<size_t>(made) * channels_;
    std::fill(y, y + channels_, 0.0f);
    double total = 0;
    for (int i = centre - span + 1; i <= centre + span; ++i) {
      const double x = std::fabs(i - position_) * scale * kSteps;
      const int at = static_cast<int>(x);
      if (at >= kZeroCrossings * kSteps) continue;
      const double frac = x - at;
      const float k = static_cast<float>(table[at] + (table[at + 1] - table[at]) * frac);
      total += k;
      const float* in = input_.data() + static_cast<size_t>(i) * channels_;
      for (int c = 0; c < channels_; ++c) y[c] += k * in[c];
    }
    if (total > 0)
      for (int c = 0; c < channels_; ++c) y[c] = static_cast<float>(y[c] / total);
    position_ += factor_;
    ++made;
  }
  // Frames no kernel reaches again are dropped.
  const int keep_from = std::max(0, static_cast<int>(std::floor(position_)) - span - 1);
  if (keep_from > 4096 || (keep_from > 0 && keep_from * 2 > have)) {
    input_.erase(input_.begin(), input_.begin() + static_cast<ptrdiff_t>(keep_from) * channels_);
    position_ -= keep_from;
  }
  return made;
}

}  // namespace stretch
