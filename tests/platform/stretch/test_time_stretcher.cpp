// The stretcher on its own: the latency it reports is where a click comes out, the
// channels keep their relation, a sustained tone stays clean and clicks stay sharp.
#include "platform/stretch/time_stretcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kStretcherPi = 3.14159265358979;

struct Layout {
  int block, interval;
};
const Layout kLayouts[] = {{5292, 1323}, {4410, 1764}};  // the two presets at 44.1 kHz

// Runs `in` (per channel) through in blocks of 1024 frames at `ratio`, then the tail.
std::vector<std::vector<float>> run(stretch::TimeStretcher& s, const std::vector<std::vector<float>>& in,
                                    double ratio, bool preroll) {
  const size_t chans = in.size();
  std::vector<std::vector<float>> out(chans);
  std::vector<const float*> ip(chans);
  std::vector<float*> op(chans);
  std::vector<std::vector<float>> block(chans);
  size_t at = 0;
  if (preroll) {
    const int latency = s.input_latency() + s.output_latency();
    for (size_t c = 0; c < chans; ++c) block[c].resize(latency), ip[c] = in[c].data(), op[c] = block[c].data();
    s.process(ip.data(), latency, op.data(), latency);
    at = latency;
  }
  while (at < in[0].size()) {
    const int n = static_cast<int>(std::min<size_t>(1024, in[0].size() - at));
    const int m = std::max(1, static_cast<int>(n / ratio + 0.5));
    for (size_t c = 0; c < chans; ++c) block[c].resize(m), ip[c] = in[c].data() + at, op[c] = block[c].data();
    s.process(ip.data(), n, op.data(), m);
    for (size_t c = 0; c < chans; ++c) out[c].insert(out[c].end(), block[c].begin(), block[c].end());
    at += n;
  }
  const int tail = static_cast<int>(s.input_latency() / ratio + s.output_latency());
  for (size_t c = 0; c < chans; ++c) block[c].resize(tail), op[c] = block[c].data();
  s.flush(op.data(), tail);
  for (size_t c = 0; c < chans; ++c) out[c].insert(out[c].end(), block[c].begin(), block[c].end());
  return out;
}

TEST(TimeStretcher, AClickComesOutAfterTheLatencyItReports) {
  for (const Layout& l : kLayouts)
    for (int chans : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "block " << l.block << " channels " << chans);
      stretch::TimeStretcher s;
      ASSERT_TRUE(s.configure(chans, l.block, l.interval, false));
      s.set_transpose_semitones(0, 0);
      std::vector<std::vector<float>> in(chans, std::vector<float>(kRate));
      for (auto& ch : in) ch[20000] = 1.0f;
      const auto out = run(s, in, 1.0, false);
      const auto peak = std::max_element(out[0].begin(), out[0].end(),
                                         [](float a, float b) { return std::fabs(a) < std::fabs(b); });
      EXPECT_NEAR(static_cast<double>(peak - out[0].begin()), 20000.0 + s.input_latency() + s.output_latency(), 2.0);
      EXPECT_GT(std::fabs(*peak), 0.8f);
    }
}

TEST(TimeStretcher, ChannelsInOppositePhaseStaySo) {
  stretch::TimeStretcher s;
  ASSERT_TRUE(s.configure(2, 5292, 1323, false));
  s.set_transpose_semitones(3, 0);
  std::vector<std::vector<float>> in(2, std::vector<float>(kRate));
  for (int i = 0; i < kRate; ++i) in[1][i] = -(in[0][i] = static_cast<float>(0.5 * std::sin(2 * kStretcherPi * 300 * i / kRate)));
  const auto out = run(s, in, 1.3, true);
  double left = 0, sum = 0;
  for (size_t i = 5000; i + 5000 < out[0].size(); ++i) left += out[0][i] * out[0][i], sum += std::pow(out[0][i] + out[1][i], 2);
  EXPECT_GT(left, 100.0);
  EXPECT_LT(sum, 1e-6 * left);
}

// A sustained tone at several stretches and transpositions: steady loudness and all
// of its energy at one frequency.
TEST(TimeStretcher, ASustainedToneStaysClean) {
  struct Case {
    double ratio;
    float semitones;
  };
  for (const Layout& l : kLayouts)
    for (const Case& c : {Case{0.5, 0}, Case{1.25, 2}, Case{2.0, 0}, Case{1.0, -5}, Case{0.8, 7}}) {
      SCOPED_TRACE(testing::Message() << "block " << l.block << " ratio " << c.ratio << " semitones " << c.semitones);
      stretch::TimeStretcher s;
      ASSERT_TRUE(s.configure(1, l.block, l.interval, false));
      s.set_transpose_semitones(c.semitones, 0);
      std::vector<std::vector<float>> in(1, std::vector<float>(2 * kRate));
      for (int i = 0; i < 2 * kRate; ++i) in[0][i] = static_cast<float>(0.5 * std::sin(2 * kStretcherPi * 523.25 * i / kRate));
      const auto out = run(s, in, c.ratio, true);
      const std::vector<float>& y = out[0];
      const double hz = 523.25 * std::pow(2.0, c.semitones / 12.0);
      const size_t from = y.size() / 4, to = y.size() / 2;
      double lo = 1e9, hi = 0;
      for (size_t at = from; at + 441 <= to; at += 441) {
        double e = 0;
        for (size_t i = at; i < at + 441; ++i) e += y[i] * y[i];
        lo = std::min(lo, e), hi = std::max(hi, e);
      }
      EXPECT_LT(10 * std::log10(hi / lo), 0.5);  // dB of loudness wobble over 10 ms steps
      // A least-squares sine at the expected frequency leaves next to nothing.
      double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0, yy = 0;
      for (size_t i = from; i < to; ++i) {
        const double p = 2 * kStretcherPi * hz * i / kRate, co = std::cos(p), si = std::sin(p);
        cc += co * co, ss += si * si, cs += co * si, yc += y[i] * co, ys += y[i] * si, yy += y[i] * y[i];
      }
      const double det = cc * ss - cs * cs;
      const double a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
      const double fitted = a * yc + b * ys;
      EXPECT_GT(fitted / yy, 0.995);
      // Level kept within 1.5 dB (moved partials in the cheaper layout lose a little).
      EXPECT_NEAR(20 * std::log10(std::sqrt(2.0 * yy / (to - from)) / 0.5), 0.0, 1.5);
    }
}

// Clicks over a quiet tone, slowed and sped up: each click's energy stays within one
// block of where it belongs, and it stays a click rather than a burst of noise.
TEST(TimeStretcher, ClicksStaySharp) {
  for (const Layout& l : kLayouts)
    for (double ratio : {0.5, 1.6}) {
      SCOPED_TRACE(testing::Message() << "block " << l.block << " ratio " << ratio);
      stretch::TimeStretcher s;
      ASSERT_TRUE(s.configure(1, l.block, l.interval, false));
      s.set_transpose_semitones(0, 0);
      const int seconds = 3;
      std::vector<std::vector<float>> in(1, std::vector<float>(seconds * kRate));
      for (int i = 0; i < seconds * kRate; ++i) in[0][i] = static_cast<float>(0.02 * std::sin(2 * kStretcherPi * 200 * i / kRate));
      std::vector<int> clicks;
      for (int at = kRate / 4; at < seconds * kRate - kRate / 4; at += kRate / 2) clicks.push_back(at), in[0][at] += 0.9f;
      const auto out = run(s, in, ratio, true);
      const std::vector<float>& y = out[0];
      for (int click : clicks) {
        // After the pre-roll, output frame j stands for input frame
        // input latency - output latency x ratio + j x ratio.
        const long expected = std::lround((click - s.input_latency() + s.output_latency() * ratio) / ratio);
        double peak = 0, beyond = 0;
        for (long i = expected - 2 * l.block; i < expected + 2 * l.block; ++i) {
          if (i < 0 || i >= static_cast<long>(y.size())) continue;
          const long off = std::labs(i - expected);
          if (off <= l.block / 2) peak = std::max(peak, std::fabs(double(y[i])));
          if (off > l.block) beyond = std::max(beyond, std::fabs(double(y[i])));
        }
        EXPECT_GT(peak, 0.09) << "click at " << click;
        EXPECT_LT(beyond, 0.06) << "click at " << click;
      }
    }
}

}  // namespace
