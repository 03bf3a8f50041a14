// Reverbs: Freeverb (Jezar's public-domain comb and all-pass design) and a
// feedback-delay-network reverb driven by the DX8 and I3DL2 parameter sets.
#include "platform/audiolib/audiolib_fx.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace audiolib {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Rescales a length tuned for 44100 Hz to the given rate, rounded and at least 1. For example,
// 1116 at 48000 Hz gives 1214.69, which rounds to 1215.
int scaled(int samples_at_44k, int rate) {
  return std::max(1, static_cast<int>(std::lround(samples_at_44k * rate / 44100.0)));
}

// ---- Freeverb ----

struct Comb {
  // A feedback comb with a one-pole low-pass in its loop. It returns the sample written buf.size()
  // calls ago, and store carries the damped loop signal.
  std::vector<float> buf;
  int idx = 0;
  float store = 0;
  float run(float in, float feedback, float damp1, float damp2) {
    float out = buf[idx];
    store = out * damp2 + store * damp1;
    buf[idx] = in + store * feedback;
    if (++idx >= static_cast<int>(buf.size())) idx = 0;
    return out;
  }
};

struct Allpass {
  std::vector<float> buf;
  int idx = 0;
  // Writes the input plus g times the held sample, and returns the held sample minus the input.
  float run(float in, float g) {
    float held = buf[idx];
    buf[idx] = in + held * g;
    if (++idx >= static_cast<int>(buf.size())) idx = 0;
    return held - in;
  }
};

// Eight parallel combs are summed and then passed through four all-passes in series, each with
// gain 0.5.
struct Tank {
  std::array<Comb, 8> combs;
  std::array<Allpass, 4> passes;
  void build(int rate, int spread) {
    static const int kComb[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int kPass[4] = {556, 441, 341, 225};
    // Odd channels get a spread of 23 samples, added before rescaling, so their tank's lengths
    // differ from the even partner's and the two sides decorrelate.
    for (int i = 0; i < 8; ++i) combs[i] = Comb{std::vector<float>(scaled(kComb[i] + spread, rate))};
    for (int i = 0; i < 4; ++i) passes[i] = Allpass{std::vector<float>(scaled(kPass[i] + spread, rate))};
  }
  float run(float in, float feedback, float damp1, float damp2) {
    float out = 0;
    for (Comb& c : combs) out += c.run(in, feedback, damp1, damp2);
    for (Allpass& a : passes) out = a.run(out, 0.5f);
    return out;
  }
};

class Freeverb : public Effect {
 public:
  Freeverb(int rate, int chans) : rate_(rate), chans_(chans) {
    p_ = {0.0f, 1.0f, 0.5f, 0.5f, 1.0f, 0, BASS_BFX_CHANALL};
    reset();
  }
  bool set_params(const void* params) override {
    BASS_BFX_FREEVERB p = *static_cast<const BASS_BFX_FREEVERB*>(params);
    // Room size, damping and width must lie in 0..1, and the mixes must be non-negative. NaN fails
    // every test. No rebuild is needed, because the buffer lengths do not depend on these
    // parameters.
    if (!(p.fRoomSize >= 0 && p.fRoomSize <= 1) || !(p.fDamp >= 0 && p.fDamp <= 1) ||
        !(p.fWidth >= 0 && p.fWidth <= 1) || !(p.fDryMix >= 0) || !(p.fWetMix >= 0))
      return false;
    p_ = p;
    return true;
  }
  void get_params(void* params) const override { *static_cast<BASS_BFX_FREEVERB*>(params) = p_; }
  void reset() override {
    // Rebuilding reallocates every buffer, which discards the whole tail.
    tanks_.assign(chans_, Tank{});
    for (int c = 0; c < chans_; ++c) tanks_[c].build(rate_, (c & 1) ? 23 : 0);
  }
  void process(float* f, int count) override {
    const bool freeze = p_.lMode & BASS_BFX_FREEVERB_MODE_FREEZE;
    // Room size 0..1 maps to comb feedback 0.7..0.98. Freeze sets feedback 1, damping 0 and input
    // 0, so the current tail circulates without decay or new sound.
    const float feedback = freeze ? 1.0f : p_.fRoomSize * 0.28f + 0.7f;
    const float damp1 = freeze ? 0.0f : p_.fDamp * 0.4f;
    const float damp2 = 1 - damp1;
    const float in_gain = freeze ? 0.0f : 0.015f;
    // Width 1 gives wet1 equal to the wet mix and wet2 of 0, which keeps the sides fully separate.
    // Width 0 gives both wet/2, so both outputs are the same mono mix.
    const float wet1 = p_.fWetMix * (p_.fWidth / 2 + 0.5f);
    const float wet2 = p_.fWetMix * ((1 - p_.fWidth) / 2);
    for (int i = 0; i < count; ++i, f += chans_) {
      // Channels are taken in pairs; a lone last channel has a tank of its own.
      for (int c = 0; c < chans_; c += 2) {
        bool pair = c + 1 < chans_;
        bool use_l = channel_selected(p_.lChannel, c);
        bool use_r = pair && channel_selected(p_.lChannel, c + 1);
        // A pair with neither channel selected is skipped, and its tanks do not advance.
        if (!use_l && !use_r) continue;
        // A lone last channel uses itself as both sides. Its input is then twice the sample, and
        // its second output is the first.
        float l = f[c], r = pair ? f[c + 1] : f[c];
        float in = (l + r) * in_gain;
        float out_l = tanks_[c].run(in, feedback, damp1, damp2);
        float out_r = pair ? tanks_[c + 1].run(in, feedback, damp1, damp2) : out_l;
        if (use_l) f[c] = out_l * wet1 + out_r * wet2 + l * p_.fDryMix;
        if (use_r) f[c + 1] = out_r * wet1 + out_l * wet2 + r * p_.fDryMix;
      }
    }
  }

 private:
  int rate_, chans_;
  BASS_BFX_FREEVERB p_;
  std::vector<Tank> tanks_;
};

// ---- Feedback delay network ----

float mb_to_gain(double mb) { return static_cast<float>(std::pow(10.0, mb / 2000.0)); }

// One-pole low-pass with unit gain at 0 Hz and gain g at w (radians per sample).
float lowpass_coefficient(double g, double w) {
  // Finds a in y = (1-a)x + a·y so that the gain at w is g. The condition gives the quadratic
  // (1-g²)a² - 2(1-g²cos w)a + (1-g²) = 0, and the smaller root is taken. A gain of nearly 1 means
  // no filtering. g is floored at 1e-4, and the discriminant at 0 against rounding.
  if (g >= 0.9999) return 0;
  g = std::max(g, 1e-4);
  double g2 = g * g;
  double b = 1 - g2 * std::cos(w);
  double disc = std::max(0.0, b * b - (1 - g2) * (1 - g2));
  return static_cast<float>((b - std::sqrt(disc)) / (1 - g2));
}

struct Delay {
  std::vector<float> buf;
  int idx = 0;
  void size(int n) {
    buf.assign(std::max(1, n), 0.0f);
    idx = 0;
  }
  // tap(k) returns the sample pushed k pushes ago. tap(size) is the oldest sample, which the next
  // push overwrites.
  float tap(int back) const {  // back in 1..size
    int i = idx - back;
    if (i < 0) i += static_cast<int>(buf.size());
    return buf[i];
  }
  void push(float v) {
    buf[idx] = v;
    if (++idx >= static_cast<int>(buf.size())) idx = 0;
  }
};

// Eight delay lines mixed by an orthogonal (Hadamard) matrix; each line loses
// 60 dB over the decay time, less at high frequencies by the HF ratio.
class Network {
 public:
  static constexpr int kLines = 8;

  // Density 0..1 scales every length by 0.6..1.0. Buffers are reallocated only when the rate or
  // that scale changes, including on the first call, where rate_ is 0. Other parameter changes
  // therefore keep the tail.
  void configure(int rate, double decay_s, double hf_ratio, double density, double diffusion) {
    static const int kLen[kLines] = {1433, 1601, 1867, 2053, 2251, 2399, 2617, 2797};
    static const int kDiff[4] = {142, 107, 379, 277};
    double scale = 0.6 + 0.4 * std::clamp(density, 0.0, 1.0);
    bool resize = rate != rate_ || scale != scale_;
    rate_ = rate;
    scale_ = scale;
    decay_s = std::max(decay_s, 0.001);
    hf_ratio = std::clamp(hf_ratio, 0.001, 2.0);
    for (int i = 0; i < kLines; ++i) {
      int n = scaled(static_cast<int>(kLen[i] * scale), rate);
      if (resize) lines_[i].size(n);
      // g0 is the loop gain per pass at 0 Hz, so that passes over decay_s seconds add up to -60
      // dB. For example, n = 1433 at 44100 Hz with 1 s gives 10^-0.0975, about 0.799. gpi is the
      // same at Nyquist with the decay time multiplied by hf_ratio.
      double g0 = std::pow(10.0, -3.0 * n / (decay_s * rate));
      double gpi = std::pow(10.0, -3.0 * n / (decay_s * hf_ratio * rate));
      // The one-pole y = b0·x + a1·y then has gain b0/(1-a1) = g0 at 0 Hz and b0/(1+a1) = gpi at
      // Nyquist.
      a1_[i] = static_cast<float>((g0 - gpi) / (g0 + gpi));
      b0_[i] = static_cast<float>(g0 * (1 - a1_[i]));
    }
    if (resize) {
      for (int i = 0; i < 4; ++i) diffusers_[i].size(scaled(kDiff[i], rate));
      filt_.fill(0);
    }
    // Diffusion 0..1 maps to an all-pass gain of 0..0.7.
    diffusion_ = static_cast<float>(0.7 * std::clamp(diffusion, 0.0, 1.0));
  }
  void clear() {
    for (Delay& d : lines_) std::fill(d.buf.begin(), d.buf.end(), 0.0f);
    for (Delay& d : diffusers_) std::fill(d.buf.begin(), d.buf.end(), 0.0f);
    filt_.fill(0);
  }
  // A left and a right input sample; two decorrelated outputs. Each side is
  // diffused by its own pair of all-passes and feeds half of the lines.
  void run(float in_l, float in_r, float& out_l, float& out_r) {
    // Even diffusers take the left input and odd ones the right. in is a reference, so each side
    // passes through two all-passes in series. At diffusion 0 each one is a plain delay.
    for (int k = 0; k < 4; ++k) {
      Delay& d = diffusers_[k];
      float& in = (k & 1) ? in_r : in_l;
      float held = d.tap(static_cast<int>(d.buf.size()));
      float v = in + held * diffusion_;
      d.push(v);
      in = held - v * diffusion_;
    }
    std::array<float, kLines> o;
    for (int i = 0; i < kLines; ++i) {
      float raw = lines_[i].tap(static_cast<int>(lines_[i].buf.size()));
      filt_[i] = b0_[i] * raw + a1_[i] * filt_[i];
      o[i] = filt_[i];
    }
    // The two outputs take the filtered lines with different sign patterns, so left and right are
    // decorrelated.
    out_l = (o[0] - o[1] + o[2] - o[3] + o[4] - o[5] + o[6] - o[7]) * 0.35f;
    out_r = (o[0] + o[1] - o[2] - o[3] + o[4] + o[5] - o[6] - o[7]) * 0.35f;
    // Fast Walsh-Hadamard transform, scaled to stay orthogonal.
    for (int len = 1; len < kLines; len <<= 1)
      for (int i = 0; i < kLines; i += len << 1)
        for (int j = i; j < i + len; ++j) {
          float a = o[j], b = o[j + len];
          o[j] = a + b;
          o[j + len] = a - b;
        }
    // The unscaled transform grows the vector by sqrt(8). This factor brings it back, so the
    // mixing matrix is orthogonal and only the per-line filters set the decay.
    const float norm = 0.35355339f;  // 1/sqrt(8)
    for (int i = 0; i < kLines; ++i)
      lines_[i].push(o[i] * norm + ((i & 1) ? in_r : in_l) * ((i & 2) ? -0.5f : 0.5f));
  }

 private:
  int rate_ = 0;
  double scale_ = 0;
  std::array<Delay, kLines> lines_;
  std::array<Delay, 4> diffusers_;
  std::array<float, kLines> a1_{}, b0_{}, filt_{};
  float diffusion_ = 0;
};

// Even channels make the left side, odd ones the right; a mono channel is both.
void split_sides(const float* f, int chans, float& left, float& right) {
  if (chans == 1) {
    left = right = f[0];
    return;
  }
  float l = 0, r = 0;
  // For example, with 3 channels the left side averages channels 0 and 2 (divided by 2) and the
  // right side is channel 1 alone (divided by 1).
  for (int c = 0; c < chans; ++c) ((c & 1) ? r : l) += f[c];
  left = l / ((chans + 1) / 2);
  right = r / (chans / 2);
}

class Dx8Reverb : public Effect {
 public:
  Dx8Reverb(int rate, int chans) : rate_(rate), chans_(chans) {
    p_ = {0.0f, 0.0f, 1000.0f, 0.001f};
    // The network is configured directly with 1 s and an HF ratio of 0.001, the same time and
    // ratio held in p_.
    net_.configure(rate_, 1.0, 0.001, 1.0, 1.0);
  }
  bool set_params(const void* params) override {
    BASS_DX8_REVERB p = *static_cast<const BASS_DX8_REVERB*>(params);
    if (!(p.fInGain >= -96 && p.fInGain <= 0) || !(p.fReverbMix >= -96 && p.fReverbMix <= 0) ||
        !(p.fReverbTime >= 0.001f && p.fReverbTime <= 3000) ||
        !(p.fHighFreqRTRatio >= 0.001f && p.fHighFreqRTRatio <= 0.999f))
      return false;
    p_ = p;
    // The reverb time is converted from milliseconds to seconds. Density and diffusion are held at
    // their maximum, because this parameter set has neither.
    net_.configure(rate_, p_.fReverbTime / 1000.0, p_.fHighFreqRTRatio, 1.0, 1.0);
    return true;
  }
  void get_params(void* params) const override { *static_cast<BASS_DX8_REVERB*>(params) = p_; }
  void reset() override { net_.clear(); }
  void process(float* f, int count) override {
    // The gains are in decibels: 0 gives 1, and -96 gives about 1.6e-5.
    const float in_gain = static_cast<float>(std::pow(10.0, p_.fInGain / 20.0));
    const float mix = static_cast<float>(std::pow(10.0, p_.fReverbMix / 20.0));
    for (int i = 0; i < count; ++i, f += chans_) {
      float in_l, in_r, l, r;
      split_sides(f, chans_, in_l, in_r);
      net_.run(in_l * in_gain, in_r * in_gain, l, r);
      // The dry signal is scaled by the input gain as well. Even channels receive the left reverb
      // output and odd ones the right.
      for (int c = 0; c < chans_; ++c) f[c] = f[c] * in_gain + mix * ((c & 1) ? r : l);
    }
  }

 private:
  int rate_, chans_;
  BASS_DX8_REVERB p_;
  Network net_;
};

class I3dl2Reverb : public Effect {
 public:
  I3dl2Reverb(int rate, int chans) : rate_(rate), chans_(chans) {
    p_ = {-1000, -100, 0.0f, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100.0f, 100.0f, 5000.0f};
    configure();
  }
  bool set_params(const void* params) override {
    BASS_DX8_I3DL2REVERB p = *static_cast<const BASS_DX8_I3DL2REVERB*>(params);
    // The integer fields are compared directly. The float ranges are negated so that NaN is
    // rejected too.
    if (p.lRoom < -10000 || p.lRoom > 0 || p.lRoomHF < -10000 || p.lRoomHF > 0 ||
        !(p.flDecayTime >= 0.1f && p.flDecayTime <= 20) ||
        !(p.flDecayHFRatio >= 0.1f && p.flDecayHFRatio <= 2) || p.lReflections < -10000 ||
        p.lReflections > 1000 || !(p.flReflectionsDelay >= 0 && p.flReflectionsDelay <= 0.3f) ||
        p.lReverb < -10000 || p.lReverb > 2000 || !(p.flReverbDelay >= 0 && p.flReverbDelay <= 0.1f) ||
        !(p.flDiffusion >= 0 && p.flDiffusion <= 100) || !(p.flDensity >= 0 && p.flDensity <= 100) ||
        !(p.flHFReference >= 20 && p.flHFReference <= 20000))
      return false;
    p_ = p;
    configure();
    return true;
  }
  void get_params(void* params) const override { *static_cast<BASS_DX8_I3DL2REVERB*>(params) = p_; }
  void reset() override {
    net_.clear();
    for (Delay& d : pre_) std::fill(d.buf.begin(), d.buf.end(), 0.0f);
    hf_state_[0] = hf_state_[1] = 0;
  }
  void process(float* f, int count) override {
    for (int i = 0; i < count; ++i, f += chans_) {
      float in[2];
      split_sides(f, chans_, in[0], in[1]);
      float early[2] = {0, 0};
      for (int side = 0; side < 2; ++side) {
        // Each side is low-passed by the room HF filter, scaled by the room gain and pushed into
        // its pre-delay line before any tap reads it.
        hf_state_[side] = (1 - hf_a_) * in[side] + hf_a_ * hf_state_[side];
        pre_[side].push(hf_state_[side] * room_);
        // Reflections of each side land on both, alternately.
        for (int t = 0; t < kTaps; ++t) early[side ^ (t & 1)] += pre_[side].tap(taps_[t]) * tap_gain_[t];
      }
      float early_l = early[0], early_r = early[1];
      float l, r;
      net_.run(pre_[0].tap(late_tap_), pre_[1].tap(late_tap_), l, r);
      for (int c = 0; c < chans_; ++c)
        f[c] += reflections_ * ((c & 1) ? early_r : early_l) + reverb_ * ((c & 1) ? r : l);
    }
  }

 private:
  static constexpr int kTaps = 6;
  void configure() {
    room_ = mb_to_gain(p_.lRoom);
    reflections_ = mb_to_gain(p_.lReflections);
    // The late reverb gain is halved on top of its millibel value.
    reverb_ = mb_to_gain(p_.lReverb) * 0.5f;
    // The reference frequency is capped at 0.45 of the rate. For example, lRoomHF -100 mB gives
    // about 0.891 gain at 5000 Hz.
    hf_a_ = lowpass_coefficient(mb_to_gain(p_.lRoomHF), 2 * kPi * std::min<double>(p_.flHFReference, rate_ * 0.45) / rate_);
    // With the defaults at 44100 Hz, the first tap falls at 308 frames, the last at 308 + 851 =
    // 1159 and the late tap at 308 + 485 = 793, so each pre-delay line needs 1160 frames.
    int first = std::max(1, static_cast<int>(p_.flReflectionsDelay * rate_));
    static const float kSpread[kTaps] = {0.0f, 0.0031f, 0.0067f, 0.0103f, 0.0149f, 0.0193f};
    for (int t = 0; t < kTaps; ++t) {
      taps_[t] = first + static_cast<int>(kSpread[t] * rate_);
      // The tap gains fall by 0.8 each: 0.6, 0.48, 0.384 and so on.
      tap_gain_[t] = 0.6f * std::pow(0.8f, static_cast<float>(t));
    }
    late_tap_ = first + std::max(1, static_cast<int>(p_.flReverbDelay * rate_));
    int need = std::max(taps_[kTaps - 1], late_tap_) + 1;
    // Pre-delay lines only grow, so a shorter delay keeps the buffer and its contents. The extra
    // frame keeps every tap within 1..size.
    for (Delay& d : pre_)
      if (static_cast<int>(d.buf.size()) < need) d.size(need);
    // Density and diffusion are given in percent and passed on as fractions of 1.
    net_.configure(rate_, p_.flDecayTime, p_.flDecayHFRatio, p_.flDensity / 100.0, p_.flDiffusion / 100.0);
  }
  int rate_, chans_;
  BASS_DX8_I3DL2REVERB p_;
  Network net_;
  Delay pre_[2];
  int taps_[kTaps] = {};
  float tap_gain_[kTaps] = {};
  int late_tap_ = 1;
  float room_ = 1, reflections_ = 1, reverb_ = 1, hf_a_ = 0, hf_state_[2] = {0, 0};
};

}  // namespace

std::unique_ptr<Effect> make_freeverb(int rate, int chans) {
  return std::make_unique<Freeverb>(rate, chans);
}
std::unique_ptr<Effect> make_dx8_reverb(int rate, int chans) {
  return std::make_unique<Dx8Reverb>(rate, chans);
}
std::unique_ptr<Effect> make_i3dl2_reverb(int rate, int chans) {
  return std::make_unique<I3dl2Reverb>(rate, chans);
}

}  // namespace audiolib
