// Decoding speed of the audio library's decode channels against the ffmpeg program on
// the same files: a 10-minute 44.1 kHz stereo MP3 and FLAC made here with ffmpeg.
#include "platform/audiolib/bass.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

// Seconds from `t` to now as a double, on the steady clock so that a change of the system time
// cannot skew a measurement.
static double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Times opening and fully decoding `path` through a decode-only float stream; the clock starts
// before the open, so parsing the file counts too. The decoded length goes back through
// `audio_seconds`, and a file that cannot be opened ends the process.
static double decode_seconds(const std::string& path, double& audio_seconds) {
  auto t = Clock::now();
  HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  if (!h) {
    std::fprintf(stderr, "cannot open %s (error %d)\n", path.c_str(), BASS_ErrorGetCode());
    std::exit(1);
  }
  std::vector<float> buf(65536);
  QWORD bytes = 0;
  for (;;) {
    // Each call asks for up to 256 KiB (65,536 floats of 4 bytes); the float flag travels ORed
    // into the length argument.
    DWORD r = BASS_ChannelGetData(h, buf.data(), static_cast<DWORD>(buf.size() * 4) | BASS_DATA_FLOAT);
    // The error value and a zero count both end the loop: there is nothing more to decode.
    if (r == DWORD(-1) || r == 0) break;
    bytes += r;
  }
  // The byte total converted back to seconds gives the audio's length, so for the generated files
  // main's realtime factor is 600 s over the decode time.
  audio_seconds = BASS_ChannelBytes2Seconds(h, bytes);
  BASS_StreamFree(h);
  return seconds_since(t);
}

static double ffmpeg_seconds(const std::string& path) {
  auto t = Clock::now();
  // ffmpeg decodes into its null output, so only decoding and its own start-up are timed; the path
  // is single-quoted for the shell.
  std::string cmd = "ffmpeg -nostdin -v error -i '" + path + "' -f null -";
  if (std::system(cmd.c_str()) != 0) std::exit(1);
  return seconds_since(t);
}

int main(int argc, char** argv) {
  // With no directory argument a fresh temporary one is made here and removed at the end; a given
  // directory is kept.
  std::string dir = argc > 1 ? argv[1] : "";
  if (dir.empty()) {
    char tmpl[] = "/tmp/audiolib_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
  }
  std::string mp3 = dir + "/bench.mp3", flac = dir + "/bench.flac";
  // 600 seconds of 44.1 kHz stereo, a different sine on each channel with noise added, so neither
  // encoder is handed silence.
  std::string gen = "ffmpeg -nostdin -v error -y -f lavfi -i "
                    "'aevalsrc=0.3*sin(2*PI*440*t)+0.1*random(0)|0.3*sin(2*PI*330*t)+0.1*random(1):s=44100:d=600' ";
  if (std::system((gen + "-c:a libmp3lame -b:a 192k '" + mp3 + "'").c_str()) != 0 ||
      std::system((gen + "-c:a flac '" + flac + "'").c_str()) != 0)
    return 1;
  if (!BASS_Init(0, 44100, 0, nullptr, nullptr)) return 1;
  BASS_PluginLoad("bassflac.dll", 0);
  std::printf("%-6s %12s %12s %12s %12s\n", "file", "audio s", "library s", "ffmpeg s", "lib/ffmpeg x");
  for (const std::string& f : {mp3, flac}) {
    double audio = 0;
    double lib = decode_seconds(f, audio);
    double ff = ffmpeg_seconds(f);
    // Each realtime factor is audio length over decode time: 600 s decoded in 2 s prints x300.
    std::printf("%-6s %12.1f %12.3f %12.3f   realtime x%.0f vs x%.0f\n",
                f.substr(f.rfind('.') + 1).c_str(), audio, lib, ff, audio / lib, audio / ff);
  }
  BASS_Free();
  // Only the directory this run made itself is removed.
  if (argc <= 1) std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
