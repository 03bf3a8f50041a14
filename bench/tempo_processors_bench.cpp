// Speed of the Speedy and Signalsmith processors (tempo +25 %, pitch +2) rendering a
// 10-minute stereo file as fast as their stream procedures give it, next to
// soundstretch and rubberband doing the same job on the same file in the same run.
// Usage: tempo_processors_bench [WAV]; without one a 10-minute 44.1 kHz stereo WAV is
// made with ffmpeg in a temporary folder.
#include "audio/signalsmith_processor.h"
#include "audio/speedy_processor.h"
#include "audio/tempo_processor.h"
#include "platform/audiolib/bass.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double cpu_seconds(int who) {
  rusage ru{};
  getrusage(who, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

struct Timing {
  double wall = 0, cpu = 0, out_seconds = 0;
};

bool run_processor(int algorithm, const std::string& file, Timing& t) {
  const double cpu0 = cpu_seconds(RUSAGE_SELF);
  const auto t0 = Clock::now();
  const DWORD source = BASS_StreamCreateFile(FALSE, file.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  if (!source) return false;
  BASS_CHANNELINFO info{};
  BASS_ChannelGetInfo(source, &info);
  std::unique_ptr<TempoProcessor> p(create_tempo_processor(algorithm));
  p->set_tempo(25);
  p->set_pitch(2);
  if (!p->create_stream(source, static_cast<float>(info.freq))) return false;
  STREAMPROC* proc = algorithm == 1 ? speedy_stream_proc : signalsmith_stream_proc;
  const DWORD pulled = BASS_StreamCreate(info.freq, info.chans, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, proc, p.get());
  std::vector<float> buf(8192);
  QWORD bytes = 0;
  for (;;) {
    const DWORD r = BASS_ChannelGetData(pulled, buf.data(), static_cast<DWORD>(buf.size() * 4) | BASS_DATA_FLOAT);
    if (r == 0 || r == DWORD(-1)) break;
    bytes += r;
  }
  t.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  t.cpu = cpu_seconds(RUSAGE_SELF) - cpu0;
  t.out_seconds = static_cast<double>(bytes) / (info.chans * 4.0) / info.freq;
  BASS_StreamFree(pulled);
  p.reset();
  BASS_StreamFree(source);
  return true;
}

bool run_tool(const std::string& command, Timing& t) {
  const double cpu0 = cpu_seconds(RUSAGE_CHILDREN);
  const auto t0 = Clock::now();
  const int rc = std::system(command.c_str());
  t.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  t.cpu = cpu_seconds(RUSAGE_CHILDREN) - cpu0;
  return rc == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file = argc > 1 ? argv[1] : "";
  char pattern[] = "/tmp/tempo_processors_bench_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  if (file.empty()) {
    file = dir + "/ten_minutes.wav";
    const std::string make = "ffmpeg -nostdin -v error -f lavfi -i \"sine=f=220:sample_rate=44100:d=600\" "
                             "-f lavfi -i \"anoisesrc=r=44100:d=600:a=0.05:c=pink\" "
                             "-filter_complex \"[0][1]amix=inputs=2,aformat=channel_layouts=stereo\" "
                             "-c:a pcm_s16le '" + file + "'";
    std::printf("making %s\n", file.c_str());
    if (std::system(make.c_str()) != 0) return 1;
  }
  if (!BASS_Init(0, 44100, 0, nullptr, nullptr)) return 1;

  Timing speedy, signalsmith, soundstretch, rubberband;
  const bool have_speedy = run_processor(1, file, speedy);
  const bool have_signalsmith = run_processor(2, file, signalsmith);
  BASS_Free();
  const std::string out = dir + "/out.wav";
  const bool have_soundstretch =
      run_tool("soundstretch '" + file + "' '" + out + "' -tempo=25 -pitch=2 >/dev/null 2>&1", soundstretch);
  const bool have_rubberband =
      run_tool("rubberband -q -t 0.8 -p 2 '" + file + "' '" + out + "' >/dev/null 2>&1", rubberband);

  const double output_seconds = have_signalsmith ? signalsmith.out_seconds : speedy.out_seconds;
  std::printf("tempo +25 %%, pitch +2 on a %s file (output %.1f s):\n", argc > 1 ? "given" : "10-minute stereo",
              output_seconds);
  auto line = [&](const char* name, bool ok, const Timing& t) {
    if (!ok) {
      std::printf("  %-13s failed\n", name);
      return;
    }
    std::printf("  %-13s %6.2f s wall, %6.2f s CPU; real-time play uses %.3f%% of one core", name, t.wall, t.cpu,
                100.0 * t.cpu / output_seconds);
    if (have_rubberband) std::printf("; %.2fx the time of rubberband", t.wall / rubberband.wall);
    std::printf("\n");
  };
  line("Speedy", have_speedy, speedy);
  line("Signalsmith", have_signalsmith, signalsmith);
  line("soundstretch", have_soundstretch, soundstretch);
  line("rubberband", have_rubberband, rubberband);
  std::printf("  (the two programs also read and write WAV files; the processors decode and discard)\n");
  std::system(("rm -rf '" + dir + "'").c_str());
  return have_speedy && have_signalsmith ? 0 : 1;
}
