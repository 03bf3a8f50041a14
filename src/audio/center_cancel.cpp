/*
 * Removes or narrows the sound common to both stereo channels inside a BASS DSP callback.
 * center_cancel_dsp reads the amount from the effect parameters and makes the single engine on
 * first use at the channel's rate. Negative amounts are narrowed sample by sample in process.
 * Positive ones are gathered into 4096-frame windows overlapping by three quarters, which
 * process_frame transforms, attenuates bin by bin and overlap-adds into a 2N output ring.
 * process_s16 runs 16-bit buffers through float copies of the same path.
 */
#include "audio/center_cancel.h"

#include "audio/effect_params.h"
#include "audio/sample_convert.h"
#include "audio/fft_radix2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<CenterCancel> g_center_cancel;

constexpr float kPi = 3.14159265358979f;

float magnitude(std::complex<float> c) { return std::sqrt(c.real() * c.real() + c.imag() * c.imag()); }

// Both angles come from atan2 within -pi..pi, so their difference lies within -2pi..2pi and one
// correction brings it back into range.
float wrap_phase(float d) {
  if (d > kPi) d -= 2.0f * kPi;
  else if (d < -kPi) d += 2.0f * kPi;
  return d;
}

}  // namespace

CenterCancel* CenterCancel::instance() { return g_center_cancel.get(); }

void CenterCancel::init(int sample_rate) {
  if (!g_center_cancel) g_center_cancel = std::make_unique<CenterCancel>();
  // Each call reconfigures and so clears all buffered audio, even when the engine already existed.
  g_center_cancel->configure(sample_rate, 4096);
}

void CenterCancel::configure(int rate, int size) {
  sample_rate = rate;
  fft_size = size;
  // With 4096 points the hop is 1024, so every input frame falls in four transformed windows.
  hop_size = size / 4;
  const size_t n = static_cast<size_t>(size);
  input_left_.resize(n);
  input_right_.resize(n);
  window_.resize(n);
  output_left_.resize(2 * n);
  output_right_.resize(2 * n);
  spectrum_left_.resize(n);
  spectrum_right_.resize(n);
  for (size_t i = 0; i < n; ++i)
    window_[i] = (1.0f - std::cos(2.0f * kPi * static_cast<float>(i) / static_cast<float>(n - 1))) * 0.5f;
  output_read_pos_ = 0;
  input_fill_ = 0;
  output_available_ = 0;
  ready = true;
}

void CenterCancel::process(const float* in, int frames, float* out, int* out_frames) {
  *out_frames = frames;
  if (frames <= 0) return;
  if (!ready || amount == 0.0f) {
    // The copy is skipped when in and out are the same buffer, as the DSP callback passes them.
    if (out != in) std::memmove(out, in, static_cast<size_t>(frames) * 2 * sizeof(float));
    return;
  }
  if (amount < 0.0f) {
    // b scales each channel's difference from the mid: -0.5 keeps half of it, and -1 leaves both
    // channels at the mid, which is mono.
    const float b = 1.0f + amount;
    for (int f = 0; f < frames; ++f) {
      const float l = in[2 * f], r = in[2 * f + 1];
      const float mid = (l + r) * 0.5f;
      out[2 * f] = (l - mid) * b + mid;
      out[2 * f + 1] = (r - mid) * b + mid;
    }
    return;
  }
  const int n = fft_size, ring = 2 * fft_size;
  for (int f = 0; f < frames; ++f) {
    input_left_[input_fill_] = in[2 * f];
    input_right_[input_fill_] = in[2 * f + 1];
    // Once n frames are in, a window is transformed and the oldest hop_size frames dropped, so the
    // next window comes after hop_size more inputs.
    if (++input_fill_ >= n) {
      process_frame();
      const int keep = n - hop_size;
      std::memmove(input_left_.data(), input_left_.data() + hop_size, static_cast<size_t>(keep) * sizeof(float));
      std::memmove(input_right_.data(), input_right_.data() + hop_size, static_cast<size_t>(keep) * sizeof(float));
      input_fill_ = keep;
    }
    // Nothing is available until the first window is processed, so the first n - 1 outputs after
    // configure are silence.
    if (output_available_ <= 0) {
      out[2 * f] = 0.0f;
      out[2 * f + 1] = 0.0f;
      continue;
    }
    out[2 * f] = output_left_[output_read_pos_];
    out[2 * f + 1] = output_right_[output_read_pos_];
    // Each slot is cleared as it is read, so later windows overlap-add onto zero there.
    output_left_[output_read_pos_] = 0.0f;
    output_right_[output_read_pos_] = 0.0f;
    output_read_pos_ = (output_read_pos_ + 1) % ring;
    --output_available_;
  }
}

void CenterCancel::process_frame() {
  const int n = fft_size;
  for (int i = 0; i < n; ++i) {
    spectrum_left_[i] = {input_left_[i] * window_[i], 0.0f};
    spectrum_right_[i] = {input_right_[i] * window_[i], 0.0f};
  }
  fft_radix2(spectrum_left_.data(), n, false);
  fft_radix2(spectrum_right_.data(), n, false);
  const float strength = std::fabs(amount);
  for (int i = 0; i <= n / 2; ++i) {
    const std::complex<float> l = spectrum_left_[i], r = spectrum_right_[i];
    const std::complex<float> mid = (l + r) * 0.5f, side = (l - r) * 0.5f;
    const float mid_mag = magnitude(mid), side_mag = magnitude(side);
    // Silent bins are left as the transform gave them.
    if (mid_mag + side_mag < 1e-10f) continue;
    const float ratio = mid_mag / (mid_mag + side_mag + 1e-10f);
    // The cosine of the phase difference, from the cross product when both bins have a
    // phase; the angles themselves only when one of them is zero.
    const float lr = magnitude(l) * magnitude(r);
    const float cos_d = lr > 0.0f ? std::clamp((l.real() * r.real() + l.imag() * r.imag()) / lr, -1.0f, 1.0f)
                                  : std::cos(wrap_phase(std::atan2(l.imag(), l.real()) - std::atan2(r.imag(), r.real())));
    // g is the gain on the mid. At strength 1, in-phase channels (cos 1) with no side (ratio 1)
    // give 1 - (0.3 + 0.7) = 0, removing the centre. Opposite phase with ratio 0.5 gives 1 - 0.35
    // = 0.65. The max keeps g from going below 0.
    const float g = std::max(0.0f, 1.0f - ((cos_d * 0.5f + 0.5f) * 0.3f + ratio * 0.7f) * strength);
    spectrum_left_[i] = g * mid + side;
    spectrum_right_[i] = g * mid - side;
    // The mirror keeps the spectrum conjugate-symmetric so the inverse transform is real; bins 0
    // and n/2 have no partner.
    if (i > 0 && i < n / 2) {
      spectrum_left_[n - i] = std::conj(spectrum_left_[i]);
      spectrum_right_[n - i] = std::conj(spectrum_right_[i]);
    }
  }
  fft_radix2(spectrum_left_.data(), n, true);
  fft_radix2(spectrum_right_.data(), n, true);
  // With 4096 points and a 1024 hop, scale = 1 / (4 * 0.5) = 0.5.
  const float scale = 1.0f / ((static_cast<float>(n) / static_cast<float>(hop_size)) * 0.5f);
  const int ring = 2 * n;
  for (int j = 0; j < n; ++j) {
    // The window starts at the read position, so its first hop_size samples, now complete, are the
    // next ones read out.
    const int slot = (output_read_pos_ + j) % ring;
    output_left_[slot] += spectrum_left_[j].real() * window_[j] * scale;
    output_right_[slot] += spectrum_right_[j].real() * window_[j] * scale;
  }
  output_available_ += hop_size;
}

void CenterCancel::process_s16(const int16_t* in, int frames, int16_t* out, int* out_frames) {
  *out_frames = frames;
  if (frames <= 0) return;
  const size_t samples = static_cast<size_t>(frames) * 2;
  convert_in_.resize(samples);
  convert_out_.resize(samples);
  for (size_t i = 0; i < samples; ++i) convert_in_[i] = in[i] / 32768.0f;
  int produced = 0;
  process(convert_in_.data(), frames, convert_out_.data(), &produced);
  for (size_t i = 0; i < static_cast<size_t>(produced) * 2; ++i) out[i] = to_short(convert_out_[i]);
  *out_frames = produced;
}

void CALLBACK center_cancel_dsp(HDSP, DWORD channel, void* buffer, DWORD length, void*) {
  BASS_CHANNELINFO info{};
  // Only stereo channels are processed; any other channel passes unchanged.
  if (!BASS_ChannelGetInfo(channel, &info) || info.chans != 2) return;
  const float amount = g_effect_param_values[PARAM_CENTER_CANCEL].load(std::memory_order_relaxed) / 100.0f;
  if (!CenterCancel::instance()) CenterCancel::init(static_cast<int>(info.freq));
  CenterCancel* engine = CenterCancel::instance();
  if (!engine || !engine->ready) return;
  engine->amount = amount;
  int produced = 0;
  if (float_buffer(info)) {
    // In place: every output frame is written after its input frame is read.
    float* samples = static_cast<float*>(buffer);
    // A stereo float frame is 8 bytes.
    engine->process(samples, static_cast<int>(length / 8), samples, &produced);
  } else {
    int16_t* samples = static_cast<int16_t*>(buffer);
    // A stereo 16-bit frame is 4 bytes.
    engine->process_s16(samples, static_cast<int>(length / 4), samples, &produced);
  }
}
