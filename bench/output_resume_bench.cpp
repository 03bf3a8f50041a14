// How soon sound comes after a play on a rested output: from BASS_ChannelPlay to the
// first sound SDL's disk driver writes to its file, with the device paused (a short
// pause) and given back (a long one), and the jump at that first sound (a click shows
// as a first sample far from silence).
#include "platform/audiolib/audiolib_test.h"
#include "platform/audiolib/bass.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long long size_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

// The index of the first sample past `from` louder than silence, -1 when none yet.
long long first_sound(const std::string& path, long long from, float* value) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(from);
  float v;
  for (long long i = 0; in.read(reinterpret_cast<char*>(&v), sizeof v); ++i)
    if (std::fabs(v) > 1e-6f) {
      *value = v;
      return i;
    }
  return -1;
}

// A fade-in tone, as a song's start: 440 Hz rising over the first 10 ms.
DWORD CALLBACK tone(HSTREAM, void* buffer, DWORD length, void* user) {
  auto* frame = static_cast<long long*>(user);
  auto* out = static_cast<float*>(buffer);
  for (DWORD i = 0; i < length / 8; ++i, ++*frame) {
    const double ramp = std::min(1.0, *frame / 441.0);
    out[2 * i] = out[2 * i + 1] = static_cast<float>(0.5 * ramp * std::sin(2 * 3.14159265358979 * 440 * *frame / 44100));
  }
  return length;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
  char pattern[] = "/tmp/output_resume_bench_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string disk = std::string(pattern) + "/disk.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
  if (!BASS_Init(-1, 44100, 0, nullptr, nullptr) || BASS_GetDevice() != 1) {
    std::fprintf(stderr, "no disk device\n");
    return 1;
  }
  const struct {
    const char* name;
    int rest;  // the state the output is left to reach before the play
  } cases[] = {{"paused device", 1}, {"given-back device", 2}};
  for (const auto& c : cases) {
    std::vector<double> ms;
    float worst_jump = 0;
    for (int r = 0; r < rounds; ++r) {
      long long frame = 0;
      const HSTREAM s = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, tone, &frame);
      while (audiolib_output_state() != c.rest) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const long long from = c.rest == 1 ? size_of(disk) : 0;  // opened again, the file starts anew
      const auto start = Clock::now();
      BASS_ChannelPlay(s, FALSE);
      float value = 0;
      while (first_sound(disk, from, &value) < 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      worst_jump = std::max(worst_jump, std::fabs(value));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      BASS_ChannelStop(s);
      BASS_StreamFree(s);
    }
    std::printf("%-18s first sound after %.1f ms median [%.1f..%.1f], %d rounds; largest first sample %.4f\n", c.name,
                median(ms), *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()), rounds,
                worst_jump);
  }
  BASS_Free();
  std::remove(disk.c_str());
  std::remove(pattern);
  return 0;
}
