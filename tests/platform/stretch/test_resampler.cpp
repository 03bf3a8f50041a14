// The resampler on its own: a tone read `factor` times as fast comes out at that many
// times its frequency, at its level and clean, each channel its own; what would fold
// back below the new rate's limit is cut.
#include "platform/stretch/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kResamplerPi = 3.14159265358979;

// Pushes `in` (interleaved) in blocks of 2048 frames, pulling what comes out after each.
std::vector<float> run(stretch::Resampler& r, const std::vector<float>& in, int chans) {
  std::vector<float> out, block(static_cast<size_t>(4096) * chans);
  for (size_t at = 0; at < in.size(); at += static_cast<size_t>(2048) * chans) {
    const size_t n = std::min<size_t>(static_cast<size_t>(2048) * chans, in.size() - at);
    r.push(in.data() + at, static_cast<int>(n / chans));
    for (int got; (got = r.pull(block.data(), 4096)) > 0;)
      out.insert(out.end(), block.begin(), block.begin() + static_cast<ptrdiff_t>(got) * chans);
  }
  return out;
}

struct Fit {
  double amplitude, residual;  // of the best sine at the frequency, and the rms of the rest
};

// Least-squares sine of `omega` radians per frame through channel `c`, away from the ends.
Fit fit_sine(const std::vector<float>& x, int chans, int c, double omega) {
  const size_t frames = x.size() / chans;
  const size_t from = 2000, to = frames - 2000;
  double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
  for (size_t i = from; i < to; ++i) {
    const double s = std::sin(omega * i), k = std::cos(omega * i), v = x[i * chans + c];
    ss += s * s, cc += k * k, sc += s * k, xs += v * s, xc += v * k;
  }
  const double det = ss * cc - sc * sc;
  const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
  double rest = 0;
  for (size_t i = from; i < to; ++i) {
    const double e = x[i * chans + c] - a * std::sin(omega * i) - b * std::cos(omega * i);
    rest += e * e;
  }
  return {std::hypot(a, b), std::sqrt(rest / static_cast<double>(to - from))};
}

TEST(Resampler, ATonesFrequencyIsScaledByTheFactorAndStaysCleanInEveryChannel) {
  // Pitch -2, +2 and an octave either way, as the speed-up kit uses it.
  for (double factor : {0.5, 0.890899, 1.122462, 2.0})
    for (int chans : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "factor " << factor << " channels " << chans);
      // Each channel its own tone (radians per input frame), all below either limit.
      std::vector<double> omega(chans);
      for (int c = 0; c < chans; ++c) omega[c] = 2 * kResamplerPi * (0.02 + 0.013 * c);
      const size_t frames = 60000;
      std::vector<float> in(frames * chans);
      for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < chans; ++c) in[i * chans + c] = static_cast<float>(0.5 * std::sin(omega[c] * i));
      stretch::Resampler r(chans);
      r.set_factor(factor);
      const std::vector<float> out = run(r, in, chans);
      const double expected_frames = frames / factor;
      EXPECT_NEAR(static_cast<double>(out.size() / chans), expected_frames, 64.0);
      for (int c = 0; c < chans; ++c) {
        // The fit finds the phase; frequency, level and cleanness are what count.
        const Fit f = fit_sine(out, chans, c, omega[c] * factor);
        EXPECT_NEAR(f.amplitude, 0.5, 0.5 * 0.012) << "channel " << c;  // within 0.1 dB
        EXPECT_LT(f.residual, 0.5 * 1e-3) << "channel " << c;          // 60 dB below the tone
      }
    }
}

TEST(Resampler, WhatWouldFoldBackIsCut) {
  // Reading twice as fast halves the limit: a tone at 0.4 of the input rate would come
  // back at 0.2 of the output rate, and a tone at 0.1 passes as 0.2.
  for (int chans : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "channels " << chans);
    const size_t frames = 60000;
    auto level_at_fifth = [&](double input_cycles) {
      std::vector<float> in(frames * chans);
      for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < chans; ++c) in[i * chans + c] = static_cast<float>(0.5 * std::sin(2 * kResamplerPi * input_cycles * i));
      stretch::Resampler r(chans);
      r.set_factor(2.0);
      const std::vector<float> out = run(r, in, chans);
      return fit_sine(out, chans, chans - 1, 2 * kResamplerPi * 0.2).amplitude;
    };
    EXPECT_NEAR(level_at_fifth(0.1), 0.5, 0.5 * 0.012);
    EXPECT_LT(level_at_fifth(0.4), 0.5 * 1e-3);  // folded back 60 dB down or more
  }
}

}  // namespace

namespace {

// A factor raised between two pulls widens the kernel over frames kept from before; the
// sanitizer build sees a read outside them.
TEST(Resampler, AFactorRaisedBetweenPullsReadsOnlyFramesItKept) {
  for (int chans : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "channels " << chans);
    stretch::Resampler r(chans);
    r.set_factor(0.5);
    std::vector<float> in(static_cast<size_t>(20000) * chans, 0.25f);
    std::vector<float> out = run(r, in, chans);  // long enough for old frames to be dropped
    ASSERT_GT(out.size(), 0u);
    r.set_factor(20.0);
    out = run(r, in, chans);
    ASSERT_GT(out.size(), 0u);
    // Constant input stays constant once the kernel is inside it.
    for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], 0.25f, 1e-4f) << "sample " << i;
  }
}

}  // namespace
