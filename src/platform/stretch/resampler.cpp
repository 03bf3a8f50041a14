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
// first): the widest kernel (factor 20) reaches 160 back and its padding 3 more, so a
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
// taps a multiple of four; beside it the step to the next row, and the rows' sums.
void Resampler::build_phases() {
  const std::vector<float>& table = kernel_table();
  const int span = reach();
  // Below the input's own rate the kernel widens to cut what would alias.
  const double scale = std::min(1.0, 1.0 / factor_);
  taps_ = (2 * span + 3) / 4 * 4;
  const int pad = taps_ - 2 * span;
  std::vector<float> rows(static_cast<size_t>(kPhases + 1) * taps_, 0.0f);
  for (int p = 0; p <= kPhases; ++p) {
    const double fraction = static_cast<double>(p) / kPhases;
    float* row = rows.data() + static_cast<size_t>(p) * taps_;
    for (int j = 0; j < 2 * span; ++j) {
      const double x = std::fabs(j - span + 1 - fraction) * scale * kSteps;
      const int at = static_cast<int>(x);
      if (at >= kZeroCrossings * kSteps) continue;
      row[pad + j] = static_cast<float>(table[at] + (table[at + 1] - table[at]) * (x - at));
    }
  }
  phases_.assign(static_cast<size_t>(kPhases) * 2 * taps_, 0.0f);
  sums_.assign(static_cast<size_t>(kPhases) * 2, 0.0f);
  for (int p = 0; p < kPhases; ++p) {
    const float* lo = rows.data() + static_cast<size_t>(p) * taps_;
    const float* hi = lo + taps_;
    float* row = phases_.data() + static_cast<size_t>(p) * 2 * taps_;
    double sum = 0, step = 0;
    for (int j = 0; j < taps_; ++j) {
      row[j] = lo[j];
      row[taps_ + j] = hi[j] - lo[j];
      sum += lo[j];
      step += hi[j] - lo[j];
    }
    sums_[2 * p] = static_cast<float>(sum);
    sums_[2 * p + 1] = static_cast<float>(step);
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

}  // namespace

int Resampler::pull(float* out, int max_frames) {
  if (phases_factor_ != factor_) build_phases();
  const int have = static_cast<int>(input_.size() / channels_);
  const int span = reach();
  const int taps = taps_;
  const int pad = taps - 2 * span;  // zero taps before the kernel's first frame
  weights_.resize(static_cast<size_t>(taps));
  float* w = weights_.data();
  int made = 0;
  while (made < max_frames && static_cast<int>(std::floor(position_)) + span < have) {
    const int centre = static_cast<int>(std::floor(position_));
    // The taps between two rows are interpolated: the row, plus the step times t.
    const double at = (position_ - centre) * kPhases;
    const int p = std::min(static_cast<int>(at), kPhases - 1);
    const float t = static_cast<float>(at - p);
    const float* row = phases_.data() + static_cast<size_t>(p) * 2 * taps;
    const float* step = row + taps;
    const Lanes tt = {t, t, t, t};
    for (int j = 0; j < taps; j += 4) {
      const Lanes v = load(row + j) + load(step + j) * tt;
      std::memcpy(w + j, &v, sizeof v);
    }
    const float total = sums_[2 * p] + sums_[2 * p + 1] * t;
    const float scale = total > 0 ? 1.0f / total : 1.0f;
    const float* in = input_.data() + static_cast<size_t>(centre - span + 1 - pad) * channels_;
    float* y = out + static_cast<size_t>(made) * channels_;
    if (channels_ == 2) {
      // Two frames (left, right, left, right) against each tap's weight twice.
      Lanes sum = {0, 0, 0, 0};
      for (int j = 0; j < taps; j += 4) {
        const Lanes w4 = load(w + j);
        sum += __builtin_shufflevector(w4, w4, 0, 0, 1, 1) * load(in + 2 * j);
        sum += __builtin_shufflevector(w4, w4, 2, 2, 3, 3) * load(in + 2 * j + 4);
      }
      y[0] = (sum[0] + sum[2]) * scale;
      y[1] = (sum[1] + sum[3]) * scale;
    } else if (channels_ == 1) {
      Lanes sum = {0, 0, 0, 0};
      for (int j = 0; j < taps; j += 4) sum += load(w + j) * load(in + j);
      y[0] = ((sum[0] + sum[1]) + (sum[2] + sum[3])) * scale;
    } else {
      for (int c = 0; c < channels_; ++c) {
        float sum = 0;
        for (int j = 0; j < taps; ++j) sum += w[j] * in[static_cast<size_t>(j) * channels_ + c];
        y[c] = sum * scale;
      }
    }
    position_ += factor_;
    ++made;
  }
  // Frames no kernel reaches again are dropped.
  const int keep_from = std::max(0, static_cast<int>(std::floor(position_)) - kHistory);
  if (keep_from > 4096 || (keep_from > 0 && keep_from * 2 > have)) {
    input_.erase(input_.begin(), input_.begin() + static_cast<ptrdiff_t>(keep_from) * channels_);
    position_ -= keep_from;
  }
  return made;
}

}  // namespace stretch
