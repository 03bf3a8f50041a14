// CPU of the three tempo processors (tempo +25 %, pitch +2) rendering a 10-minute
// stereo file to memory as fast as their streams give it, next to soundstretch (which
// uses the same libsoundtouch) and rubberband doing the same job on the same file in
// the same run. libsoundtouch is also run alone on the file decoded beforehand, once
// with soundstretch's tuning and once with ours, to tell the library's own share from
// the stream's.
// Usage: tempo_processors_bench [WAV] [ROUNDS] [RUBBERBAND_ROUNDS]; without a WAV a
// 10-minute 44.1 kHz stereo 16-bit WAV is made with ffmpeg in a temporary folder. Each
// round runs every job once (5 rounds by default; rubberband, at some 40 s a run, in
// the first only unless asked); a figure is the median over the rounds with the least
// and most beside it, and a ratio the median of each round's own ratio. Run it pinned
// (taskset -c 0,1) so that the peers and ours share the same cores.
#include "audio/signalsmith_processor.h"
#include "audio/speedy_processor.h"
#include "audio/tempo_processor.h"
#include "core/settings.h"
#include "platform/audiolib/bass.h"
#include "platform/audiolib/bass_fx.h"

#include <soundtouch/SoundTouch.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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
  bool ok = false;
  double wall = 1e30, cpu = 1e30, out_seconds = 0;
};

// Pulls a decoding stream dry in the blocks a player's mixer asks for.
QWORD drain(DWORD stream) {
  std::vector<float> buf(8192);
  QWORD bytes = 0;
  for (;;) {
    const DWORD r = BASS_ChannelGetData(stream, buf.data(), static_cast<DWORD>(buf.size() * 4) | BASS_DATA_FLOAT);
    if (r == 0 || r == DWORD(-1)) break;
    bytes += r;
  }
  return bytes;
}

// The SoundTouch processor's tempo stream, made as the processor makes it but as a
// decoding stream, so that it can be pulled without a device.
bool run_soundtouch_stream(const std::string& file, Timing& t) {
  const DWORD source = BASS_StreamCreateFile(FALSE, file.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  if (!source) return false;
  BASS_CHANNELINFO info{};
  BASS_ChannelGetInfo(source, &info);
  const DWORD h = BASS_FX_TempoCreate(source, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_FX_FREESOURCE);
  if (!h) return false;
  BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO_OPTION_USE_AA_FILTER, g_soundtouch_anti_alias_filter);
  BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO_OPTION_AA_FILTER_LENGTH, g_soundtouch_aa_filter_length);
  BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO_OPTION_USE_QUICKALGO, g_soundtouch_quick_algorithm);
  BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO_OPTION_SEQUENCE_MS, g_soundtouch_sequence_ms);
  BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO_OPTION_SEEKWINDOW_MS, g_soundtouch_seek_window_ms);
  BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO_OPTION_OVERLAP_MS, g_soundtouch_overlap_ms);
  BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO_OPTION_PREVENT_CLICK, g_soundtouch_prevent_click);
  BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO, 25);
  BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO_PITCH, 2);
  BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO_FREQ, static_cast<float>(info.freq));
  t.out_seconds = static_cast<double>(drain(h)) / (info.chans * 4.0) / info.freq;
  BASS_StreamFree(h);
  return true;
}

// Speedy or Signalsmith through its own stream procedure.
bool run_processor(int algorithm, const std::string& file, Timing& t) {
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
  t.out_seconds = static_cast<double>(drain(pulled)) / (info.chans * 4.0) / info.freq;
  BASS_StreamFree(pulled);
  p.reset();
  BASS_StreamFree(source);
  return true;
}

struct Pcm {
  std::vector<float> samples;
  DWORD freq = 44100, chans = 2;
};

bool decode_all(const std::string& file, Pcm& pcm) {
  const DWORD source = BASS_StreamCreateFile(FALSE, file.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  if (!source) return false;
  BASS_CHANNELINFO info{};
  BASS_ChannelGetInfo(source, &info);
  pcm.freq = info.freq;
  pcm.chans = info.chans;
  std::vector<float> buf(8192);
  for (;;) {
    const DWORD r = BASS_ChannelGetData(source, buf.data(), static_cast<DWORD>(buf.size() * 4) | BASS_DATA_FLOAT);
    if (r == 0 || r == DWORD(-1)) break;
    pcm.samples.insert(pcm.samples.end(), buf.begin(), buf.begin() + r / 4);
  }
  BASS_StreamFree(source);
  return true;
}

// libsoundtouch alone, driven as soundstretch drives it (6720 samples a call in and
// out). Sequence and seek window 0 are its automatic values; an AA length of 0 keeps
// the library's own.
struct Tuning {
  int sequence_ms, seek_window_ms, overlap_ms, aa_length;
};

bool run_library(const Pcm& pcm, const Tuning& tuning, Timing& t) {
  soundtouch::SoundTouch st;
  st.setSampleRate(pcm.freq);
  st.setChannels(pcm.chans);
  st.setTempoChange(25);
  st.setPitchSemiTones(2);
  st.setSetting(SETTING_USE_QUICKSEEK, 0);
  st.setSetting(SETTING_USE_AA_FILTER, 1);
  if (tuning.aa_length) st.setSetting(SETTING_AA_FILTER_LENGTH, tuning.aa_length);
  st.setSetting(SETTING_SEQUENCE_MS, tuning.sequence_ms);
  st.setSetting(SETTING_SEEKWINDOW_MS, tuning.seek_window_ms);
  st.setSetting(SETTING_OVERLAP_MS, tuning.overlap_ms);
  const int block = 6720 / static_cast<int>(pcm.chans);
  std::vector<float> out(static_cast<size_t>(block) * pcm.chans);
  const size_t frames = pcm.samples.size() / pcm.chans;
  size_t made = 0;
  auto take = [&] {
    for (;;) {
      const unsigned n = st.receiveSamples(out.data(), block);
      made += n;
      if (n == 0) break;
    }
  };
  for (size_t at = 0; at < frames; at += block) {
    st.putSamples(pcm.samples.data() + at * pcm.chans, static_cast<unsigned>(std::min<size_t>(block, frames - at)));
    take();
  }
  st.flush();
  take();
  t.out_seconds = static_cast<double>(made) / pcm.freq;
  return true;
}

// One run of `job`, timed.
Timing measure(const std::function<bool(Timing&)>& job) {
  Timing t;
  const double cpu0 = cpu_seconds(RUSAGE_SELF);
  const auto t0 = Clock::now();
  if (!job(t)) return Timing{};
  t.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  t.cpu = cpu_seconds(RUSAGE_SELF) - cpu0;
  t.ok = true;
  return t;
}

Timing measure_tool(const std::string& command) {
  Timing t;
  const double cpu0 = cpu_seconds(RUSAGE_CHILDREN);
  const auto t0 = Clock::now();
  if (std::system(command.c_str()) != 0) return Timing{};
  t.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  t.cpu = cpu_seconds(RUSAGE_CHILDREN) - cpu0;
  t.ok = true;
  return t;
}

// A figure over the rounds: its median and the least and most of it.
struct Spread {
  bool ok = false;
  double median = 0, low = 0, high = 0;
};

Spread spread_of(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  s.ok = true;
  s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  s.low = v.front();
  s.high = v.back();
  return s;
}

// The runs of one job over the rounds; empty when one of them failed.
struct Series {
  std::vector<Timing> runs;
  bool failed = false;
  void add(const Timing& t) {
    if (!t.ok) failed = true;
    runs.push_back(t);
  }
  bool ok() const { return !failed && !runs.empty(); }
  Spread cpu() const {
    std::vector<double> v;
    if (ok())
      for (const Timing& t : runs) v.push_back(t.cpu);
    return spread_of(v);
  }
  Spread wall() const {
    std::vector<double> v;
    if (ok())
      for (const Timing& t : runs) v.push_back(t.wall);
    return spread_of(v);
  }
  // Each round's CPU against the peer's in the same round (the peer's median when it
  // ran in fewer rounds), so that a machine slower in one round counts in both.
  Spread ratio_to(const Series& peer) const {
    std::vector<double> v;
    if (ok() && peer.ok()) {
      const double peer_median = peer.cpu().median;
      for (size_t i = 0; i < runs.size(); ++i)
        v.push_back(runs[i].cpu / (i < peer.runs.size() && peer.runs.size() == runs.size() ? peer.runs[i].cpu
                                                                                            : peer_median));
    }
    return spread_of(v);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string file = argc > 1 ? argv[1] : "";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int rubberband_rounds = argc > 3 ? std::clamp(std::atoi(argv[3]), 0, rounds) : 1;
  // A fourth argument runs only the jobs whose names hold it, soundstretch always (for profiling).
  const std::string only = argc > 4 ? argv[4] : "";
  auto chosen = [&](const char* name) { return only.empty() || std::string(name).find(only) != std::string::npos; };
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
  Pcm pcm;
  const bool decoded = chosen("library") && decode_all(file, pcm);
  const Tuning theirs{0, 0, 8, 0};
  const Tuning ours{g_soundtouch_sequence_ms, g_soundtouch_seek_window_ms, g_soundtouch_overlap_ms,
                    g_soundtouch_aa_filter_length};
  const std::string out = dir + "/out.wav";

  // Every job once a round, peers among them, so that each round's ratios compare
  // runs made under the same load.
  Series soundtouch, speedy, signalsmith, lib_theirs, lib_ours, soundstretch, rubberband;
  for (int round = 0; round < rounds; ++round) {
    std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
    soundstretch.add(measure_tool("soundstretch '" + file + "' '" + out + "' -tempo=25 -pitch=2 >/dev/null 2>&1"));
    if (chosen("soundtouch")) soundtouch.add(measure([&](Timing& t) { return run_soundtouch_stream(file, t); }));
    if (chosen("speedy")) speedy.add(measure([&](Timing& t) { return run_processor(1, file, t); }));
    if (chosen("signalsmith")) signalsmith.add(measure([&](Timing& t) { return run_processor(2, file, t); }));
    if (chosen("library")) lib_theirs.add(measure([&](Timing& t) { return decoded && run_library(pcm, theirs, t); }));
    if (chosen("library")) lib_ours.add(measure([&](Timing& t) { return decoded && run_library(pcm, ours, t); }));
    if (round < rubberband_rounds && chosen("rubberband"))
      rubberband.add(measure_tool("rubberband -q -t 0.8 -p 2 '" + file + "' '" + out + "' >/dev/null 2>&1"));
  }
  pcm.samples = {};
  BASS_Free();

  const double output_seconds = soundtouch.ok()    ? soundtouch.runs[0].out_seconds
                                : signalsmith.ok() ? signalsmith.runs[0].out_seconds
                                : speedy.ok()      ? speedy.runs[0].out_seconds
                                                   : 480.0;
  std::printf("tempo +25 %%, pitch +2 on a %s file (output %.1f s), %d rounds (rubberband in %d);\n"
              "medians with the least and most over the rounds in brackets; ratios are each round's own:\n",
              argc > 1 ? "given" : "10-minute stereo", output_seconds, rounds, static_cast<int>(rubberband.runs.size()));
  auto line = [&](const char* name, const Series& s) {
    if (!s.ok()) {
      std::printf("  %-38s %s\n", name, s.runs.empty() ? "not run" : "failed");
      return;
    }
    const Spread cpu = s.cpu(), wall = s.wall();
    std::printf("  %-38s %6.2f s CPU [%.2f-%.2f], %6.2f s wall, %.3f%% of one core in real time\n", name, cpu.median,
                cpu.low, cpu.high, wall.median, 100.0 * cpu.median / output_seconds);
    auto ratio = [&](const char* peer_name, const Series& peer) {
      if (&peer == &s || !peer.ok()) return;
      const Spread r = s.ratio_to(peer);
      std::printf("  %-38s   %.2fx %s's CPU [%.2f-%.2f]\n", "", r.median, peer_name, r.low, r.high);
    };
    ratio("soundstretch", soundstretch);
    if (&s == &speedy || &s == &signalsmith) ratio("rubberband", rubberband);
  };
  line("SoundTouch processor", soundtouch);
  line("Speedy processor", speedy);
  line("Signalsmith processor", signalsmith);
  line("soundstretch", soundstretch);
  line("libsoundtouch, soundstretch's tuning", lib_theirs);
  line("libsoundtouch, the processor's tuning", lib_ours);
  line("rubberband", rubberband);
  std::printf("  (the processors decode the file and discard their output; soundstretch also reads\n"
              "   and writes WAV files; libsoundtouch alone works on the file decoded beforehand.\n"
              "   soundstretch's tuning: automatic sequence and seek window, overlap 8 ms, the\n"
              "   library's AA filter length; the processor's: sequence %d ms, seek window %d ms,\n"
              "   overlap %d ms, AA filter %d taps; both with the AA filter on and quick seek off)\n",
              ours.sequence_ms, ours.seek_window_ms, ours.overlap_ms, ours.aa_length);
  std::system(("rm -rf '" + dir + "'").c_str());
  for (const Series* s : {&soundtouch, &speedy, &signalsmith, &lib_theirs, &lib_ours, &soundstretch, &rubberband})
    if (s->failed) return 1;
  return 0;
}
