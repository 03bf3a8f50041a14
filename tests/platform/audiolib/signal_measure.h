// Signals made by the tests (decode streams fed by a function of the frame, float WAV
// files) and measurements of rendered sound: frequency, level, decay time.
#pragma once

#include "audio_fixtures.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace measure {

using Signal = std::function<float(int64_t frame, int channel)>;

// A decode stream that plays `signal` for `frames` frames.
class SignalStream {
 public:
  SignalStream(Signal signal, int64_t frames, int rate = 44100, int chans = 2)
      : signal_(std::move(signal)), frames_(frames), chans_(chans) {
    handle_ = BASS_StreamCreate(rate, chans, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, &proc, this);
  }
  ~SignalStream() { BASS_StreamFree(handle_); }
  HSTREAM handle() const { return handle_; }

 private:
  static DWORD CALLBACK proc(HSTREAM, void* buffer, DWORD length, void* user) {
    auto* self = static_cast<SignalStream*>(user);
    auto* out = static_cast<float*>(buffer);
    int64_t want = length / 4 / self->chans_;
    int64_t n = std::min(want, self->frames_ - self->pos_);
    for (int64_t i = 0; i < n; ++i, ++self->pos_)
      for (int c = 0; c < self->chans_; ++c) *out++ = self->signal_(self->pos_, c);
    DWORD bytes = static_cast<DWORD>(n * self->chans_ * 4);
    return self->pos_ >= self->frames_ ? (bytes | BASS_STREAMPROC_END) : bytes;
  }
  Signal signal_;
  int64_t frames_;
  int chans_;
  int64_t pos_ = 0;
  HSTREAM handle_ = 0;
};

using fixtures::render;

// One channel of interleaved frames [from, to).
inline std::vector<float> channel_of(const std::vector<float>& pcm, int chans, int channel,
                                     size_t from = 0, size_t to = SIZE_MAX) {
  std::vector<float> out;
  size_t frames = pcm.size() / chans;
  for (size_t i = from; i < std::min(frames, to); ++i) out.push_back(pcm[i * chans + channel]);
  return out;
}

// Frequency from the spacing of the first and last upward zero crossings.
inline double frequency(const std::vector<float>& x, int rate) {
  double first = -1, last = -1;
  int cycles = -1;
  for (size_t i = 1; i < x.size(); ++i)
    if (x[i - 1] < 0 && x[i] >= 0) {
      double t = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = t;
      last = t;
      ++cycles;
    }
  if (cycles <= 0) return 0;
  return cycles * rate / (last - first);
}

inline double rms_db(const std::vector<float>& x) {
  double s = 0;
  for (float v : x) s += static_cast<double>(v) * v;
  return 10 * std::log10(std::max(s / std::max<size_t>(x.size(), 1), 1e-30));
}

inline double peak_db(const std::vector<float>& x) {
  float p = 0;
  for (float v : x) p = std::max(p, std::fabs(v));
  return 20 * std::log10(std::max(p, 1e-15f));
}

// Reverberation time from the backward-integrated energy (Schroeder) of an impulse
// response: the slope between -5 and -25 dB, extended to 60 dB.
inline double decay_time_60(const std::vector<float>& x, int rate) {
  std::vector<double> edc(x.size() + 1, 0.0);
  for (size_t i = x.size(); i-- > 0;) edc[i] = edc[i + 1] + static_cast<double>(x[i]) * x[i];
  double total = edc[0];
  if (total <= 0) return 0;
  double t5 = -1, t25 = -1;
  for (size_t i = 0; i < x.size(); ++i) {
    double db = 10 * std::log10(std::max(edc[i] / total, 1e-30));
    if (t5 < 0 && db <= -5) t5 = static_cast<double>(i) / rate;
    if (t25 < 0 && db <= -25) {
      t25 = static_cast<double>(i) / rate;
      break;
    }
  }
  if (t5 < 0 || t25 < 0) return 0;
  return (t25 - t5) * 3;
}

// A 32-bit float WAV of interleaved frames.
inline void write_float_wav(const std::string& path, int rate, int chans, const std::vector<float>& pcm) {
  std::ofstream f(path, std::ios::binary);
  uint32_t data = static_cast<uint32_t>(pcm.size() * 4);
  fixtures::write_wav_header(f, rate, chans, true, data);
  f.write(reinterpret_cast<const char*>(pcm.data()), data);
}

// A stereo sine (right channel inverted) of `hz` for `seconds`.
inline std::vector<float> sine(int rate, double seconds, double hz, double amp) {
  int64_t frames = static_cast<int64_t>(std::llround(seconds * rate));
  std::vector<float> pcm(frames * 2);
  for (int64_t i = 0; i < frames; ++i) {
    pcm[i * 2] = fixtures::tone_sample(i, 0, rate, hz, amp);
    pcm[i * 2 + 1] = fixtures::tone_sample(i, 1, rate, hz, amp);
  }
  return pcm;
}

// Output of a shell command, trimmed; empty when it failed.
inline std::string run_output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  if (pclose(p) != 0) return {};
  return out;
}

}  // namespace measure
