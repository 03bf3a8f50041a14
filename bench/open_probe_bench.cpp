// Opening files that are not what their names say: a 2 GiB sparse "song.mp3" (all
// zeros) and a real 10-second MP3 for comparison, each opened as a decoding stream.
#include "platform/audiolib/bass.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// User plus system CPU time this process has used so far, in seconds; the two microsecond parts
// are added before the division, so their sum may pass a whole second without harm.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void time_open(const std::string& path) {
  const auto wall = std::chrono::steady_clock::now();
  const double cpu = cpu_seconds();
  // A decoding stream has no output, and offset 0 with length 0 takes the whole file, so only the
  // opening and probing of the file's content is timed.
  const HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  // The error code is read only when the open failed; an opened stream prints error 0.
  const int error = h ? 0 : BASS_ErrorGetCode();
  const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  std::printf("%-40s %-8s error %-3d wall %8.3f s  cpu %8.3f s\n", path.c_str(), h ? "opened" : "refused", error,
              wall_s, cpu_seconds() - cpu);
  if (h) BASS_StreamFree(h);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "";
  if (dir.empty()) {
    char tmpl[] = "/tmp/open_probe_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
  }
  const std::string sparse = dir + "/song.mp3", real = dir + "/real.mp3";
  // truncate gives the file a 2 GiB size without writing its zeros, so it is made at once but
  // reads as 2 GiB of zero bytes.
  if (std::system(("truncate -s 2G '" + sparse + "'").c_str()) != 0) return 1;
  // Ten seconds of a 440 Hz sine encoded with libmp3lame: the file that really is an MP3, opened
  // first as the baseline.
  if (std::system(("ffmpeg -nostdin -v error -y -f lavfi -i 'sine=f=440:d=10' -c:a libmp3lame '" + real + "'").c_str()) != 0)
    return 1;
  // BASS is set up on device 0, which is enough here because both opens make decoding streams with
  // no output.
  if (!BASS_Init(0, 44100, 0, nullptr, nullptr)) return 1;
  time_open(real);
  time_open(sparse);
  BASS_Free();
  std::remove(sparse.c_str());
  std::remove(real.c_str());
  return 0;
}
