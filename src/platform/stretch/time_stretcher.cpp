#include "platform/stretch/time_stretcher.h"

#include "platform/stretch/fast_trig.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace stretch {

namespace {

using Complex = std::complex<float>;
constexpr double kTwoPi = 6.283185307179586;

double wrap_phase(double phase) { return phase - kTwoPi * round_to_whole(phase * (1 / kTwoPi)); }

// `n` bins of `from` turned by `turn` and added to `to`.
void rotate_into(const Complex* from, Complex* to, int n, Complex turn) {
  const float* __restrict in = reinterpret_cast<const float*>(from);
  float* __restrict out = reinterpret_cast<float*>(to);
  const float c = turn.real(), s = turn.imag();
  for (int k = 0; k < n; ++k) {
    const float re = in[2 * k], im = in[2 * k + 1];
    out[2 * k] += re * c - im * s;
    out[2 * k + 1] += re * s + im * c;
  }
}

// An even size the FFT handles quickly (factors 2, 3 and 5), at least `n`.
int fast_even_size(int n) {
  int size = kiss_fft_next_fast_size(std::max(n, 16));
  while (size % 2) size = kiss_fft_next_fast_size(size + 1);
  return size;
}

struct Channel {
  std::vector<float> history;  // the last `history_length` input frames start at `start`
  size_t start = 0;
  std::vector<Complex> spectrum, previous, helper, output, previous_output;
  std::vector<float> accumulator;
};

}  // namespace

struct StretcherState {
  int channels = 0;
  int size = 0;  // block length as the FFT takes it
  int bins = 0;
  int hop = 0;   // output frames between blocks
  int interval = 0;  // the configured one; transposing uses at most a quarter block
  int block_hop = 0;  // the hop in force when the block in the accumulator was made
  int history_length = 0;
  int helper_lag = 0;
  double transpose = 1.0;
  double limit_bin = 0;  // the tonality limit as a bin index, 0 for none
  double last_ratio = 1.0;

  kiss_fftr_cfg forward = nullptr;
  kiss_fftr_cfg inverse = nullptr;
  std::vector<float> window, frame, norm, zeros;
  std::vector<Channel> chans;
  std::vector<float> power, magnitude, previous_magnitude;
  std::vector<int> peaks, region_start;

  int64_t input_total = 0;
  int64_t previous_input_total = 0;
  bool have_previous = false;         // an analysis spectrum of the last block
  bool have_previous_output = false;  // its output spectrum
  bool have_block = false;            // the accumulator holds a block
  int ready = 0;                      // finished frames at the accumulator's front
  int read = 0;
  float norm_floor = 0;

  ~StretcherState() {
    kiss_fftr_free(forward);
    kiss_fftr_free(inverse);
  }

  void clear() {
    for (Channel& ch : chans) {
      std::fill(ch.history.begin(), ch.history.end(), 0.0f);
      ch.start = 0;
      std::fill(ch.accumulator.begin(), ch.accumulator.end(), 0.0f);
      std::fill(ch.previous_output.begin(), ch.previous_output.end(), Complex());
    }
    std::fill(norm.begin(), norm.end(), 0.0f);
    std::fill(previous_magnitude.begin(), previous_magnitude.end(), 0.0f);
    input_total = previous_input_total = 0;
    have_previous = have_previous_output = have_block = false;
    ready = read = 0;
    last_ratio = 1.0;
  }

  const float* newest(const Channel& ch, int back) const {
    return ch.history.data() + ch.start + history_length - back;
  }

  void append(const float* const* inputs, int offset, int frames) {
    if (frames <= 0) return;
    input_total += frames;
    for (int c = 0; c < channels; ++c) {
      Channel& ch = chans[c];
      const float* in = inputs ? inputs[c] + offset : nullptr;
      int n = frames;
      if (n >= history_length) {
        if (in) std::memcpy(ch.history.data(), in + (n - history_length), sizeof(float) * history_length);
        else std::fill(ch.history.begin(), ch.history.begin() + history_length, 0.0f);
        ch.start = 0;
        continue;
      }
      if (ch.start + history_length + n > ch.history.size()) {
        std::memmove(ch.history.data(), ch.history.data() + ch.start, sizeof(float) * history_length);
        ch.start = 0;
      }
      float* dst = ch.history.data() + ch.start + history_length;
      if (in) std::memcpy(dst, in, sizeof(float) * n);
      else std::fill(dst, dst + n, 0.0f);
      ch.start += n;
    }
  }

  void analyse(const float* samples, std::vector<Complex>& out) {
    for (int i = 0; i < size; ++i) frame[i] = samples[i] * window[i];
    kiss_fftr(forward, frame.data(), reinterpret_cast<kiss_fft_cpx*>(out.data()));
  }

  double map_bin(double bin) const {
    if (limit_bin > 0 && bin > limit_bin) return limit_bin * transpose + (bin - limit_bin);
    return bin * transpose;
  }

  void find_peaks() {
    float top = 0;
    for (int k = 0; k < bins; ++k) top = power[k] > top ? power[k] : top;
    const float floor = top * 1e-10f;
    // Without branches: on noise which bin is a peak is a coin toss the predictor loses.
    peaks.resize(static_cast<size_t>(std::max(0, bins)));
    size_t found = 0;
    for (int k = 2; k + 2 < bins; ++k) {
      const float p = power[k];
      peaks[found] = k;
      found += (p > floor) & (p > power[k - 1]) & (p >= power[k + 1]) & (p > power[k - 2]) & (p >= power[k + 2]);
    }
    peaks.resize(found);
    // Each peak owns the bins down to the lowest point between it and its neighbours.
    region_start.assign(peaks.size() + 1, 0);
    for (size_t i = 1; i < peaks.size(); ++i) {
      int low = peaks[i - 1];
      float least = power[low];
      for (int k = peaks[i - 1] + 1; k <= peaks[i]; ++k) {
        const bool lower = power[k] < least;
        low = lower ? k : low;
        least = lower ? power[k] : least;
      }
      region_start[i] = low;
    }
    region_start[peaks.size()] = bins;
  }

  // The phase source at a bin: the channels' sum unless they cancel there, then the
  // loudest channel. -1 is the sum.
  int phase_source(int k) const {
    Complex sum;
    for (const Channel& ch : chans) sum += ch.spectrum[k];
    if (std::norm(sum) >= 0.25f * power[k] || channels == 1) return -1;
    int loudest = 0;
    for (int c = 1; c < channels; ++c)
      if (std::norm(chans[c].spectrum[k]) > std::norm(chans[loudest].spectrum[k])) loudest = c;
    return loudest;
  }

  static Complex pick(const std::vector<Channel>& chans, int source, int k,
                      std::vector<Complex> Channel::*which) {
    if (source >= 0) return (chans[source].*which)[k];
    Complex sum;
    for (const Channel& ch : chans) sum += (ch.*which)[k];
    return sum;
  }

  void compute_block() {
    if (have_block) {
      // The block's hop went out: the accumulator moves on by as much.
      const int gone = block_hop;
      for (Channel& ch : chans) {
        std::memmove(ch.accumulator.data(), ch.accumulator.data() + gone, sizeof(float) * (size - gone));
        std::fill(ch.accumulator.end() - gone, ch.accumulator.end(), 0.0f);
      }
      std::memmove(norm.data(), norm.data() + gone, sizeof(float) * (size - gone));
      std::fill(norm.end() - gone, norm.end(), 0.0f);
    }
    const int64_t lag_frames = input_total - previous_input_total;
    // Frequencies come from the phase change since the last block when that is short
    // enough to be unambiguous at a peak, else from a second look a little earlier.
    const bool use_previous = have_previous && lag_frames > 0 && lag_frames <= size * 2 / 5;
    const double lag = use_previous ? static_cast<double>(lag_frames) : helper_lag;
    for (Channel& ch : chans) {
      analyse(newest(ch, size), ch.spectrum);
      if (!use_previous) analyse(newest(ch, size + helper_lag), ch.helper);
    }
    for (int k = 0; k < bins; ++k) {
      float p = 0;
      for (const Channel& ch : chans) p += std::norm(ch.spectrum[k]);
      power[k] = p;
      magnitude[k] = std::sqrt(p);
    }
    const bool reset_phases = !have_previous_output;
    find_peaks();

    for (Channel& ch : chans) std::fill(ch.output.begin(), ch.output.end(), Complex());
    const double bin_to_omega = kTwoPi / size;
    const double bins_per_lag_radian = 1 / (bin_to_omega * lag);
    if (peaks.empty()) {
      // Silence or a flat spectrum: passed on as it is.
      for (Channel& ch : chans) {
        for (int k = 0; k < bins; ++k) {
          const double to = map_bin(k);
          const int t = static_cast<int>(std::lround(to));
          if (t >= 0 && t < bins) ch.output[t] += ch.spectrum[k];
        }
      }
    }
    for (size_t i = 0; i < peaks.size(); ++i) {
      const int peak = peaks[i];
      const int source = phase_source(peak);
      const Complex now = pick(chans, source, peak, &Channel::spectrum);
      const Complex before = pick(chans, source, peak, use_previous ? &Channel::previous : &Channel::helper);
      // The phase change since the earlier look, in one angle (in double, where the
      // product of two quiet bins stays clear of underflow).
      const std::complex<double> now_d(now), before_d(before);
      const std::complex<double> change = now_d * std::conj(before_d);
      const double expected = bin_to_omega * peak * lag;
      const double target_bin = map_bin(peak + wrap_phase(fast_arg(change) - expected) * bins_per_lag_radian);
      const int shift = static_cast<int>(map_bin(peak) + 0.5) - peak;  // rounded: a bin is never below 0
      const int out_peak = peak + shift;
      if (out_peak <= 0 || out_peak >= bins - 1) continue;
      Complex turn(1.0f, 0.0f);
      // A partial that has just grown (an onset) starts from its own phases; steady
      // ones go on from where the last block left them: the turn from its phase now to
      // the last output's, advanced by its frequency over the hop.
      const bool onset = magnitude[peak] > 2.0f * previous_magnitude[peak];
      if (!reset_phases && !onset) {
        const Complex last = pick(chans, source, out_peak, &Channel::previous_output);
        if (std::norm(last) > 1e-6f * power[peak]) {
          const std::complex<double> last_d(last);
          const std::complex<double> from_now = std::norm(now_d) > 0 ? last_d * std::conj(now_d) : last_d;
          const std::complex<double> t = from_now / std::sqrt(std::norm(from_now)) * unit_turn(target_bin * bin_to_omega * block_hop);
          turn = Complex(static_cast<float>(t.real()), static_cast<float>(t.imag()));
        }
      }
      const int lo = region_start[i], hi = region_start[i + 1];
      const int from = std::max(lo, -shift), to = std::min(hi, bins - shift);
      for (Channel& ch : chans) rotate_into(ch.spectrum.data() + from, ch.output.data() + from + shift, to - from, turn);
    }

    const float scale = 1.0f / size;
    for (Channel& ch : chans) {
      ch.output[0] = Complex(ch.output[0].real(), 0.0f);
      ch.output[bins - 1] = Complex(ch.output[bins - 1].real(), 0.0f);
      std::copy(ch.output.begin(), ch.output.end(), ch.previous_output.begin());
      kiss_fftri(inverse, reinterpret_cast<const kiss_fft_cpx*>(ch.output.data()), frame.data());
      for (int i = 0; i < size; ++i) ch.accumulator[i] += frame[i] * window[i] * scale;
      std::swap(ch.spectrum, ch.previous);
    }
    for (int i = 0; i < size; ++i) norm[i] += window[i] * window[i];
    std::swap(magnitude, previous_magnitude);
    previous_input_total = input_total;
    have_previous = have_previous_output = have_block = true;
    block_hop = ready = hop;
    read = 0;
  }

  void emit(float* const* outputs, int offset, int frames) {
    for (int i = 0; i < frames; ++i) {
      const float n = std::max(norm[read + i], norm_floor);
      for (int c = 0; c < channels; ++c) outputs[c][offset + i] = chans[c].accumulator[read + i] / n;
    }
    read += frames;
    ready -= frames;
  }

  void run(const float* const* inputs, int input_frames, float* const* outputs, int output_frames) {
    if (output_frames <= 0) {
      append(inputs, 0, input_frames);
      return;
    }
    const double ratio = static_cast<double>(input_frames) / output_frames;
    last_ratio = std::max(ratio, 1e-3);
    int written = 0, pushed = 0;
    while (written < output_frames) {
      if (ready > 0) {
        const int n = std::min(ready, output_frames - written);
        emit(outputs, written, n);
        written += n;
        continue;
      }
      const int due = std::min<int>(input_frames, static_cast<int>(std::llround(written * ratio)));
      append(inputs, pushed, due - pushed);
      pushed = due;
      compute_block();
    }
    append(inputs, pushed, input_frames - pushed);
  }
};

TimeStretcher::TimeStretcher() = default;
TimeStretcher::~TimeStretcher() = default;

bool TimeStretcher::configure(int channels, int block_length, int interval, bool) {
  state_.reset();
  if (channels < 1 || channels > 64 || block_length < 16 || interval < 1 || interval > block_length / 2)
    return false;
  auto s = std::make_unique<StretcherState>();
  s->channels = channels;
  s->size = fast_even_size(block_length);
  s->bins = s->size / 2 + 1;
  s->interval = s->hop = interval;
  s->helper_lag = std::max(1, s->size / 4);
  s->history_length = s->size + s->helper_lag;
  s->forward = kiss_fftr_alloc(s->size, 0, nullptr, nullptr);
  s->inverse = kiss_fftr_alloc(s->size, 1, nullptr, nullptr);
  if (!s->forward || !s->inverse) return false;
  s->window.resize(s->size);
  double overlap = 0;
  for (int i = 0; i < s->size; ++i) {
    s->window[i] = static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * i / s->size));
    overlap += s->window[i] * s->window[i];
  }
  // Far from the edges the squared windows add up to about size*3/8/hop; the floor
  // keeps the first frames after a reset from being raised out of nothing.
  s->norm_floor = static_cast<float>(0.5 * overlap / s->hop);
  s->frame.resize(s->size);
  s->norm.resize(s->size);
  s->power.resize(s->bins);
  s->magnitude.resize(s->bins);
  s->previous_magnitude.resize(s->bins);
  s->chans.resize(channels);
  for (Channel& ch : s->chans) {
    ch.history.resize(static_cast<size_t>(s->history_length) * 3);
    for (auto* v : {&ch.spectrum, &ch.previous, &ch.helper, &ch.output, &ch.previous_output}) v->resize(s->bins);
    ch.accumulator.resize(s->size);
  }
  s->clear();
  state_ = std::move(s);
  return true;
}

bool TimeStretcher::is_configured() const { return state_ != nullptr; }

void TimeStretcher::set_transpose_semitones(float semitones, float tonality_limit) {
  if (!state_) return;
  state_->transpose = std::pow(2.0, semitones / 12.0);
  state_->limit_bin = tonality_limit > 0 ? tonality_limit * state_->size : 0.0;
  // A moved partial is off its true frequency by up to half a bin within each block;
  // more overlap keeps the blocks from beating against each other.
  StretcherState& s = *state_;
  s.hop = s.transpose == 1.0 ? s.interval : std::min(s.interval, std::max(1, s.size / 4));
  double overlap = 0;
  for (float w : s.window) overlap += w * w;
  s.norm_floor = static_cast<float>(0.5 * overlap / s.hop);
}

void TimeStretcher::reset() {
  if (state_) state_->clear();
}

int TimeStretcher::input_latency() const { return state_ ? state_->size / 2 : 0; }
int TimeStretcher::output_latency() const { return state_ ? state_->size / 2 : 0; }

void TimeStretcher::process(const float* const* inputs, int input_frames, float* const* outputs, int output_frames) {
  if (!state_) return;  // nothing to stretch with yet
  state_->run(inputs, std::max(0, input_frames), outputs, output_frames);
}

void TimeStretcher::flush(float* const* outputs, int output_frames) {
  if (!state_ || output_frames <= 0) return;
  const int input_frames = static_cast<int>(std::llround(output_frames * state_->last_ratio));
  state_->run(nullptr, input_frames, outputs, output_frames);
}

}  // namespace stretch
