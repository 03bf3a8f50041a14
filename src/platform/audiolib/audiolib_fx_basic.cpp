// Echo, peaking equaliser band, compressor and volume.
#include "platform/audiolib/audiolib_fx.h"

#include <algorithm>
#include <cmath>

namespace audiolib {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Converts decibels to a linear amplitude factor, 10^(dB/20): 0 dB gives 1, -6 dB gives about
// 0.501 and +20 dB gives 10.
float db_to_gain(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// Keeps one interleaved circular line per effect that holds fDelay seconds of frames for every
// channel. Each output is dry times the input plus wet times the frame stored one line-length ago.
// The line then stores the input plus feedback times the delayed frame, taken from the same
// channel or from its stereo partner.
class Echo : public Effect {
 public:
  Echo(int rate, int chans) : rate_(rate), chans_(chans) {
    // The parameters are set before resize() so the first line length comes from these defaults.
    p_ = {0.999f, 0.999f, 0.0f, 0.5f, FALSE, BASS_BFX_CHANALL};
    resize();
  }
  bool set_params(const void* params) override {
    BASS_BFX_ECHO4 p = *static_cast<const BASS_BFX_ECHO4*>(params);
    // The negated range tests also reject NaN: delay must lie in 0..6 seconds and feedback in
    // -1..1. The mix and channel fields are taken unchecked.
    if (!(p.fDelay >= 0 && p.fDelay <= 6) || !(p.fFeedback >= -1 && p.fFeedback <= 1)) return false;
    // Only a changed delay reallocates the line, which also clears the echo tail. Changing mix or
    // feedback keeps what is already echoing.
    bool new_delay = p.fDelay != p_.fDelay;
    p_ = p;
    if (new_delay) resize();
    return true;
  }
  void get_params(void* params) const override { *static_cast<BASS_BFX_ECHO4*>(params) = p_; }
  void reset() override { resize(); }
  void process(float* f, int count) override {
    const int n = static_cast<int>(line_.size()) / chans_;
    for (int i = 0; i < count; ++i, f += chans_) {
      // The cell at pos_ was written n frames ago, so reading it gives the delay and writing it
      // stores the newest frame.
      float* cell = &line_[static_cast<size_t>(pos_) * chans_];
      for (int c = 0; c < chans_; ++c) {
        if (!channel_selected(p_.lChannel, c)) continue;
        float delayed = cell[c];
        // Cross-feed pairs the channels: 0 with 1, 2 with 3...
        int other = (p_.bStereo && chans_ > 1) ? (c ^ 1) : c;
        // With an odd channel count, the last channel has no partner and feeds back from itself.
        // For example, with 3 channels, c = 2 gives 3 >= 3, so other stays 2.
        if (other >= chans_) other = c;
        float back = cell[other];
        float x = f[c];
        f[c] = p_.fDryMix * x + p_.fWetMix * delayed;
        // New values wait in scratch_ so that cross-feed still reads the partner's old cell value.
        // Writing cell[c] here would hand channel 1 the value that channel 0 had just stored.
        scratch_[c] = x + p_.fFeedback * back;
      }
      for (int c = 0; c < chans_; ++c)
        if (channel_selected(p_.lChannel, c)) cell[c] = scratch_[c];
      if (++pos_ >= n) pos_ = 0;
    }
  }

 private:
  void resize() {
    // The line is the rounded delay in frames and never shorter than 1. For example, 0.5 s at
    // 44100 Hz gives 22050 frames, and a delay of 0 gives a one-frame line.
    int n = std::max(1, static_cast<int>(std::lround(p_.fDelay * rate_)));
    line_.assign(static_cast<size_t>(n) * chans_, 0.0f);
    scratch_.assign(chans_, 0.0f);
    pos_ = 0;
  }
  int rate_, chans_;
  BASS_BFX_ECHO4 p_;
  std::vector<float> line_, scratch_;
  int pos_ = 0;
};

// Runs one biquad per channel in transposed direct form II, with state in doubles. The
// coefficients are shared by all channels and are recomputed by design() on every accepted
// parameter set.
class PeakEq : public Effect {
 public:
  PeakEq(int rate, int chans) : rate_(rate), chans_(chans), state_(chans) {
    p_ = {0, 1.0f, 0.0f, 1000.0f, 0.0f, BASS_BFX_CHANALL};
    design();
  }
  bool set_params(const void* params) override {
    BASS_BFX_PEAKEQ p = *static_cast<const BASS_BFX_PEAKEQ*>(params);
    if (!std::isfinite(p.fGain) || !std::isfinite(p.fCenter)) return false;
    // A band needs a positive Q or a positive bandwidth. Q wins whenever it is positive, and NaN
    // bandwidth fails the test.
    if (p.fQ <= 0 && !(p.fBandwidth > 0)) return false;
    p_ = p;
    design();
    return true;
  }
  void get_params(void* params) const override { *static_cast<BASS_BFX_PEAKEQ*>(params) = p_; }
  // Reset clears only the filter memories; the coefficients stay.
  void reset() override { std::fill(state_.begin(), state_.end(), State{}); }
  void process(float* f, int count) override {
    for (int i = 0; i < count; ++i, f += chans_)
      for (int c = 0; c < chans_; ++c) {
        if (!channel_selected(p_.lChannel, c)) continue;
        State& s = state_[c];
        double x = f[c];
        // y comes from the input and the first memory, and then both memories are updated from x
        // and y. This gives two delays per channel.
        double y = b0_ * x + s.z1;
        s.z1 = b1_ * x - a1_ * y + s.z2;
        s.z2 = b2_ * x - a2_ * y;
        f[c] = static_cast<float>(y);
      }
  }

 private:
  struct State {
    double z1 = 0, z2 = 0;
  };
  // Peaking band from the well-known audio-EQ cookbook formulas. A centre at 0 or
  // at and above Nyquist is held inside the usable band.
  void design() {
    double nyquist = rate_ / 2.0;
    double f0 = std::clamp(static_cast<double>(p_.fCenter), 10.0, nyquist * 0.9);
    double w0 = 2 * kPi * f0 / rate_;
    // A is the square root of the linear peak gain: +6 dB gives A of about 1.41, and 0 dB gives A
    // = 1.
    double A = std::pow(10.0, p_.fGain / 40.0);
    double alpha;
    if (p_.fQ > 0)
      alpha = std::sin(w0) / (2 * p_.fQ);
    else
      alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2 * p_.fBandwidth * w0 / std::sin(w0));
    // The terms are divided by a0 so the filter's own a0 is 1. a1 equals b1 because both are
    // -2cos(w0)/a0. At 0 dB gain A is 1, so b0 is 1 and b2 equals a2, and the band passes the
    // signal unchanged.
    double a0 = 1 + alpha / A;
    b0_ = (1 + alpha * A) / a0;
    b1_ = -2 * std::cos(w0) / a0;
    b2_ = (1 - alpha * A) / a0;
    a1_ = b1_;
    a2_ = (1 - alpha / A) / a0;
  }
  int rate_, chans_;
  BASS_BFX_PEAKEQ p_;
  // These start as pass-through values until design() runs.
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  std::vector<State> state_;
};

// Feed-forward compressor: a peak envelope with attack and release drives a gain
// reduction of (level - threshold) x (1 - 1/ratio) above the threshold.
class Compressor : public Effect {
 public:
  Compressor(int rate, int chans) : rate_(rate), chans_(chans) {
    p_ = {5.0f, -15.0f, 3.0f, 10.0f, 200.0f, BASS_BFX_CHANALL};
    coefficients();
  }
  bool set_params(const void* params) override {
    BASS_BFX_COMPRESSOR2 p = *static_cast<const BASS_BFX_COMPRESSOR2*>(params);
    // The ratio must be at least 1, and attack and release must be positive. NaN fails each test.
    if (!(p.fRatio >= 1) || !(p.fAttack > 0) || !(p.fRelease > 0)) return false;
    p_ = p;
    coefficients();
    return true;
  }
  void get_params(void* params) const override { *static_cast<BASS_BFX_COMPRESSOR2*>(params) = p_; }
  void reset() override { env_ = 0; }
  void process(float* f, int count) override {
    // The slope is the fraction of level above the threshold that is removed: a ratio of 3 gives
    // 2/3, and a ratio of 1 gives 0 (no compression).
    const float slope = 1.0f - 1.0f / p_.fRatio;
    const float makeup = db_to_gain(p_.fGain);
    const float threshold = db_to_gain(p_.fThreshold);
    const float log_threshold = std::log(threshold);
    for (int i = 0; i < count; ++i, f += chans_) {
      // The loudest selected channel sets the envelope, so all selected channels get the same gain
      // and their balance is kept.
      float peak = 0;
      for (int c = 0; c < chans_; ++c)
        if (channel_selected(p_.lChannel, c)) peak = std::max(peak, std::fabs(f[c]));
      double k = peak > env_ ? attack_ : release_;
      // This is one-pole smoothing toward the peak. It uses the attack coefficient while the level
      // rises and the release coefficient while it falls.
      env_ = peak + k * (env_ - peak);
      float gain = makeup;
      // (env / threshold) ^ -slope, the dB rule worked in natural logarithms.
      if (env_ > threshold)
        gain *= std::exp(-slope * (std::log(static_cast<float>(env_)) - log_threshold));
      for (int c = 0; c < chans_; ++c)
        if (channel_selected(p_.lChannel, c)) f[c] *= gain;
    }
  }

 private:
  void coefficients() {
    // Each coefficient is exp(-1/(time in samples)). For example, 10 ms at 44100 Hz is 441
    // samples, giving about 0.99773.
    attack_ = std::exp(-1.0 / (p_.fAttack * 0.001 * rate_));
    release_ = std::exp(-1.0 / (p_.fRelease * 0.001 * rate_));
  }
  int rate_, chans_;
  BASS_BFX_COMPRESSOR2 p_;
  double attack_ = 0, release_ = 0, env_ = 0;
};

class Volume : public Effect {
 public:
  explicit Volume(int chans) : chans_(chans) { p_ = {BASS_BFX_CHANALL, 1.0f}; }
  bool set_params(const void* params) override {
    BASS_BFX_VOLUME p = *static_cast<const BASS_BFX_VOLUME*>(params);
    // Volume must be non-negative (NaN fails) and has no upper limit.
    if (!(p.fVolume >= 0)) return false;
    p_ = p;
    return true;
  }
  void get_params(void* params) const override { *static_cast<BASS_BFX_VOLUME*>(params) = p_; }
  void reset() override {}
  void process(float* f, int count) override {
    for (int i = 0; i < count; ++i, f += chans_)
      for (int c = 0; c < chans_; ++c)
        if (channel_selected(p_.lChannel, c)) f[c] *= p_.fVolume;
  }

 private:
  int chans_;
  BASS_BFX_VOLUME p_;
};

}  // namespace

std::unique_ptr<Effect> make_echo(int rate, int chans) { return std::make_unique<Echo>(rate, chans); }
std::unique_ptr<Effect> make_peak_eq(int rate, int chans) {
  return std::make_unique<PeakEq>(rate, chans);
}
std::unique_ptr<Effect> make_compressor(int rate, int chans) {
  return std::make_unique<Compressor>(rate, chans);
}
// Volume needs no sample rate, so the rate argument is dropped.
std::unique_ptr<Effect> make_volume(int, int chans) { return std::make_unique<Volume>(chans); }

}  // namespace audiolib
