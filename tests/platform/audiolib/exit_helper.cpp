// A second process for the exit and signal tests: starts the engine, plays a file
// through a tempo stream with a stage and a recording (and, when given, a URL), then
// leaves the way its first argument says. Prints nothing unless something is wrong.
//
//   exit_helper main|thread|return|stage WAV RECORDING [URL]
//   exit_helper stuck_exit|stuck_free WAV RECORDING
//   exit_helper signals
// The stuck modes play on the system's default SDL device (the test makes it one whose
// thread never comes back) and exit, or free the engine, print how long that took and
// return.
// A WAV that does not exist is written first (a tone of ten seconds).
#include "platform/audiolib/bass.h"
#include "platform/audiolib/bass_fx.h"
#include "platform/audiolib/bassenc.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::atomic<int> g_stage_calls{0};
std::atomic<bool> g_exit_in_stage{false};

void CALLBACK count_stage(HDSP, DWORD, void* buffer, DWORD length, void*) {
  if (++g_stage_calls > 20 && g_exit_in_stage) std::exit(0);  // on the mixer thread
}

void CALLBACK on_end(HSYNC, DWORD, DWORD, void*) {}

bool default_disposition(int sig) {
  struct sigaction now {};
  return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_DFL && !(now.sa_flags & SA_SIGINFO);
}

// 16-bit stereo at 44100 Hz.
bool write_tone(const char* path) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const uint32_t frames = 441000, data = frames * 4;
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc((v >> (8 * i)) & 0xFF, f);
  };
  std::fwrite("RIFF", 1, 4, f);
  put(36 + data, 4);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put(16, 4), put(1, 2), put(2, 2), put(44100, 4), put(44100 * 4, 4), put(4, 2), put(16, 2);
  std::fwrite("data", 1, 4, f);
  put(data, 4);
  for (uint32_t i = 0; i < frames; ++i) {
    auto v = static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.0628)));
    put(v, 2), put(v, 2);
  }
  return std::fclose(f) == 0;
}

int fail(const char* what) {
  std::fprintf(stderr, "%s (error %d)\n", what, BASS_ErrorGetCode());
  return 2;
}

// The engine on an SDL device: the signals keep their dispositions, and the process
// waits to be ended by one.
int wait_for_signal() {
  if (!default_disposition(SIGTERM) || !default_disposition(SIGINT)) return fail("not default before");
  if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) return fail("init");
  if (!default_disposition(SIGTERM) || !default_disposition(SIGINT)) return fail("handler installed");
  std::printf("ready %u\n", BASS_GetDevice());
  std::fflush(stdout);
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "signals") == 0) return wait_for_signal();
  if (argc < 4) return fail("usage");
  const std::string mode = argv[1];
  if (std::FILE* f = std::fopen(argv[2], "rb")) std::fclose(f);
  else if (!write_tone(argv[2])) return fail("tone");
  const bool on_device = mode == "stuck_exit" || mode == "stuck_free";
  if (!BASS_Init(on_device ? -1 : 0, 44100, 0, nullptr, nullptr)) return fail("init");
  BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, 5);
  HSTREAM source = BASS_StreamCreateFile(FALSE, argv[2], 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  if (!source) return fail("file");
  HSTREAM out = BASS_FX_TempoCreate(source, BASS_FX_FREESOURCE);
  if (!out) return fail("tempo");
  BASS_ChannelSetSync(out, BASS_SYNC_END, 0, on_end, nullptr);
  BASS_ChannelSetDSP(out, count_stage, nullptr, 0);
  if (!BASS_Encode_StartPCMFile(out, 0, argv[3])) return fail("recording");
  if (!BASS_ChannelPlay(out, FALSE)) return fail("play");
  if (argc >= 5) {
    HSTREAM url = BASS_StreamCreateURL(argv[4], 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, nullptr, nullptr);
    if (!url) return fail("url");
    HSTREAM played = BASS_FX_TempoCreate(url, BASS_FX_FREESOURCE);
    if (!played || !BASS_ChannelPlay(played, FALSE)) return fail("url play");
  }
  g_exit_in_stage = mode == "stage";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // A device that never takes more than its first period lets the mixer run a block or two.
  while (g_stage_calls < (on_device ? 1 : 10)) {
    if (std::chrono::steady_clock::now() > deadline) return fail("the mixer never ran");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (mode == "main" || mode == "stuck_exit") std::exit(0);
  if (mode == "stuck_free") {
    const auto start = std::chrono::steady_clock::now();
    BASS_Free();
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("freed in %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    return 0;
  }
  if (mode == "return") return 0;
  if (mode == "thread") {
    // This thread goes on using the library while the other one exits.
    std::thread([] { std::exit(0); }).detach();
    for (float v = 0;; v = v > 1 ? 0 : v + 0.01f) {
      BASS_ChannelSetAttribute(out, BASS_ATTRIB_VOL, v);
      BASS_ChannelGetPosition(out, BASS_POS_BYTE);
      BASS_ChannelIsActive(out);
    }
  }
  if (mode == "stage") {
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return fail("unknown mode");
}
