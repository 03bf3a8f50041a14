// Cost of the center cancel, convolution reverb and 3D stages on the played stream:
// a 10-minute stereo file decoded through the effects chain as fast as it goes, first
// with no stage, then each stage alone, then all three (binaural, then 5.1), with the
// CPU time given as the share of one core that real-time playback takes.
// Usage: spectral_spatial_bench [FILE [IR]]; without FILE a 10-minute 44.1 kHz stereo
// FLAC is made with ffmpeg, without IR a 2-second stereo response of decaying noise.
#include "audio/convolution_reverb.h"
#include "audio/effect_params.h"
#include "audio/effects_chain.h"
#include "audio/spatial_audio.h"
#include "core/player_state.h"
#include "platform/audiolib/bass.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Sums user and system CPU time of the whole process, so work done on any of its threads counts;
// the two microsecond fields are added before scaling to seconds.
double cpu_seconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Writes a stereo 32-bit float WAV of Gaussian noise (sigma 0.3) fading as exp(-3t). With 44100
// and 2.0 it makes 88200 frames, and the envelope is exp(-6), about 0.0025, at the end.
void write_response(const std::string& path, int rate, double seconds) {
  const int frames = static_cast<int>(rate * seconds);
  std::vector<float> samples(static_cast<size_t>(frames) * 2);
  std::mt19937 random(1);
  std::normal_distribution<float> noise(0.0f, 0.3f);
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < 2; ++c) samples[2 * f + c] = noise(random) * std::exp(-3.0f * f / rate);
  std::ofstream out(path, std::ios::binary);
  // These helpers write values in host byte order, which gives the little-endian layout WAV uses
  // only on a little-endian host.
  const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 4);
  out.write("RIFF", 4);
  // The RIFF size counts everything after this field: 4 bytes for "WAVE", 24 for the fmt chunk, 8
  // for the data header (36), plus the samples.
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  // Format tag 3 is IEEE float, followed by the channel count of 2.
  u16(3);
  u16(2);
  u32(static_cast<uint32_t>(rate));
  // Byte rate is rate × 2 channels × 4 bytes, so 352800 at 44.1 kHz; block align is 8.
  u32(static_cast<uint32_t>(rate * 8));
  u16(8);
  u16(32);
  out.write("data", 4);
  u32(bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

// One benchmark row: which effect groups are on, and the value given to PARAM_SPATIAL_MODE (0 for
// the binaural rows, 1 for the 5.1 rows).
struct Run {
  const char* name;
  bool center, convolution, spatial;
  int mode;
};

// Decodes the whole file through the chain; the share of one core real-time playback takes.
bool measure(const std::string& file, const Run& run) {
  // Every group is cleared first so that nothing left on by the previous run is measured.
  for (bool& on : g_effect_group_enabled) on = false;
  g_effect_group_enabled[GROUP_CENTER_CANCEL] = run.center;
  g_effect_group_enabled[GROUP_CONVOLUTION] = run.convolution;
  g_effect_group_enabled[GROUP_SPATIAL] = run.spatial;
  set_effect_param(PARAM_SPATIAL_MODE, static_cast<float>(run.mode));
  const double cpu0 = cpu_seconds();
  const auto wall0 = std::chrono::steady_clock::now();
  // A decode-only float stream plays nothing; data is pulled through the chain as fast as
  // BASS_ChannelGetData can deliver it.
  const HSTREAM stream = BASS_StreamCreateFile(FALSE, file.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  if (!stream) {
    std::fprintf(stderr, "cannot open %s (error %d)\n", file.c_str(), BASS_ErrorGetCode());
    return false;
  }
  // The stream sits in g_output_stream only between apply_effects and remove_all_effects.
  g_output_stream = stream;
  apply_effects();
  // The 3D stage's start is judged by its handle after apply_effects; a missing handle ends the
  // run as a failure.
  if (run.spatial && !g_effect_handles.spatial_handle) {
    std::fprintf(stderr, "3D audio did not start: %ls\n", SpatialAudio::instance()->error_text());
    return false;
  }
  std::vector<float> buffer(2 * 4096);
  uint64_t bytes = 0;
  for (;;) {
    // Each call asks for 32768 bytes (8192 floats). DWORD(-1) is an error and 0 is the end; both
    // stop the loop.
    const DWORD got = BASS_ChannelGetData(stream, buffer.data(), static_cast<DWORD>(buffer.size() * 4));
    if (got == DWORD(-1) || got == 0) break;
    bytes += got;
  }
  remove_all_effects();
  g_output_stream = 0;
  BASS_StreamFree(stream);
  const double cpu = cpu_seconds() - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  // Stereo float at 44100 Hz is 8 bytes per frame, so 600 s is 211,680,000 bytes. Then 3 s of CPU
  // for 600 s of sound prints 0.5 %.
  const double seconds = bytes / 8.0 / 44100.0;
  std::printf("  %-40s %6.1f s of sound in %5.2f s CPU (%5.2f s wall): %5.2f %% of one core\n", run.name, seconds, cpu,
              wall, 100.0 * cpu / seconds);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file = argc > 1 ? argv[1] : "";
  std::string ir = argc > 2 ? argv[2] : "";
  std::string dir;
  // A temporary folder is made only when the sound file or the response has to be generated.
  if (file.empty() || ir.empty()) {
    char pattern[] = "/tmp/spectral_spatial_bench_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    dir = pattern;
  }
  if (file.empty()) {
    file = dir + "/ten_minutes.flac";
    // Mixes a 220 Hz sine with quiet pink noise for 600 s into a stereo FLAC.
    const std::string make = "ffmpeg -nostdin -v error -f lavfi -i \"sine=f=220:sample_rate=44100:d=600\" "
                             "-f lavfi -i \"anoisesrc=r=44100:d=600:a=0.05:c=pink\" "
                             "-filter_complex \"[0][1]amix=inputs=2,aformat=channel_layouts=stereo\" "
                             "-c:a flac '" + file + "'";
    std::printf("making %s\n", file.c_str());
    if (std::system(make.c_str()) != 0) return 1;
  }
  if (ir.empty()) {
    ir = dir + "/response.wav";
    write_response(ir, 44100, 2.0);
  }
  // Device 0 is BASS's no-sound device, so nothing reaches a speaker.
  if (!BASS_Init(0, 44100, 0, nullptr, nullptr)) return 1;
  BASS_PluginLoad("bassflac.dll", 0);
  // These parameters hold for every run; only the groups and the spatial mode change per row.
  reset_effect_params();
  set_effect_param(PARAM_CENTER_CANCEL, 60.0f);
  set_effect_param(PARAM_CONV_MIX, 30.0f);
  // Each byte is widened on its own, so only ASCII paths come through unchanged.
  const std::wstring wide_ir(ir.begin(), ir.end());
  if (!ConvolutionReverb::instance()->load_ir(wide_ir.c_str())) {
    std::fprintf(stderr, "cannot load the response %s\n", ir.c_str());
    return 1;
  }
  std::printf("response: %d frames in %d partitions\n", ConvolutionReverb::instance()->ir_frames(),
              ConvolutionReverb::instance()->partition_count());
  const Run runs[] = {{"decoding and the volume stage only", false, false, false, 0},
                      {"center cancel +60 %", true, false, false, 0},
                      {"convolution reverb (2 s response)", false, true, false, 0},
                      {"3D audio, binaural", false, false, true, 0},
                      {"3D audio, 5.1 with the rear speaker", false, false, true, 1},
                      {"all three, binaural", true, true, true, 0},
                      {"all three, 5.1", true, true, true, 1}};
  bool ok = true;
  // ok is placed after the call so that every run executes even after one fails.
  for (const Run& run : runs) ok = measure(file, run) && ok;
  BASS_Free();
  // The folder is removed only if this run created it.
  if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  return ok ? 0 : 1;
}
