#include "audio/speedy_processor.h"

#include "core/settings.h"
#include "platform/audiolib/bass.h"
#include "platform/speedy/speedy.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBlockFrames = 2048;
constexpr int kReadFrames = 4096;

}  // namespace

SpeedyProcessor::~SpeedyProcessor() { release(); }

bool SpeedyProcessor::open_sonic_stream() {
  sonic_stream = speedy_create_stream(static_cast<int>(sample_rate), channels);
  if (!sonic_stream) return false;
  if (nonlinear_speedup) speedy_enable_nonlinear_speedup(sonic_stream, 1.0f);
  apply_params();
  return true;
}

DWORD SpeedyProcessor::create_stream(DWORD source_channel, float rate) {
  std::lock_guard<std::mutex> guard(lock);
  source = source_channel;
  sample_rate = rate;
  end_of_source = false;
  fifo.clear();
  nonlinear_speedup = g_speedy_nonlinear_speedup;
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(source, &info)) return 0;
  channels = static_cast<int>(info.chans);
  if (!open_sonic_stream()) return 0;
  output = BASS_StreamCreate(static_cast<DWORD>(sample_rate), static_cast<DWORD>(channels), BASS_SAMPLE_FLOAT,
                             speedy_stream_proc, this);
  if (!output) {
    speedy_destroy_stream(sonic_stream);
    sonic_stream = nullptr;
    return 0;
  }
  return output;
}

void SpeedyProcessor::apply_params() {
  if (!sonic_stream) return;
  const float speed = std::clamp((tempo_percent + 100.0f) / 100.0f * rate_factor, 0.1f, 6.0f);
  speedy_set_speed(sonic_stream, speed);
  sonicSetPitch(speedy_sonic_stream(sonic_stream), std::pow(2.0f, pitch_semitones / 12.0f));
}

bool SpeedyProcessor::is_active() const {
  std::lock_guard<std::mutex> guard(lock);
  return sonic_stream != nullptr;
}

void SpeedyProcessor::seek_seconds(double seconds) {
  std::lock_guard<std::mutex> guard(lock);
  if (!source || !sonic_stream) return;
  BASS_ChannelSetPosition(source, BASS_ChannelSeconds2Bytes(source, seconds), BASS_POS_BYTE | BASS_POS_FLUSH);
  speedy_destroy_stream(sonic_stream);
  sonic_stream = nullptr;
  open_sonic_stream();
  fifo.clear();
  end_of_source = false;
}

void SpeedyProcessor::release() {
  if (const DWORD stream = take_output()) BASS_StreamFree(stream);
  std::lock_guard<std::mutex> guard(lock);
  if (sonic_stream) speedy_destroy_stream(sonic_stream);
  sonic_stream = nullptr;
  source = 0;
  fifo.clear();
}

void SpeedyProcessor::drain() {
  scratch.resize(static_cast<size_t>(channels) * kReadFrames);
  for (;;) {
    const int frames = speedy_read_float(sonic_stream, scratch.data(), kReadFrames);
    if (frames <= 0) break;
    fifo.insert(fifo.end(), scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(frames) * channels);
  }
}

bool SpeedyProcessor::process_block() {
  if (end_of_source || !sonic_stream) return false;
  input_block.resize(static_cast<size_t>(channels) * kBlockFrames);
  const DWORD bytes = BASS_ChannelGetData(source, input_block.data(),
                                          static_cast<DWORD>(input_block.size() * sizeof(float)) | BASS_DATA_FLOAT);
  if (bytes == 0 || bytes == DWORD(-1)) {
    end_of_source = true;
    speedy_flush(sonic_stream);
    drain();
    return false;
  }
  speedy_write_float(sonic_stream, input_block.data(), static_cast<int>(bytes / sizeof(float) / channels));
  drain();
  return true;
}

DWORD CALLBACK speedy_stream_proc(HSTREAM, void* buffer, DWORD length, void* user) {
  auto* self = static_cast<SpeedyProcessor*>(user);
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
    if (self->end_of_source || (!self->process_block() && self->fifo.empty())) {
      std::fill(out + filled, out + wanted, 0.0f);
      filled = wanted;
    }
  }
  DWORD result = static_cast<DWORD>(wanted * sizeof(float));
  if (self->end_of_source && self->fifo.empty()) result |= BASS_STREAMPROC_END;
  return result;
}
