// Decoding streams of a signal the test describes frame by frame, pulled through the
// effects chain of the played stream, and the measures the spectral and spatial tests
// take of what comes out.
#pragma once

#include "effects_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace generated_test {

// Frame f of channel c.
using Generator = std::function<float(int64_t f, int c)>;

struct Generated {
  Generator sample;
  int chans = 2;
  bool as_float = true;
  int64_t frame = 0;
  int64_t total = 0;
};

inline DWORD CALLBACK generated_proc(HSTREAM, void* buffer, DWORD length, void* user) {
  auto* g = static_cast<Generated*>(user);
  const DWORD bps = g->as_float ? 4 : 2;
  DWORD frames = length / (bps * g->chans);
  if (g->frame + frames > g->total) frames = static_cast<DWORD>(g->total - g->frame);
  for (DWORD i = 0; i < frames; ++i, ++g->frame)
    for (int c = 0; c < g->chans; ++c) {
      const float v = g->sample(g->frame, c);
      if (g->as_float) static_cast<float*>(buffer)[i * g->chans + c] = v;
      else static_cast<int16_t*>(buffer)[i * g->chans + c] = static_cast<int16_t>(std::lrint(v * 32767.0f));
    }
  const DWORD bytes = frames * bps * g->chans;
  return g->frame >= g->total ? (bytes | BASS_STREAMPROC_END) : bytes;
}

constexpr double kTwoPi = 6.283185307179586;

inline Generator tone(double hz, double amplitude, int rate = effects_test::kRate) {
  return [=](int64_t f, int) { return static_cast<float>(amplitude * std::sin(kTwoPi * hz * f / rate)); };
}

// White noise, the same for a seed; `left_only` leaves the right channel silent.
inline Generator noise(uint32_t seed, float amplitude, bool left_only) {
  auto values = std::make_shared<std::vector<float>>();
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
  values->resize(1 << 20);
  for (float& v : *values) v = uniform(random);
  return [=](int64_t f, int c) {
    if (left_only && c == 1) return 0.0f;
    return (*values)[static_cast<size_t>(f) & ((1 << 20) - 1)];
  };
}

class GeneratedStreamTest : public effects_test::EffectsTest {
 protected:
  DWORD make_generated(Generator sample, int64_t frames, int chans = 2, bool as_float = true,
                       int rate = effects_test::kRate) {
    streams_.push_back(Generated{std::move(sample), chans, as_float, 0, frames});
    return BASS_StreamCreate(static_cast<DWORD>(rate), static_cast<DWORD>(chans),
                             BASS_STREAM_DECODE | (as_float ? BASS_SAMPLE_FLOAT : 0u), generated_proc,
                             &streams_.back());
  }
  // Made the played stream, with the chain attached as opening a file does.
  DWORD play_generated(Generator sample, int64_t frames, int chans = 2, bool as_float = true,
                       int rate = effects_test::kRate) {
    remove_all_effects();
    g_output_stream = make_generated(std::move(sample), frames, chans, as_float, rate);
    apply_effects();
    return g_output_stream;
  }
  // The signal itself, interleaved, without any stage.
  std::vector<float> plain(const Generator& sample, int64_t frames, int chans = 2) {
    return pull(make_generated(sample, frames, chans), static_cast<int>(frames), chans);
  }

 private:
  std::deque<Generated> streams_;
};

// Amplitude of a frequency in frames [from, to) of one channel (Goertzel, Hann window).
inline double amplitude_at(const std::vector<float>& interleaved, int chans, int channel, int64_t from, int64_t to,
                           double hz, int rate = effects_test::kRate) {
  const double w = kTwoPi * hz / rate;
  const double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0, window_sum = 0;
  const int64_t n = to - from;
  for (int64_t i = 0; i < n; ++i) {
    const double win = 0.5 - 0.5 * std::cos(kTwoPi * i / (n - 1));
    window_sum += win;
    const double x = interleaved[static_cast<size_t>((from + i) * chans + channel)] * win;
    const double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return 2 * std::sqrt(std::max(0.0, power)) / window_sum;
}

inline double rms(const std::vector<float>& interleaved, int chans, int channel, int64_t from, int64_t to) {
  double sum = 0;
  for (int64_t f = from; f < to; ++f) {
    const double v = interleaved[static_cast<size_t>(f * chans + channel)];
    sum += v * v;
  }
  return std::sqrt(sum / static_cast<double>(to - from));
}

inline double decibels(double ratio) { return 20 * std::log10(ratio); }

// A float WAV file (IEEE format 3) of interleaved samples.
inline std::string float_wav(const std::vector<float>& interleaved, int chans, int rate) {
  std::string out;
  const auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t data_bytes = static_cast<uint32_t>(interleaved.size() * 4);
  out += "RIFF";
  u32(36 + data_bytes);
  out += "WAVEfmt ";
  u32(16);
  u16(3);
  u16(static_cast<uint16_t>(chans));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * chans * 4));
  u16(static_cast<uint16_t>(chans * 4));
  u16(32);
  out += "data";
  u32(data_bytes);
  out.append(reinterpret_cast<const char*>(interleaved.data()), data_bytes);
  return out;
}

}  // namespace generated_test
