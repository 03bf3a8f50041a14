#include "audio/signalsmith_processor.h"

#include "core/settings.h"
#include "platform/audiolib/bass.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBlockFrames = 1024;

}  // namespace

SignalsmithProcessor::~SignalsmithProcessor() { release(); }

void SignalsmithProcessor::apply_transpose() {
  const float limit = g_signalsmith_tonality_limit > 0 ? g_signalsmith_tonality_limit / sample_rate : 0.0f;
  stretcher.set_transpose_semitones(pitch_semitones, limit);
}

double SignalsmithProcessor::ratio() const {
  return std::clamp((static_cast<double>(tempo_percent) + 100.0) / 100.0 * rate_factor, 0.1, 10.0);
}

// The frames in the input buffers go through the stretcher, `out_frames` of them come
// out and join the FIFO interleaved; a tail call feeds silence instead.
void SignalsmithProcessor::stretch_into_fifo(int in_frames, int out_frames, bool tail) {
  for (int c = 0; c < channels; ++c) {
    output_buffers[c].resize(static_cast<size_t>(out_frames));
    output_pointers[c] = output_buffers[c].data();
    input_pointers[c] = input_buffers[c].data();
  }
  if (tail) stretcher.flush(output_pointers.data(), out_frames);
  else stretcher.process(input_pointers.data(), in_frames, output_pointers.data(), out_frames);
  // Interleaved in one pass, then appended at once: a push per sample cost more than
  // the interleaving.
  interleaved_output.resize(static_cast<size_t>(out_frames) * channels);
  for (int c = 0; c < channels; ++c) {
    const float* from = output_buffers[c].data();
    float* to = interleaved_output.data() + c;
    for (int f = 0; f < out_frames; ++f) to[static_cast<size_t>(f) * channels] = from[f];
  }
  fifo.insert(fifo.end(), interleaved_output.begin(), interleaved_output.end());
}

// The stretcher is fed its latency's worth so the first block heard starts at the
// source's position: the output latency counts at the tempo, so at other tempos than
// 0 that is more or less input than output.
void SignalsmithProcessor::preroll() {
  const int latency = stretcher.input_latency() + stretcher.output_latency();
  if (latency <= 0) return;
  const int wanted = stretcher.input_latency() + static_cast<int>(std::lround(stretcher.output_latency() * ratio()));
  std::vector<float> first(static_cast<size_t>(wanted) * channels);
  const DWORD bytes =
      BASS_ChannelGetData(source, first.data(), static_cast<DWORD>(first.size() * sizeof(float)) | BASS_DATA_FLOAT);
  if (bytes == 0 || bytes == DWORD(-1)) return;
  const int frames = static_cast<int>(bytes / sizeof(float) / channels);
  for (int c = 0; c < channels; ++c) {
    input_buffers[c].resize(static_cast<size_t>(frames));
    output_buffers[c].resize(static_cast<size_t>(latency));
    for (int f = 0; f < frames; ++f) input_buffers[c][f] = first[static_cast<size_t>(f) * channels + c];
    input_pointers[c] = input_buffers[c].data();
    output_pointers[c] = output_buffers[c].data();
  }
  stretcher.process(input_pointers.data(), frames, output_pointers.data(), latency);
}

DWORD SignalsmithProcessor::create_stream(DWORD source_channel, float rate) {
  std::lock_guard<std::mutex> guard(lock);
  source = source_channel;
  sample_rate = rate;
  end_of_source = false;
  fifo.clear();
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(source, &info)) return 0;
  channels = static_cast<int>(info.chans);
  const int r = static_cast<int>(sample_rate);
  const bool cheaper = g_signalsmith_preset == 1;
  const int block = static_cast<int>((cheaper ? 0.1 : 0.12) * r);
  const int interval = static_cast<int>((cheaper ? 0.04 : 0.03) * r);
  stretcher.configure(channels, block, interval, cheaper);
  apply_transpose();
  stretcher.reset();
  input_buffers.assign(static_cast<size_t>(channels), {});
  output_buffers.assign(static_cast<size_t>(channels), {});
  input_pointers.assign(static_cast<size_t>(channels), nullptr);
  output_pointers.assign(static_cast<size_t>(channels), nullptr);
  // The played stream comes before the pre-roll, so that a refusal leaves the source
  // untouched for the processor that takes over.
  output = BASS_StreamCreate(static_cast<DWORD>(r), static_cast<DWORD>(channels), BASS_SAMPLE_FLOAT,
                             signalsmith_stream_proc, this);
  if (!output) return 0;
  preroll();
  return output;
}

bool SignalsmithProcessor::is_active() const {
  std::lock_guard<std::mutex> guard(lock);
  return output != 0;
}

void SignalsmithProcessor::seek_seconds(double seconds) {
  std::lock_guard<std::mutex> guard(lock);
  if (!source) return;
  BASS_ChannelSetPosition(source, BASS_ChannelSeconds2Bytes(source, seconds), BASS_POS_BYTE);
  stretcher.reset();
  apply_transpose();
  fifo.clear();
  end_of_source = false;
  // Primed again, so that what is heard next starts where the seek landed.
  preroll();
}

void SignalsmithProcessor::release() {
  if (const DWORD stream = take_output()) BASS_StreamFree(stream);
  std::lock_guard<std::mutex> guard(lock);
  source = 0;
  fifo.clear();
  for (auto& b : input_buffers) b.clear();
  for (auto& b : output_buffers) b.clear();
  interleaved_output.clear();
  input_pointers.clear();
  output_pointers.clear();
}

bool SignalsmithProcessor::process_block() {
  if (end_of_source || channels == 0 || input_pointers.size() != static_cast<size_t>(channels)) return false;
  interleaved_input.resize(static_cast<size_t>(channels) * kBlockFrames);
  const DWORD bytes = BASS_ChannelGetData(
      source, interleaved_input.data(), static_cast<DWORD>(interleaved_input.size() * sizeof(float)) | BASS_DATA_FLOAT);
  if (bytes == 0 || bytes == DWORD(-1)) {
    end_of_source = true;
    // What the stretcher still holds of the last blocks comes out as the tail.
    const double r = ratio();
    const int tail = static_cast<int>(std::lround(stretcher.input_latency() / r + stretcher.output_latency()));
    if (tail > 0) stretch_into_fifo(0, tail, true);
    return false;
  }
  const int n = static_cast<int>(bytes / sizeof(float) / channels);
  for (int c = 0; c < channels; ++c) {
    input_buffers[c].resize(static_cast<size_t>(n));
    const float* from = interleaved_input.data() + c;
    float* to = input_buffers[c].data();
    for (int f = 0; f < n; ++f) to[f] = from[static_cast<size_t>(f) * channels];
  }
  const int m = std::max(1, static_cast<int>(n / ratio() + 0.5));
  stretch_into_fifo(n, m, false);
  return true;
}

DWORD CALLBACK signalsmith_stream_proc(HSTREAM, void* buffer, DWORD length, void* user) {
  auto* self = static_cast<SignalsmithProcessor*>(user);
  if (!self) return BASS_STREAMPROC_END;
  std::lock_guard<std::mutex> guard(self->lock);
  auto* out = static_cast<float*>(buffer);
  const size_t wanted = length / sizeof(float);
  size_t filled = 0;
  while (filled < wanted) {
    if (!self->fifo.empty()) {
      const size_t n = std::min(wanted - filled, self->fifo.size());
      std::copy_n(self->fifo.begin(), n, out + filled);
      self->fifo.erase(self->fifo.begin(), self->fifo.begin() + static_cast<ptrdiff_t>(n));
      filled += n;
      continue;
    }
    if (self->end_of_source || (!self->process_block() && self->fifo.empty())) break;
  }
  if (filled == 0 && self->end_of_source) return BASS_STREAMPROC_END;
  std::fill(out + filled, out + wanted, 0.0f);
  return static_cast<DWORD>(wanted * sizeof(float));
}
