// Setting up the HRTF set at a rate other than its own: the installed measured set, and
// made-up sets of unusual size (many directions, long responses, a low rate). Each is
// read and resampled as the 3D kit does when the played stream has another rate.
#include "platform/spatial/hrtf_set.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// User plus system CPU time of this process, in seconds.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A version 2 file of one field, 16-bit stereo responses of decaying noise.
void write_set(const std::string& path, int rate, int rings, int azimuths, int length) {
  // The bytes are built little-endian in memory and written in one go at the end.
  std::vector<uint8_t> b;
  const auto u8 = [&](uint32_t v) { b.push_back(static_cast<uint8_t>(v)); };
  const auto u16 = [&](uint32_t v) { u8(v & 0xFF); u8(v >> 8); };
  for (char c : std::string("MinPHR02")) u8(static_cast<uint8_t>(c));
  for (int i = 0; i < 4; ++i) u8((static_cast<uint32_t>(rate) >> (8 * i)) & 0xFF);
  u8(0);  // 16-bit
  u8(1);  // stereo
  // The response length goes in a single byte; both made-up sets use 255, the largest value it
  // holds.
  u8(static_cast<uint32_t>(length));
  u8(1);
  u16(1000);
  u8(static_cast<uint32_t>(rings));
  // One azimuth count per ring, the same for all rings: rings x azimuths directions in all.
  for (int e = 0; e < rings; ++e) u8(static_cast<uint32_t>(azimuths));
  uint32_t seed = 1;
  for (int d = 0; d < rings * azimuths; ++d)
    for (int k = 0; k < length; ++k)
      for (int c = 0; c < 2; ++c) {
        // A linear congruential generator with a fixed seed, so every run writes the same bytes;
        // the top 16 bits are mapped into [-1, 1).
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<int>(seed >> 16) - 32768) / 32768.0;
        // Amplitude 20,000 decaying by e^(-k/16): about 7,360 at tap 16 and close to zero by tap
        // 255.
        u16(static_cast<uint32_t>(static_cast<int>(std::lround(noise * 20000.0 * std::exp(-k / 16.0)))) & 0xFFFF);
      }
  // One byte per direction and channel, cycling through 0 to 29.
  for (int d = 0; d < rings * azimuths * 2; ++d) u8(static_cast<uint32_t>(d % 30));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Times loading and resampling the set in `folder` for `rate`, then prints wall and CPU time, peak
// resident size, and the set's size or the error.
void run(const char* name, const std::string& folder, int rate) {
  const auto wall = std::chrono::steady_clock::now();
  const double cpu = cpu_seconds();
  spatial::HrtfSet set;
  std::string error;
  const bool ok = spatial::load_default_hrtf(folder, rate, set, error);
  const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is the process's peak so far, so a later run can never show a lower peak than an
  // earlier one.
  std::printf("%-34s -> %6d Hz: %-8s wall %8.3f s  cpu %8.3f s  peak %6ld MB  %s\n", name, rate,
              ok ? "set up" : "refused", wall_s, cpu_seconds() - cpu, usage.ru_maxrss / 1024,
              ok ? (std::to_string(set.directions()) + " directions x " + std::to_string(set.length) + " taps").c_str()
                 : error.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // "all", "installed", or the number of one made-up set: "1" or "2".
  const std::string which = argc > 1 ? argv[1] : "all";
  char tmpl[] = "/tmp/hrtf_setup_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  if (which == "all" || which == "installed") {
    run("installed KEMAR set", "/usr/share/openal/hrtf", 96000);
    run("installed KEMAR set", "/usr/share/openal/hrtf", 22050);
  }
  struct Unusual {
    const char* name;
    int rate, rings, azimuths, length, target;
  } unusual[] = {
      {"64 x 64 directions, 255 taps", 44100, 64, 64, 255, 48000},
      {"128 x 128 directions, 255 taps", 8000, 128, 128, 255, 44100},
  };
  int n = 0;
  for (const Unusual& u : unusual) {
    ++n;
    // `n` counts from 1 so that it matches the argument.
    if (which != "all" && which != std::to_string(n)) continue;
    const std::string folder = dir + "/" + std::to_string(n);
    std::system(("mkdir -p '" + folder + "'").c_str());
    // Each set is alone in its own folder, named with its own rate, and is loaded from that folder
    // at the target rate.
    write_set(folder + "/default-" + std::to_string(u.rate) + ".mhr", u.rate, u.rings, u.azimuths, u.length);
    run(u.name, folder, u.target);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
