/*
 * Uniformly partitioned convolution reverb. load_ir, on the UI thread, decodes an impulse response
 * into per-partition spectra and swaps it in under lock_. convolution_dsp, on the audio thread,
 * calls prepare when a response is loaded but the buffers are not sized for it yet, then feeds
 * process. process gathers kBlockSize-frame blocks, and convolve_block multiplies each block's
 * spectrum against every partition through a ring of past block spectra. The result is
 * overlap-added into the output. process only tries the lock, so a buffer arriving while load_ir
 * or prepare holds it is left unchanged.
 */
#include "audio/convolution_reverb.h"

#include "audio/effect_params.h"
#include "audio/sample_convert.h"
#include "audio/fft_radix2.h"
#include "platform/win32/win32_owner_checks.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

std::unique_ptr<ConvolutionReverb> g_convolution;

// Decodes up to `frames` frames, keeping the first two channels (a mono file gives both
// the same samples); false when the first request fails. A short read leaves zeros.
bool read_two_channels(HSTREAM stream, int channels, int frames, std::vector<float>& left, std::vector<float>& right) {
  // assign zero-fills, so frames no read reaches stay silent.
  left.assign(static_cast<size_t>(frames), 0.0f);
  right.assign(static_cast<size_t>(frames), 0.0f);
  constexpr int kPiece = 16384;
  std::vector<float> piece(static_cast<size_t>(kPiece) * channels);
  int done = 0;
  while (done < frames) {
    const int want = std::min(kPiece, frames - done);
    // Requests are in bytes: 4 per float sample times the channel count.
    const DWORD r = BASS_ChannelGetData(stream, piece.data(), static_cast<DWORD>(want) * channels * 4);
    if (r == DWORD(-1)) return done > 0;
    // Bytes back to whole frames; a partial frame at the end is dropped.
    const int got = static_cast<int>(r / (static_cast<DWORD>(channels) * 4));
    if (got <= 0) break;
    for (int f = 0; f < got; ++f) {
      left[static_cast<size_t>(done + f)] = piece[static_cast<size_t>(f) * channels];
      right[static_cast<size_t>(done + f)] = piece[static_cast<size_t>(f) * channels + (channels > 1 ? 1 : 0)];
    }
    done += got;
  }
  return true;
}

// One channel of the response, zero-padded to whole partitions, as partition spectra.
std::vector<std::vector<std::complex<float>>> partition_spectra(const std::vector<float>& samples, int partitions) {
  // Only the first B points of each transform carry samples; the zeros after them keep the product
  // of two blocks from wrapping around.
  constexpr int B = ConvolutionReverb::kBlockSize, N = ConvolutionReverb::kFftSize;
  const int frames = static_cast<int>(samples.size());
  std::vector<std::vector<std::complex<float>>> spectra(static_cast<size_t>(partitions));
  std::vector<std::complex<float>> work(N);
  for (int p = 0; p < partitions; ++p) {
    std::fill(work.begin(), work.end(), std::complex<float>(0.0f, 0.0f));
    for (int k = 0; k < B && p * B + k < frames; ++k) work[static_cast<size_t>(k)] = {samples[static_cast<size_t>(p * B + k)], 0.0f};
    fft_radix2(work.data(), N, false);
    // Only the first kBins bins are kept; convolve_block rebuilds the upper half by mirroring.
    spectra[static_cast<size_t>(p)].assign(work.begin(), work.begin() + ConvolutionReverb::kBins);
  }
  return spectra;
}

// acc += a * b, written out by parts.
inline void multiply_add(std::complex<float>& acc, std::complex<float> a, std::complex<float> b) {
  acc = {acc.real() + a.real() * b.real() - a.imag() * b.imag(), acc.imag() + a.real() * b.imag() + a.imag() * b.real()};
}

}  // namespace

ConvolutionReverb* ConvolutionReverb::instance() {
  // nothrow: a failed allocation returns null, convolution_dsp then does nothing, and the next
  // call tries again.
  if (!g_convolution) g_convolution.reset(new (std::nothrow) ConvolutionReverb());
  return g_convolution.get();
}

bool ConvolutionReverb::load_ir(const wchar_t* path) {
  SORVELIN_EXPECT_UI_THREAD();
  if (!path || !*path) return false;
  const HSTREAM stream =
      BASS_StreamCreateFile(FALSE, path, 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE);
  if (!stream) return false;
  BASS_CHANNELINFO info{};
  const QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
  if (!BASS_ChannelGetInfo(stream, &info) || info.chans == 0 || info.freq == 0 || length == QWORD(-1) ||
      length < 1 || length > kMaxDecodedBytes) {
    BASS_StreamFree(stream);
    return false;
  }
  const int channels = static_cast<int>(info.chans);
  // Frames in the file: bytes divided by channels times 4 bytes per float sample.
  const uint64_t whole = length / (static_cast<uint64_t>(channels) * 4);
  // The response is cut to the smaller of kMaxSeconds at the file's own rate and kMaxFrames.
  const uint64_t bound = std::min<uint64_t>(static_cast<uint64_t>(kMaxSeconds) * info.freq, kMaxFrames);
  const int frames = static_cast<int>(std::min<uint64_t>(whole, bound));
  std::vector<float> left, right;
  // A length shorter than one frame gives 0 frames: the load succeeds with no partitions, and
  // process then leaves the audio untouched.
  const bool read = frames == 0 || read_two_channels(stream, channels, frames, left, right);
  BASS_StreamFree(stream);
  if (!read) return false;

  auto ir = std::make_unique<ImpulseResponse>();
  ir->path = path;
  ir->sample_rate = static_cast<int32_t>(info.freq);
  ir->channels = channels;
  ir->frames = frames;
  // Rounded up: a response 2.5 blocks long gives 3 partitions, the last one zero-padded.
  ir->partition_count = (frames + kBlockSize - 1) / kBlockSize;
  ir->spectra_left = partition_spectra(left, ir->partition_count);
  // A mono response shares the left spectra for both channels.
  ir->spectra_right = channels > 1 ? partition_spectra(right, ir->partition_count) : ir->spectra_left;
  {
    std::lock_guard<std::mutex> guard(lock_);
    ir_.swap(ir);
    // Clearing ready_ makes the next convolution_dsp call run prepare, which sizes the delay lines
    // for the new partition count.
    ready_.store(false, std::memory_order_release);
    ir_loaded_.store(true, std::memory_order_release);
  }
  return true;  // the old response is freed here, outside the lock
}

void ConvolutionReverb::prepare(int rate) {
  std::lock_guard<std::mutex> guard(lock_);
  sample_rate_ = rate;
  input_left_.resize(kFftSize);
  input_right_.resize(kFftSize);
  fft_work_.resize(kFftSize);
  accum_left_.resize(kFftSize);
  accum_right_.resize(kFftSize);
  overlap_left_.resize(kFftSize);
  overlap_right_.resize(kFftSize);
  // Delay lines are sized only when a response exists; each slot holds kBins bins.
  const size_t partitions = ir_ ? static_cast<size_t>(ir_->partition_count) : 0;
  if (partitions > 0) {
    delay_line_left_.resize(partitions);
    delay_line_right_.resize(partitions);
    for (auto* line : {&delay_line_left_, &delay_line_right_})
      for (auto& slot : *line) slot.resize(kBins);
  }
  input_fill_ = 0;
  delay_line_pos_ = 0;
  // ready_ is set last, once the buffers fit the current response.
  ready_.store(true, std::memory_order_release);
}

void ConvolutionReverb::process(float* samples, int frames) {
  // try_to_lock keeps the audio thread from ever waiting on load_ir or prepare.
  std::unique_lock<std::mutex> guard(lock_, std::try_to_lock);
  if (!guard.owns_lock()) return;
  if (!ready_.load(std::memory_order_relaxed) || !ir_loaded_.load(std::memory_order_relaxed) || !ir_ ||
      ir_->partition_count == 0 || delay_line_left_.size() < static_cast<size_t>(ir_->partition_count))
    return;
  // wet 30 gives dry 0.7; gain_db -6 gives a factor of about 0.5, applied to the wet part only.
  const float wet = wet_percent / 100.0f, dry = 1.0f - wet;
  const float gain = std::pow(10.0f, gain_db / 20.0f);
  for (int f = 0; f < frames; ++f) {
    float& l = samples[2 * f];
    float& r = samples[2 * f + 1];
    input_left_[input_fill_] = l;
    input_right_[input_fill_] = r;
    // The wet sample read at input_fill_ comes from blocks already convolved, so the reverb lags
    // the dry sound by one block.
    l = gain * overlap_left_[input_fill_] * wet + l * dry;
    r = gain * overlap_right_[input_fill_] * wet + r * dry;
    // Every kBlockSize frames a block is convolved, and convolve_block resets input_fill_.
    if (++input_fill_ >= kBlockSize) convolve_block();
  }
}

void ConvolutionReverb::convolve_block() {
  constexpr int B = kBlockSize, N = kFftSize;
  const int partitions = ir_->partition_count;
  const std::vector<float>* inputs[2] = {&input_left_, &input_right_};
  std::vector<std::vector<std::complex<float>>>* lines[2] = {&delay_line_left_, &delay_line_right_};
  const std::vector<std::vector<std::complex<float>>>* spectra[2] = {&ir_->spectra_left, &ir_->spectra_right};
  std::vector<std::complex<float>>* accums[2] = {&accum_left_, &accum_right_};
  std::vector<float>* overlaps[2] = {&overlap_left_, &overlap_right_};
  for (int c = 0; c < 2; ++c) {
    // The block fills the first B points and the rest are zeroed for a linear convolution.
    for (int k = 0; k < B; ++k) fft_work_[k] = {(*inputs[c])[k], 0.0f};
    std::fill(fft_work_.begin() + B, fft_work_.end(), std::complex<float>(0.0f, 0.0f));
    fft_radix2(fft_work_.data(), N, false);
    // The newest block's spectrum overwrites the oldest in the ring at delay_line_pos_.
    std::copy_n(fft_work_.begin(), kBins, (*lines[c])[delay_line_pos_].begin());

    // Real input and response: the upper half of the product mirrors the lower.
    std::vector<std::complex<float>>& acc = *accums[c];
    std::fill(acc.begin(), acc.end(), std::complex<float>(0.0f, 0.0f));
    for (int j = 0; j < partitions; ++j) {
      // Partition j meets the block from j blocks ago: with 4 partitions and position 1, j = 0..3
      // reads slots 1, 0, 3 and 2.
      const int slot = (partitions + delay_line_pos_ - j) % partitions;
      const std::complex<float>* x = (*lines[c])[slot].data();
      const std::complex<float>* h = (*spectra[c])[j].data();
      for (int k = 0; k <= N / 2; ++k) multiply_add(acc[k], x[k], h[k]);
    }
    for (int k = 1; k < N / 2; ++k) acc[N - k] = std::conj(acc[k]);
    fft_radix2(acc.data(), N, true);

    std::vector<float>& overlap = *overlaps[c];
    // The first half adds the tail kept from the previous block; the second half is stored as the
    // tail for the next.
    for (int k = 0; k < B; ++k) overlap[k] = overlap[B + k] + acc[k].real();
    for (int k = 0; k < B; ++k) overlap[B + k] = acc[B + k].real();
  }
  // The next block goes into the following ring slot.
  delay_line_pos_ = (delay_line_pos_ + 1) % partitions;
  input_fill_ = 0;
}

std::wstring ConvolutionReverb::ir_path() const {
  std::lock_guard<std::mutex> guard(lock_);
  return ir_ ? ir_->path : std::wstring();
}
int32_t ConvolutionReverb::ir_frames() const {
  std::lock_guard<std::mutex> guard(lock_);
  return ir_ ? ir_->frames : 0;
}
int32_t ConvolutionReverb::ir_channels() const {
  std::lock_guard<std::mutex> guard(lock_);
  // Without a response, 2 channels and 44100 Hz are reported as defaults.
  return ir_ ? ir_->channels : 2;
}
int32_t ConvolutionReverb::ir_sample_rate() const {
  std::lock_guard<std::mutex> guard(lock_);
  return ir_ ? ir_->sample_rate : 44100;
}
int32_t ConvolutionReverb::partition_count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return ir_ ? ir_->partition_count : 0;
}

void CALLBACK convolution_dsp(HDSP, DWORD channel, void* buffer, DWORD length, void*) {
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(channel, &info) || info.chans != 2) return;
  ConvolutionReverb* engine = ConvolutionReverb::instance();
  if (!engine) return;
  // Runs on the audio thread at the channel's rate, once after each load.
  if (engine->ir_loaded() && !engine->ready()) engine->prepare(static_cast<int>(info.freq));
  engine->wet_percent = g_effect_param_values[PARAM_CONV_MIX].load(std::memory_order_relaxed);
  engine->gain_db = g_effect_param_values[PARAM_CONV_GAIN].load(std::memory_order_relaxed);
  if (float_buffer(info)) {
    engine->process(static_cast<float*>(buffer), static_cast<int>(length / 8));
    return;
  }
  int16_t* shorts = static_cast<int16_t*>(buffer);
  // For 16-bit data, length / 2 is the sample count and length / 4 the stereo frame count.
  const size_t samples = length / 2;
  // scratch_ lives in the engine and is reused for each 16-bit buffer.
  std::vector<float>& scratch = engine->scratch_;
  scratch.resize(samples);
  for (size_t i = 0; i < samples; ++i) scratch[i] = shorts[i] / 32768.0f;
  engine->process(scratch.data(), static_cast<int>(length / 4));
  for (size_t i = 0; i < samples; ++i) shorts[i] = to_short(scratch[i]);
}
