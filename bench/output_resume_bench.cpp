// How soon sound comes after a play on a rested output: from BASS_ChannelPlay to the
// first sound the device gives out, with the device paused (a short pause) and given
// back (a long one), and the jump at that first sound (a click shows as a first sample
// far from silence), and on the disk any dropout in the sound just after (the device left
// without sound while the mixer's thread is held up by the reopen). Run it pinned:
// `taskset -c 0,1 build/bench/output_resume_bench [rounds]`.
// On SDL's disk driver by default, the sound read from its file; with `--server`, on the
// sound server SDL finds (PulseAudio, or PipeWire's server for it), the sound read back
// from the default sink's monitor through parec, which adds its own few milliseconds.
#include "platform/audiolib/audiolib_test.h"
#include "platform/audiolib/bass.h"

#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// The first sample louder than silence written since the play: the file is removed
// before it, so that a device opened for the play writes it anew, and a device that
// goes on is read past where it was through `kept`, a second name of its file.
// `at` is where it is: the file it is in and the byte it starts at.
struct Place {
  std::string path;
  long long byte = 0;
};
bool first_in(std::ifstream& in, const std::string& path, float* value, Place* at) {
  float v;
  for (long long byte = in.tellg(); in.read(reinterpret_cast<char*>(&v), sizeof v); byte += sizeof v)
    if (std::fabs(v) > 1e-6f) {
      *value = v;
      *at = {path, byte - byte % static_cast<long long>(2 * sizeof v)};
      return true;
    }
  return false;
}
bool first_on_disk(const std::string& path, const std::string& kept, long long from, float* value, Place* at) {
  std::ifstream fresh(path, std::ios::binary);
  if (fresh) return first_in(fresh, path, value, at);
  std::ifstream old(kept, std::ios::binary);
  old.seekg(from);
  return first_in(old, kept, value, at);
}

// The longest run of silent frames in the `ms` after the first sound, in milliseconds: the
// tone never rests, so a run is the device left without sound (a dropout).
double longest_gap(const Place& at, int ms) {
  std::ifstream in(at.path, std::ios::binary);
  in.seekg(at.byte);
  float frame[2];
  int run = 0, longest = 0;
  for (int i = 0; i < 44100 * ms / 1000 && in.read(reinterpret_cast<char*>(frame), sizeof frame); ++i) {
    run = frame[0] == 0 && frame[1] == 0 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest >= 8 ? longest * 1000.0 / 44100 : 0;
}

// The server's monitor, read on a thread of its own: the time of the first loud block
// after each arming.
struct Monitor {
  FILE* pipe = nullptr;
  std::thread reader;
  std::atomic<bool> armed{false}, done{false};
  std::atomic<float> value{0};
  std::atomic<int64_t> heard_ns{0};
  bool start() {
    pipe = popen("exec parec --raw --format=float32le --rate=44100 --channels=2 --latency-msec=2 "
                 "--device=@DEFAULT_MONITOR@ 2>/dev/null",
                 "r");
    if (!pipe) return false;
    reader = std::thread([this] {
      float block[2 * 64];
      size_t got;
      while (!done && (got = std::fread(block, sizeof(float), 2 * 64, pipe)) > 0) {
        if (!armed) continue;
        for (size_t i = 0; i < got; ++i)
          if (std::fabs(block[i]) > 1e-4f) {
            value = block[i];
            heard_ns = Clock::now().time_since_epoch().count();
            armed = false;
            break;
          }
      }
    });
    return true;
  }
  void stop() {
    done = true;
    if (pipe) pclose(pipe);  // ends parec; the reader sees the end of its input
    if (reader.joinable()) reader.join();
  }
};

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

std::string spread(std::vector<double> v) {
  if (v.empty()) return "(none)";
  std::sort(v.begin(), v.end());
  if (std::getenv("OUTPUT_RESUME_BENCH_ALL")) {
    for (double x : v) std::printf(" %.1f", x);
    std::printf("\n");
  }
  char text[128];
  std::snprintf(text, sizeof text, "median %.1f ms, 90%% %.1f, [%.1f..%.1f]", v[v.size() / 2], v[v.size() * 9 / 10],
                v.front(), v.back());
  return text;
}

// What opening a device costs on this driver, as the mixer's thread pays it when a
// play comes to a given-back output.
std::vector<double> open_costs(int rounds) {
  std::vector<double> ms;
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!dev) break;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    SDL_CloseAudioDevice(dev);
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 40;
  bool server = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--server") == 0)
      server = true;
    else
      rounds = std::max(1, std::atoi(argv[i]));
  }
  char pattern[] = "/tmp/output_resume_bench_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string disk = std::string(pattern) + "/disk.raw";
  Monitor monitor;
  if (server) {
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    if (!monitor.start()) return 1;
  } else {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
  }
  if (!BASS_Init(-1, 44100, 0, nullptr, nullptr) || BASS_GetDevice() != 1) {
    std::fprintf(stderr, "no %s device\n", server ? "server" : "disk");
    return 1;
  }
  std::printf("%s, %d rounds each\n", server ? "sound server through SDL's pulseaudio driver, read back by parec"
                                             : "SDL's disk driver",
              rounds);
  const struct {
    const char* name;
    int rest;     // the state the output is left to reach before the play
    int wait_ms;  // and how long it rests there, as a listener's pause
  } cases[] = {{"short pause", 1, 300}, {"rest", 2, 0}};
  for (const auto& c : cases) {
    std::vector<double> ms;
    float worst_jump = 0;
    int missed = 0, gaps = 0;
    double worst_gap = 0;
    for (int r = 0; r < rounds; ++r) {
      long long frame = 0;
      const HSTREAM s = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, tone, &frame);
      while (audiolib_output_state() != c.rest) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(c.wait_ms));
      // The device's file stays readable under a second name, across rounds when the
      // same device goes on writing it.
      const std::string kept = disk + ".kept";
      long long from = 0;
      if (!server) {
        struct stat st {};
        if (stat(disk.c_str(), &st) == 0) {
          std::remove(kept.c_str());
          if (link(disk.c_str(), kept.c_str()) != 0) return 1;
          std::remove(disk.c_str());
        }
        if (stat(kept.c_str(), &st) == 0) from = st.st_size;
      }
      monitor.armed = server;
      const auto start = Clock::now();
      BASS_ChannelPlay(s, FALSE);
      float value = 0;
      bool heard = false;
      Place where;
      while (!heard && Clock::now() - start < std::chrono::seconds(2)) {
        std::this_thread::sleep_for(std::chrono::microseconds(250));
        heard = server ? !monitor.armed : first_on_disk(disk, kept, from, &value, &where);
      }
      if (heard) {
        const auto at = server ? Clock::time_point(Clock::duration(monitor.heard_ns.load())) : Clock::now();
        if (server) value = monitor.value;
        ms.push_back(std::chrono::duration<double, std::milli>(at - start).count());
        worst_jump = std::max(worst_jump, std::fabs(value));
      } else {
        ++missed;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (heard && !server) {
        const double gap = longest_gap(where, 250);
        gaps += gap > 0;
        worst_gap = std::max(worst_gap, gap);
      }
      BASS_ChannelStop(s);
      BASS_StreamFree(s);
    }
    std::printf("%-12s first sound %s; largest first sample %.4f%s\n", c.name, spread(ms).c_str(), worst_jump,
                missed ? (", " + std::to_string(missed) + " rounds never heard").c_str() : "");
    if (!server)
      std::printf("%-12s dropouts in the first 250 ms of sound: %d rounds, longest %.1f ms\n", "", gaps, worst_gap);
    std::fflush(stdout);
  }
  BASS_Free();
  std::printf("device open on this driver (the mixer thread's cost at a play after a rest): %s\n",
              spread(open_costs(std::min(rounds, 20))).c_str());
  if (server) monitor.stop();
  std::remove(disk.c_str());
  std::remove((disk + ".kept").c_str());
  std::remove(pattern);
  return 0;
}
