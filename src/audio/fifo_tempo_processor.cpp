#include "audio/fifo_tempo_processor.h"

#include "platform/audiolib/bass.h"

namespace {

double source_seconds(DWORD source, QWORD bytes) {
  return bytes == static_cast<QWORD>(-1) ? 0.0 : BASS_ChannelBytes2Seconds(source, bytes);
}

}  // namespace

DWORD FifoTempoProcessor::take_output() {
  std::lock_guard<std::mutex> guard(lock);
  const DWORD stream = output;
  output = 0;
  return stream;
}

void FifoTempoProcessor::set_tempo(float percent) {
  std::lock_guard<std::mutex> guard(lock);
  tempo_percent = percent;
  params_changed(false);
}

void FifoTempoProcessor::set_pitch(float semitones) {
  std::lock_guard<std::mutex> guard(lock);
  pitch_semitones = semitones;
  params_changed(true);
}

void FifoTempoProcessor::set_rate(float factor) {
  std::lock_guard<std::mutex> guard(lock);
  rate_factor = factor;
  params_changed(false);
}

float FifoTempoProcessor::tempo() const {
  std::lock_guard<std::mutex> guard(lock);
  return tempo_percent;
}

float FifoTempoProcessor::pitch() const {
  std::lock_guard<std::mutex> guard(lock);
  return pitch_semitones;
}

float FifoTempoProcessor::rate() const {
  std::lock_guard<std::mutex> guard(lock);
  return rate_factor;
}

DWORD FifoTempoProcessor::source_channel() const {
  std::lock_guard<std::mutex> guard(lock);
  return source;
}

double FifoTempoProcessor::length_seconds() const {
  std::lock_guard<std::mutex> guard(lock);
  return source ? source_seconds(source, BASS_ChannelGetLength(source, BASS_POS_BYTE)) : 0.0;
}

double FifoTempoProcessor::position_seconds() const {
  std::lock_guard<std::mutex> guard(lock);
  return source ? source_seconds(source, BASS_ChannelGetPosition(source, BASS_POS_BYTE)) : 0.0;
}
