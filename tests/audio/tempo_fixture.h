// The engine on the null output, files of known signals written by the test, and the
// sound a tempo processor renders, pulled through its stream procedure by a decoding
// stream as fast as it comes.
#pragma once

#include "audio/signalsmith_processor.h"
#include "audio/speedy_processor.h"
#include "audio/tempo_processor.h"
#include "core/settings.h"
#include "platform/audiolib/bass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tempo_test {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979;

using Mono = std::vector<float>;

// `seconds` of a signal given sample by sample.
inline Mono make_signal(double seconds, const std::function<double(double)>& at) {
  Mono out(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(at(static_cast<double>(i) / kRate));
  return out;
}

inline double sine(double hz, double t, double amplitude = 0.5) { return amplitude * std::sin(2 * kPi * hz * t); }

// Amplitude of the `hz` component of samples [from, from + n), Hann-windowed.
inline double amplitude_at(const Mono& x, size_t from, size_t n, double hz) {
  double re = 0, im = 0, wsum = 0;
  for (size_t i = 0; i < n && from + i < x.size(); ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * kPi * i / n);
    const double phase = 2 * kPi * hz * i / kRate;
    re += w * x[from + i] * std::cos(phase);
    im -= w * x[from + i] * std::sin(phase);
    wsum += w;
  }
  return wsum > 0 ? 2 * std::hypot(re, im) / wsum : 0.0;
}

// The frequency of a tone from its rising zero crossings (placed between samples).
inline double tone_frequency(const Mono& x, size_t from, size_t n) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = std::max<size_t>(from, 1); i < from + n && i < x.size(); ++i)
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double at = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  return crossings > 1 ? (crossings - 1) * kRate / (last - first) : 0.0;
}

inline double rms(const Mono& x, size_t from, size_t n) {
  double sum = 0;
  size_t count = 0;
  for (size_t i = from; i < from + n && i < x.size(); ++i, ++count) sum += double(x[i]) * x[i];
  return count ? std::sqrt(sum / count) : 0.0;
}

// Seconds up to the last sample louder than `threshold`.
inline double audible_seconds(const Mono& x, float threshold = 0.02f) {
  for (size_t i = x.size(); i > 0; --i)
    if (std::fabs(x[i - 1]) > threshold) return static_cast<double>(i) / kRate;
  return 0.0;
}

class TempoTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(BASS_Init(0, kRate, 0, nullptr, nullptr));
    folder_ = (std::filesystem::temp_directory_path() / "sorvelin-tempo-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder_.data()), nullptr);
    saved_nonlinear_ = g_speedy_nonlinear_speedup;
    saved_preset_ = g_signalsmith_preset;
    saved_limit_ = g_signalsmith_tonality_limit;
  }
  void TearDown() override {
    processor_.reset();
    destroy_tempo_processor();
    BASS_Free();
    std::filesystem::remove_all(folder_);
    g_speedy_nonlinear_speedup = saved_nonlinear_;
    g_signalsmith_preset = saved_preset_;
    g_signalsmith_tonality_limit = saved_limit_;
  }

  // A 16-bit stereo WAV with the signal on both channels (the right one inverted when asked).
  std::string write_wav(const std::string& name, const Mono& signal, bool invert_right = false) {
    Mono right = signal;
    if (invert_right)
      for (float& s : right) s = -s;
    return write_wav(name, signal, right);
  }
  // The same with a signal of its own on each channel (as long as the left one).
  std::string write_wav(const std::string& name, const Mono& signal, const Mono& right_signal) {
    const std::string path = folder_ + "/" + name;
    std::ofstream f(path, std::ios::binary);
    auto put = [&](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) f.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const uint32_t frames = static_cast<uint32_t>(signal.size());
    f << "RIFF";
    put(36 + frames * 4, 4);
    f << "WAVEfmt ";
    put(16, 4), put(1, 2), put(2, 2), put(kRate, 4), put(kRate * 4, 4), put(4, 2), put(16, 2);
    f << "data";
    put(frames * 4, 4);
    auto pcm = [](float s) { return static_cast<int16_t>(std::lrint(std::clamp(s, -1.0f, 1.0f) * 32767.0f)); };
    for (size_t i = 0; i < signal.size(); ++i) {
      put(static_cast<uint16_t>(pcm(signal[i])), 2);
      put(static_cast<uint16_t>(pcm(i < right_signal.size() ? right_signal[i] : 0.0f)), 2);
    }
    return path;
  }

  static DWORD open_source(const std::string& path) {
    return BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  }

  // A processor of `algorithm` made through the factory, playing `path` from its start.
  TempoProcessor* start(int algorithm, const std::string& path, float tempo = 0, float pitch = 0, float rate = 1) {
    processor_.reset(create_tempo_processor(algorithm));
    source_ = open_source(path);
    EXPECT_NE(source_, 0u);
    processor_->set_tempo(tempo);
    processor_->set_pitch(pitch);
    processor_->set_rate(rate);
    played_ = processor_->create_stream(source_, static_cast<float>(kRate));
    EXPECT_NE(played_, 0u);
    STREAMPROC* proc = algorithm == 1 ? speedy_stream_proc : signalsmith_stream_proc;
    pulled_ = BASS_StreamCreate(kRate, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, proc, processor_.get());
    EXPECT_NE(pulled_, 0u);
    return processor_.get();
  }

  // Up to `max_seconds` of what the processor renders next, both channels.
  void render(Mono& left, Mono* right = nullptr, double max_seconds = 20) {
    left.clear();
    if (right) right->clear();
    std::vector<float> buf(2 * 1024);
    const size_t limit = static_cast<size_t>(max_seconds * kRate);
    while (left.size() < limit) {
      const DWORD got = BASS_ChannelGetData(pulled_, buf.data(), static_cast<DWORD>(buf.size() * 4) | BASS_DATA_FLOAT);
      if (got == 0 || got == DWORD(-1)) break;
      for (size_t i = 0; i + 1 < got / 4; i += 2) {
        left.push_back(buf[i]);
        if (right) right->push_back(buf[i + 1]);
      }
    }
  }
  Mono render() {
    Mono left;
    render(left);
    return left;
  }

  // The decoding stream that pulls again after a seek, which a real played stream
  // does as well (its end is forgotten by the seek).
  void pull_again(int algorithm) {
    BASS_StreamFree(pulled_);
    STREAMPROC* proc = algorithm == 1 ? speedy_stream_proc : signalsmith_stream_proc;
    pulled_ = BASS_StreamCreate(kRate, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, proc, processor_.get());
  }

  std::string folder_;
  std::unique_ptr<TempoProcessor> processor_;
  DWORD source_ = 0, played_ = 0, pulled_ = 0;

 private:
  bool saved_nonlinear_ = true;
  int saved_preset_ = 0, saved_limit_ = 0;
};

}  // namespace tempo_test
