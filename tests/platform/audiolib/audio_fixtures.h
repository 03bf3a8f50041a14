// Media made by the tests themselves: tones written as WAV, other formats through the
// ffmpeg program, and an engine that is started and freed around each test.
#pragma once

#include "support/wait_until.h"
#include "platform/audiolib/bass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fixtures {

class TempDir {
 public:
  TempDir() {
    std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                          "/audiolib_test_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const char* made = mkdtemp(buf.data());
    path_ = made ? made : "";
  }
  ~TempDir() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

constexpr double kPi = 3.14159265358979323846;

// Left channel: a sine of `hz`; right channel: the same sine inverted.
inline float tone_sample(int64_t frame, int channel, int rate, double hz, double amp) {
  float v = static_cast<float>(amp * std::sin(2 * kPi * hz * frame / rate));
  return channel == 1 ? -v : v;
}

inline void put16(std::ofstream& f, uint16_t v) { f.put(v & 0xFF).put(v >> 8); }
inline void put32(std::ofstream& f, uint32_t v) {
  put16(f, v & 0xFFFF);
  put16(f, v >> 16);
}

// The 44-byte header of a WAV file of 16-bit PCM or 32-bit float samples.
inline void write_wav_header(std::ofstream& f, int rate, int chans, bool as_float, uint32_t data) {
  int bps = as_float ? 4 : 2;
  f.write("RIFF", 4);
  put32(f, 36 + data);
  f.write("WAVEfmt ", 8);
  put32(f, 16);
  put16(f, as_float ? 3 : 1);
  put16(f, chans);
  put32(f, rate);
  put32(f, rate * chans * bps);
  put16(f, chans * bps);
  put16(f, bps * 8);
  f.write("data", 4);
  put32(f, data);
}

// A 16-bit PCM (or 32-bit float) WAV tone.
inline void write_tone_wav(const std::string& path, int rate, int chans, double seconds,
                           double hz = 441.0, double amp = 0.5, bool as_float = false) {
  int64_t frames = static_cast<int64_t>(std::llround(seconds * rate));
  int bps = as_float ? 4 : 2;
  uint32_t data = static_cast<uint32_t>(frames * chans * bps);
  std::ofstream f(path, std::ios::binary);
  write_wav_header(f, rate, chans, as_float, data);
  for (int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < chans; ++c) {
      float v = tone_sample(i, c, rate, hz, amp);
      if (as_float) {
        f.write(reinterpret_cast<const char*>(&v), 4);
      } else {
        put16(f, static_cast<uint16_t>(static_cast<int16_t>(std::lrint(v * 32767.0))));
      }
    }
}

// Runs the ffmpeg program; true when it succeeded and wrote `out`.
inline bool ffmpeg(const std::string& in, const std::string& args, const std::string& out) {
  std::string cmd = "ffmpeg -nostdin -v error -y -i '" + in + "' " + args + " '" + out + "'";
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream f(out, std::ios::binary | std::ios::ate);
  return f && f.tellg() > 0;
}

// Reads up to `frames` frames (all when negative) of float data.
inline std::vector<float> render(DWORD handle, int64_t frames = -1, int chans = 2) {
  std::vector<float> out;
  std::vector<float> buf(4096 * chans);
  while (frames < 0 || static_cast<int64_t>(out.size()) < frames * chans) {
    size_t want = buf.size();
    if (frames >= 0) want = std::min<size_t>(want, frames * chans - out.size());
    DWORD r = BASS_ChannelGetData(handle, buf.data(), static_cast<DWORD>(want * 4) | BASS_DATA_FLOAT);
    if (r == DWORD(-1) || r == 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + r / 4);
  }
  return out;
}

inline std::vector<float> decode_all(HSTREAM h) { return render(h); }

inline double seconds_of(HSTREAM h, QWORD bytes) { return BASS_ChannelBytes2Seconds(h, bytes); }

inline void load_all_plugins() {
  for (const char* name : {"bassflac.dll", "bassopus.dll", "basswma.dll", "basswv.dll",
                           "bassape.dll", "bassalac.dll", "bassmidi.dll", "bassdsd.dll",
                           "bass_aac.dll"})
    BASS_PluginLoad(name, 0);
}

// Starts the engine on the clock-paced null device for one test.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    load_all_plugins();
  }
  void TearDown() override { BASS_Free(); }
  TempDir dir_;
};

using test_support::wait_until;

}  // namespace fixtures
