// What the Speedy and Signalsmith processors render: lengths for tempo and rate,
// frequencies for pitch, seeks, the end of the file, a source left whole by a stream
// that could not be made, and the played stream freed while the mixer pulls it.
#include "audio/tempo_processor.h"
#include "core/player_state.h"
#include "playback/play_entry.h"
#include "platform/win32/win32_system.h"
#include "tempo_fixture.h"

#include <chrono>
#include <thread>

namespace {

using namespace tempo_test;
using TempoProcessors = TempoTest;

const char* name_of(int algorithm) { return algorithm == 1 ? "Speedy" : "Signalsmith"; }

struct Change {
  int algorithm;
  float tempo, pitch, rate;
  double seconds;  // what a 4 s file lasts
  double hz;       // what its 440 Hz tone becomes
};

TEST_F(TempoProcessors, TempoRateAndPitchGiveTheLengthAndFrequencyAskedFor) {
  const std::string tone = write_wav("tone.wav", make_signal(4.0, [](double t) { return sine(440, t); }));
  const Change cases[] = {
      {1, 0, 0, 1, 4, 440},  {1, 100, 0, 1, 2, 440}, {1, -50, 0, 1, 8, 440}, {1, 0, 12, 1, 4, 880},
      {1, 0, -12, 1, 4, 220}, {1, 100, 0, 2, 1, 440}, {1, 25, 2, 1, 3.2, 493.9},
      {2, 0, 0, 1, 4, 440},  {2, 100, 0, 1, 2, 440}, {2, -50, 0, 1, 8, 440}, {2, 0, 12, 1, 4, 880},
      {2, 0, -12, 1, 4, 220}, {2, 100, 0, 2, 1, 440}, {2, 25, 2, 1, 3.2, 493.9},
  };
  for (const Change& c : cases) {
    SCOPED_TRACE(testing::Message() << name_of(c.algorithm) << " tempo " << c.tempo << " pitch " << c.pitch << " rate "
                                    << c.rate);
    start(c.algorithm, tone, c.tempo, c.pitch, c.rate);
    const Mono out = render();
    EXPECT_NEAR(audible_seconds(out), c.seconds, 0.04 * c.seconds + 0.03);
    EXPECT_LT(out.size() / double(kRate), c.seconds + 0.3);  // and then the stream ends
    const size_t middle = out.size() / 2;
    EXPECT_NEAR(tone_frequency(out, middle - 11025, 22050), c.hz, c.hz * 0.01);
    EXPECT_GT(amplitude_at(out, middle - 4096, 8192, c.hz), 0.4);  // the tone itself, not noise
    // At full strength in the middle, not faded or doubled.
    EXPECT_NEAR(rms(out, middle - 4096, 8192), 0.5 / std::sqrt(2.0), 0.06);
  }
}

// A tone fitted over samples [from, from + n): the frequency whose least-squares sine
// leaves the least behind, and what it leaves against what it fits, in dB (THD+N).
struct ToneFit {
  double hz, noise_db;
};

ToneFit fit_tone(const Mono& x, size_t from, size_t n, double guess_hz) {
  auto residual = [&](double hz, double* fitted_energy) {
    double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0, yy = 0;
    const double step = 2 * kPi * hz / kRate;
    for (size_t i = 0; i < n; ++i) {
      const double p = step * static_cast<double>(i), co = std::cos(p), si = std::sin(p), y = x[from + i];
      cc += co * co, ss += si * si, cs += co * si, yc += y * co, ys += y * si, yy += y * y;
    }
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
    const double fitted = a * yc + b * ys;
    if (fitted_energy) *fitted_energy = fitted;
    return yy - fitted;
  };
  // Golden-section search within 2 Hz of the guess: the residual has one minimum there.
  double lo = guess_hz - 2, hi = guess_hz + 2;
  const double g = (std::sqrt(5.0) - 1) / 2;
  double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
  double ra = residual(a, nullptr), rb = residual(b, nullptr);
  for (int i = 0; i < 40; ++i) {
    if (ra < rb) hi = b, b = a, rb = ra, a = hi - g * (hi - lo), ra = residual(a, nullptr);
    else lo = a, a = b, ra = rb, b = lo + g * (hi - lo), rb = residual(b, nullptr);
  }
  const double hz = (lo + hi) / 2;
  double fitted = 0;
  const double rest = residual(hz, &fitted);
  return {hz, 10 * std::log10(std::max(rest, 1e-30) / fitted)};
}

// 440 Hz at tempo +25 % and pitch +2 in both channels: the length the tempo asks for,
// the pitch within half a cent, and next to nothing but the tone: THD+N under -50 dB
// from the phase vocoder, under -40 dB from sonic's pitch-period splicing (about -43).
TEST_F(TempoProcessors, AShiftedToneKeepsItsLengthPitchAndPurity) {
  const std::string tone = write_wav("tone.wav", make_signal(4.0, [](double t) { return sine(440, t); }));
  const double hz = 440 * std::pow(2.0, 2 / 12.0);
  for (int algorithm : {1, 2})
    for (bool nonlinear : {true, false}) {
      if (algorithm == 2 && !nonlinear) continue;  // Speedy's setting only
      const double noise_limit_db = algorithm == 1 ? -40.0 : -50.0;
      SCOPED_TRACE(testing::Message() << name_of(algorithm) << (nonlinear ? "" : " uniform"));
      g_speedy_nonlinear_speedup = nonlinear;
      start(algorithm, tone, 25, 2);
      Mono left, right;
      render(left, &right);
      EXPECT_NEAR(audible_seconds(left), 3.2, 0.02);
      // A second from the middle, well clear of both ends.
      const size_t from = left.size() / 2 - kRate / 2;
      for (const Mono* channel : {&left, &right}) {
        const ToneFit f = fit_tone(*channel, from, kRate, tone_frequency(*channel, from, kRate));
        EXPECT_NEAR(1200 * std::log2(f.hz / hz), 0.0, 0.5) << f.hz << " Hz";
        EXPECT_LT(f.noise_db, noise_limit_db);
      }
    }
}

// A rate far outside the usual range: the speed stays within Speedy's 0.1..6 and
// Signalsmith's 0.1..10, so a file lasts at least a sixth or a tenth of its length and
// at most ten times it.
TEST_F(TempoProcessors, TheSpeedStaysWithinItsLimitsForAnyRate) {
  g_speedy_nonlinear_speedup = false;  // a steady tone either way; the plain speed is the one asked
  const std::string four = write_wav("four.wav", make_signal(4.0, [](double t) { return sine(440, t); }));
  const std::string one = write_wav("one.wav", make_signal(1.0, [](double t) { return sine(440, t); }));
  const struct {
    int algorithm;
    float tempo, rate;
    bool long_file;
    double seconds;
  } cases[] = {
      {1, 0, 40, true, 4.0 / 6},  {1, 200, 4, true, 4.0 / 6}, {1, 0, 0.02f, false, 10.0},
      {2, 0, 40, true, 0.4},      {2, 200, 4, true, 0.4},     {2, 0, 0.02f, false, 10.0},
      {2, -75, 0.25f, false, 10.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << name_of(c.algorithm) << " tempo " << c.tempo << " rate " << c.rate);
    start(c.algorithm, c.long_file ? four : one, c.tempo, 0, c.rate);
    Mono out;
    render(out, nullptr, 30);
    EXPECT_NEAR(audible_seconds(out), c.seconds, 0.04 * c.seconds + 0.03);
    EXPECT_LT(out.size() / double(kRate), c.seconds + 0.3);
  }
}

// A tone on the left and another on the right come out where they went in, at tempo
// and pitch alike, neither leaking into the other.
TEST_F(TempoProcessors, EachChannelKeepsItsOwnTone) {
  const std::string two = write_wav("two.wav", make_signal(4.0, [](double t) { return sine(440, t); }),
                                    make_signal(4.0, [](double t) { return sine(660, t); }));
  for (int algorithm : {1, 2})
    for (float pitch : {0.0f, 2.0f}) {
      SCOPED_TRACE(testing::Message() << name_of(algorithm) << " pitch " << pitch);
      start(algorithm, two, 25, pitch);
      Mono left, right;
      render(left, &right);
      ASSERT_GT(left.size(), 3u * kRate);
      const double up = std::pow(2.0, pitch / 12.0);
      const size_t from = left.size() / 2 - 4096;
      EXPECT_GT(amplitude_at(left, from, 8192, 440 * up), 0.4);
      EXPECT_GT(amplitude_at(right, from, 8192, 660 * up), 0.4);
      EXPECT_LT(amplitude_at(left, from, 8192, 660 * up), 0.01);
      EXPECT_LT(amplitude_at(right, from, 8192, 440 * up), 0.01);
    }
}

// 440 Hz up to 3 s, then 660 Hz: where the change is heard tells where a seek landed.
double change_heard_at(const Mono& out) {
  for (size_t at = 0; at + 1024 < out.size(); at += 256)
    if (amplitude_at(out, at, 1024, 660) > std::max(0.2, amplitude_at(out, at, 1024, 440))) return (at + 512.0) / kRate;
  return -1;
}

TEST_F(TempoProcessors, SeeksLandWhereAskedAlsoAfterTheEnd) {
  const std::string step =
      write_wav("step.wav", make_signal(4.0, [](double t) { return sine(t < 3.0 ? 440 : 660, t); }));
  struct Seek {
    int algorithm;
    float tempo;
    double to;
  };
  for (const Seek& s : {Seek{1, 0, 2.0}, Seek{1, 100, 1.0}, Seek{1, -50, 2.5}, Seek{2, 0, 2.0}, Seek{2, 100, 1.0},
                        Seek{2, -50, 2.5}}) {
    SCOPED_TRACE(testing::Message() << name_of(s.algorithm) << " tempo " << s.tempo << " to " << s.to);
    const double speed = (s.tempo + 100) / 100.0;
    TempoProcessor* p = start(s.algorithm, step, s.tempo);
    Mono out;
    render(out, nullptr, 0.5);  // partly played
    p->seek_seconds(s.to);
    // The source's position: where the seek landed, and what a stretcher takes in ahead.
    EXPECT_GE(p->position_seconds(), s.to - 0.001);
    EXPECT_LT(p->position_seconds(), s.to + 0.3);
    render(out);
    EXPECT_NEAR(change_heard_at(out), (3.0 - s.to) / speed, 0.05);
    EXPECT_NEAR(audible_seconds(out), (4.0 - s.to) / speed, 0.08);

    // Played to the end, then sent back: it plays again from there.
    p->seek_seconds(s.to);
    pull_again(s.algorithm);
    render(out);
    EXPECT_NEAR(change_heard_at(out), (3.0 - s.to) / speed, 0.05);
  }
}

TEST_F(TempoProcessors, TheLastHundredMillisecondsAreHeard) {
  // 440 Hz, and 1000 Hz for the final 100 ms only.
  const std::string marked =
      write_wav("marked.wav", make_signal(2.0, [](double t) { return sine(t < 1.9 ? 440 : 1000, t); }));
  struct End {
    int algorithm;
    float tempo;
  };
  for (const End& e : {End{1, 0}, End{1, 100}, End{1, -50}, End{2, 0}, End{2, 100}, End{2, -50}}) {
    SCOPED_TRACE(testing::Message() << name_of(e.algorithm) << " tempo " << e.tempo);
    start(e.algorithm, marked, e.tempo);
    const Mono out = render();
    const double speed = (e.tempo + 100) / 100.0;
    // The 1000 Hz energy heard, in amplitude-squared seconds, against what the file holds.
    double heard = 0;
    const size_t window = 512;
    for (size_t at = 0; at + window < out.size(); at += window / 2) {
      const double a = amplitude_at(out, at, window, 1000);
      heard += a * a * (window / 2.0) / kRate;
    }
    // Speedy's nonlinear speed-up may give the change of tone more time than the rest.
    EXPECT_GT(heard, 0.75 * 0.25 * 0.1 / speed);
    EXPECT_LT(heard, 2.0 * 0.25 * 0.1 / speed);
  }
}

TEST_F(TempoProcessors, AStreamThatCannotBeMadeLeavesTheSourceWhereItWas) {
  const std::string tone = write_wav("tone.wav", make_signal(2.0, [](double t) { return sine(440, t); }));
  for (int algorithm : {1, 2}) {
    SCOPED_TRACE(name_of(algorithm));
    std::unique_ptr<TempoProcessor> p(create_tempo_processor(algorithm));
    const DWORD source = open_source(tone);
    // No played stream at that rate: the library refuses it.
    EXPECT_EQ(p->create_stream(source, 2.0e6f), 0u);
    EXPECT_FALSE(p->is_active());
    EXPECT_EQ(BASS_ChannelGetPosition(source, BASS_POS_BYTE), 0u);
    BASS_StreamFree(source);
  }
}

TEST_F(TempoProcessors, NonlinearSpeedupCompressesPausesMoreThanSound) {
  // Speech-like: 200 ms voiced bursts (a 180 Hz buzz with harmonics) and 200 ms pauses.
  const std::string bursts = write_wav("bursts.wav", make_signal(6.0, [](double t) {
    if (std::fmod(t, 0.4) >= 0.2) return 0.0;
    double v = 0;
    for (int h = 1; h <= 6; ++h) v += sine(180 * h, t, 0.3 / h);
    return v;
  }));
  for (bool nonlinear : {true, false}) {
    SCOPED_TRACE(nonlinear ? "nonlinear" : "uniform");
    g_speedy_nonlinear_speedup = nonlinear;
    start(1, bursts, 100);
    const Mono out = render();
    // Bursts and pauses from a 5 ms loudness envelope.
    const size_t step = kRate / 200;
    std::vector<bool> loud;
    for (size_t at = 0; at + step <= out.size(); at += step) loud.push_back(rms(out, at, step) > 0.03);
    std::vector<double> sound, pause;
    size_t run_start = 0;
    for (size_t i = 1; i <= loud.size(); ++i) {
      if (i < loud.size() && loud[i] == loud[run_start]) continue;
      if (run_start > 0 && i < loud.size())  // whole runs only
        (loud[run_start] ? sound : pause).push_back((i - run_start) * 0.005);
      run_start = i;
    }
    ASSERT_GE(sound.size(), 8u);
    ASSERT_GE(pause.size(), 8u);
    double sound_mean = 0, pause_mean = 0;
    for (double d : sound) sound_mean += d / sound.size();
    for (double d : pause) pause_mean += d / pause.size();
    if (nonlinear) EXPECT_GT(sound_mean / pause_mean, 1.6);
    else EXPECT_NEAR(sound_mean / pause_mean, 1.0, 0.2);
    // The same overall speed either way.
    EXPECT_NEAR(audible_seconds(out), 3.0, 0.25);
  }
}

// Opening a file with each algorithm: its processor plays it, keeps the source, and
// can be dropped while the mixing thread is inside its stream procedure.
TEST_F(TempoProcessors, OpenedFilesPlayThroughTheChosenProcessor) {
  const std::string tone = write_wav("tone.wav", make_signal(3.0, [](double t) { return sine(440, t); }));
  const int saved = g_tempo_algorithm_setting;
  for (int algorithm : {1, 2}) {
    SCOPED_TRACE(name_of(algorithm));
    g_tempo_algorithm_setting = algorithm;
    for (int round = 0; round < 6; ++round) {
      ASSERT_TRUE(open_media_file(win32::utf8_to_wstring(tone)));
      ASSERT_NE(g_tempo_processor, nullptr);
      EXPECT_EQ(g_tempo_processor->algorithm(), algorithm);
      EXPECT_NE(g_source_stream, 0u);
      EXPECT_TRUE(g_tempo_processor->is_active());
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      auto heard = [] { return BASS_ChannelGetPosition(g_output_stream, BASS_POS_BYTE); };
      while (heard() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      EXPECT_GT(heard(), 0u);
      // As an output device switch does: the processor goes while its stream plays.
      destroy_tempo_processor();
      EXPECT_EQ(BASS_ChannelIsActive(g_output_stream), DWORD(BASS_ACTIVE_STOPPED));
      g_output_stream = 0;
    }
    BASS_StreamFree(g_source_stream);
    g_source_stream = 0;
  }
  g_tempo_algorithm_setting = saved;
}

}  // namespace
