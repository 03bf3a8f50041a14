// Speed of a tempo stream (+25 %, pitch +2) with the full effect chain (reverb,
// echo, three EQ bands, compressor) rendered as fast as possible from a 10-minute
// stereo file, next to ffmpeg's atempo filter on the same file in the same run.
// Usage: tempo_fx_bench [FILE] [freeverb|dx8|i3dl2]; without FILE a 10-minute
// 44.1 kHz stereo FLAC is made with ffmpeg in a temporary folder.
#include "platform/audiolib/bass_fx.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

static double cpu_seconds(int who) {
  rusage ru{};
  getrusage(who, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

template <class T>
static void set_fx(HSTREAM h, DWORD type, const T& params) {
  HFX fx = BASS_ChannelSetFX(h, type, 0);
  if (!fx || !BASS_FXSetParameters(fx, &params)) {
    std::fprintf(stderr, "effect 0x%x failed (error %d)\n", type, BASS_ErrorGetCode());
    std::exit(1);
  }
}

int main(int argc, char** argv) {
  std::string file = argc > 1 ? argv[1] : "";
  std::string reverb = argc > 2 ? argv[2] : "freeverb";
  std::string dir;
  if (file.empty()) {
    char pattern[] = "/tmp/tempo_fx_bench_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    dir = pattern;
    file = dir + "/ten_minutes.flac";
    std::string make = "ffmpeg -nostdin -v error -f lavfi -i \"sine=f=220:sample_rate=44100:d=600\" "
                       "-f lavfi -i \"anoisesrc=r=44100:d=600:a=0.05:c=pink\" "
                       "-filter_complex \"[0][1]amix=inputs=2,aformat=channel_layouts=stereo\" "
                       "-c:a flac '" + file + "'";
    std::printf("making %s\n", file.c_str());
    if (std::system(make.c_str()) != 0) return 1;
  }

  if (!BASS_Init(0, 44100, 0, nullptr, nullptr)) return 1;
  BASS_PluginLoad("bassflac.dll", 0);
  double cpu0 = cpu_seconds(RUSAGE_SELF);
  auto t0 = Clock::now();
  HSTREAM src = BASS_StreamCreateFile(FALSE, file.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  if (!src) {
    std::fprintf(stderr, "cannot open %s (error %d)\n", file.c_str(), BASS_ErrorGetCode());
    return 1;
  }
  HSTREAM h = BASS_FX_TempoCreate(src, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_FX_FREESOURCE);
  BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO, 25);
  BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO_PITCH, 2);
  double source_seconds = BASS_ChannelBytes2Seconds(h, BASS_ChannelGetLength(h, BASS_POS_BYTE));

  if (reverb == "dx8")
    set_fx(h, BASS_FX_DX8_REVERB, BASS_DX8_REVERB{0, -10, 1000, 0.5f});
  else if (reverb == "i3dl2")
    set_fx(h, BASS_FX_DX8_I3DL2REVERB,
           BASS_DX8_I3DL2REVERB{-1000, 0, 0, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100, 100, 5000});
  else
    set_fx(h, BASS_FX_BFX_FREEVERB, BASS_BFX_FREEVERB{0.7f, 0.9f, 0.5f, 0.5f, 1.0f, 0, -1});
  set_fx(h, BASS_FX_BFX_ECHO4, BASS_BFX_ECHO4{0.7f, 0.3f, 0.4f, 0.3f, TRUE, -1});
  for (float centre : {50.0f, 1000.0f, 12000.0f})
    set_fx(h, BASS_FX_BFX_PEAKEQ, BASS_BFX_PEAKEQ{0, 2.5f, 0, centre, 3, -1});
  set_fx(h, BASS_FX_BFX_COMPRESSOR2, BASS_BFX_COMPRESSOR2{0, -20, 4, 20, 200, -1});

  std::vector<float> buf(8192);
  QWORD bytes = 0;
  for (;;) {
    DWORD r = BASS_ChannelGetData(h, buf.data(), static_cast<DWORD>(buf.size() * 4) | BASS_DATA_FLOAT);
    if (r == DWORD(-1) || r == 0) break;
    bytes += r;
  }
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  double cpu = cpu_seconds(RUSAGE_SELF) - cpu0;
  BASS_CHANNELINFO info{};
  BASS_ChannelGetInfo(h, &info);
  double out_seconds = static_cast<double>(bytes) / (info.chans * 4.0) / info.freq;
  BASS_StreamFree(h);
  BASS_Free();

  std::printf("audio library, tempo +25%% pitch +2, %s + echo + 3 EQ bands + compressor:\n", reverb.c_str());
  std::printf("  source %.1f s -> output %.1f s in %.2f s wall, %.2f s CPU\n", source_seconds, out_seconds,
              wall, cpu);
  std::printf("  real-time factor %.1fx (output seconds per wall second); real-time playback uses %.2f%% of one core\n",
              out_seconds / wall, 100.0 * cpu / out_seconds);

  double child0 = cpu_seconds(RUSAGE_CHILDREN);
  auto t1 = Clock::now();
  std::string cmd = "ffmpeg -nostdin -v error -i '" + file + "' -af atempo=1.25 -f null -";
  int rc = std::system(cmd.c_str());
  double fwall = std::chrono::duration<double>(Clock::now() - t1).count();
  double fcpu = cpu_seconds(RUSAGE_CHILDREN) - child0;
  if (rc == 0) {
    std::printf("ffmpeg -af atempo=1.25 (decode + tempo only):\n");
    std::printf("  %.2f s wall, %.2f s CPU; real-time factor %.1fx; real-time playback uses %.2f%% of one core\n",
                fwall, fcpu, out_seconds / fwall, 100.0 * fcpu / out_seconds);
  } else {
    std::printf("ffmpeg failed (%d)\n", rc);
  }
  if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
