#include "platform/stretch/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace stretch {

namespace {

constexpr int kZeroCrossings = 8;  // each side of the kernel
constexpr int kSteps = 512;        // table entries per input frame
// Frames kept before the one the next output frame centres on (silence before the
// first): the widest kernel (factor 20) reaches 160 back and its padding up to 7 more, so a
// factor raised between two pulls finds what it reaches.
constexpr int kHistory = 168;
// Fractions of an input frame the kernel is laid out at; the taps between two are
// interpolated, which stays within about 1e-6 of the kernel itself.
constexpr int kPhases = 1024;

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

// Row p holds the kernel at the 2 x reach() input frames around a position p / kPhases
// of a frame past a whole one, from the earliest frame on, after zeros that make the
// taps a multiple of four (of eight for one channel, which the summing loop takes at a
// time); the rows are laid out as the channels take them.
void Resampler::build_phases() {
  const std::vector<float>& table = kernel_table();
  const int span = reach();
  // Below the input's own rate the kernel widens to cut what would alias.
  const double scale = std::min(1.0, 1.0 / factor_);
  const int multiple = channels_ == 1 ? 8 : 4;
  taps_ = (2 * span + multiple - 1) / multiple * multiple;
  const int pad = taps_ - 2 * span;
  std::vector<double> rows(static_cast<size_t>(kPhases + 1) * taps_, 0.0);
  for (int p = 0; p <= kPhases; ++p) {
    const double fraction = static_cast<double>(p) / kPhases;
    double* row = rows.data() + static_cast<size_t>(p) * taps_;
    double sum = 0;
    for (int j = 0; j < 2 * span; ++j) {
      const double x = std::fabs(j - span + 1 - fraction) * scale * kSteps;
      const int at = static_cast<int>(x);
      if (at >= kZeroCrossings * kSteps) continue;
      row[pad + j] = table[at] + (table[at + 1] - table[at]) * (x - at);
      sum += row[pad + j];
    }
    // Each row passes a constant through unchanged, so no frame needs dividing later.
    if (sum > 0)
      for (int j = 0; j < taps_; ++j) row[j] /= sum;
  }
  const int copies = channels_ == 2 ? 2 : 1;
  const size_t width = static_cast<size_t>(taps_) * copies;
  phases_.assign(static_cast<size_t>(kPhases) * 2 * width, 0.0f);
  for (int p = 0; p < kPhases; ++p) {
    const double* lo = rows.data() + static_cast<size_t>(p) * taps_;
    const double* hi = lo + taps_;
    float* row = phases_.data() + static_cast<size_t>(p) * 2 * width;
    for (int j = 0; j < taps_; ++j)
      for (int k = 0; k < copies; ++k) {
        row[static_cast<size_t>(j) * copies + k] = static_cast<float>(lo[j]);
        row[width + static_cast<size_t>(j) * copies + k] = static_cast<float>(hi[j] - lo[j]);
      }
  }
  phases_factor_ = factor_;
}

namespace {

// Four floats in one register (SSE on x86-64, NEON on ARM); GCC and Clang both take it.
using Lanes = float __attribute__((vector_size(16)));

inline Lanes load(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The taps at fraction t between a row and the next against `n` input floats (n a
// multiple of eight), in two sums so that the additions overlap.
inline Lanes weigh(const float* row, const float* step, const float* in, int n, float t) {
  const Lanes tt = {t, t, t, t};
  Lanes a = {0, 0, 0, 0}, b = {0, 0, 0, 0};
  for (int j = 0; j < n; j += 8) {
    a += (load(row + j) + load(step + j) * tt) * load(in + j);
    b += (load(row + j + 4) + load(step + j + 4) * tt) * load(in + j + 4);
  }
  return a + b;
}

}  // namespace

int Resampler::pull(float* out, int max_frames) {
  if (phases_factor_ != factor_) build_phases();
  const int have = static_cast<int>(input_.size() / channels_);
  const int span = reach();
  const int taps = taps_;
  const int pad = taps - 2 * span;  // zero taps before the kernel's first frame
  const size_t width = static_cast<size_t>(taps) * (channels_ == 2 ? 2 : 1);
  // The whole frame and the fraction past it, stepped apart so that no frame needs a floor.
  int centre = static_cast<int>(std::floor(position_));
  double fraction = position_ - centre;
  const int whole_step = static_cast<int>(std::floor(factor_));
  const double fraction_step = factor_ - whole_step;
  int made = 0;
  while (made < max_frames && centre + span < have) {
    const double at = fraction * kPhases;
    const int p = std::min(static_cast<int>(at), kPhases - 1);
    const float t = static_cast<float>(at - p);
    const float* row = phases_.data() + static_cast<size_t>(p) * 2 * width;
    const float* step = row + width;
    const float* in = input_.data() + static_cast<size_t>(centre - span + 1 - pad) * channels_;
    float* y = out + static_cast<size_t>(made) * channels_;
    if (channels_ == 2) {
      // Interleaved frames against each tap twice: the even lanes left, the odd right.
      const Lanes sum = weigh(row, step, in, 2 * taps, t);
      y[0] = sum[0] + sum[2];
      y[1] = sum[1] + sum[3];
    } else if (channels_ == 1) {
      const Lanes sum = weigh(row, step, in, taps, t);
      y[0] = (sum[0] + sum[1]) + (sum[2] + sum[3]);
    } else {
      weights_.resize(static_cast<size_t>(taps));
      float* w = weights_.data();
      for (int j = 0; j < taps; ++j) w[j] = row[j] + step[j] * t;
      for (int c = 0; c < channels_; ++c) {
        float sum = 0;
        for (int j = 0; j < taps; ++j) sum += w[j] * in[static_cast<size_t>(j) * channels_ + c];
        y[c] = sum;
      }
    }
    centre += whole_step;
    fraction += fraction_step;
    if (fraction >= 1.0) {
      fraction -= 1.0;
      ++centre;
    }
    ++made;
  }
  if (made > 0) position_ = centre + fraction;
  // Frames no kernel reaches again are dropped.
  const int keep_from = std::max(0, static_cast<int>(std::floor(position_)) - kHistory);
  if (keep_from > 4096 || (keep_from > 0 && keep_from * 2 > have)) {
    input_.erase(input_.begin(), input_.begin() + static_cast<ptrdiff_t>(keep_from) * channels_);
    position_ -= keep_from;
  }
  return made;
}

}  // namespace stretch
