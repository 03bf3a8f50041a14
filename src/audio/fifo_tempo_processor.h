// What the Speedy and Signalsmith processors share: a decoding source, a user stream
// played from a FIFO on the mixing thread, tempo, pitch and rate, and one lock that
// every operation and the stream procedure take.
#pragma once

#include "audio/tempo_processor.h"

#include <deque>
#include <mutex>

class FifoTempoProcessor : public TempoProcessor {
 public:
  void set_tempo(float percent) override;
  void set_pitch(float semitones) override;
  void set_rate(float factor) override;
  float tempo() const override;
  float pitch() const override;
  float rate() const override;
  double length_seconds() const override;
  double position_seconds() const override;
  DWORD source_channel() const override;

 protected:
  // Called with `lock` held after tempo, pitch or rate changed.
  virtual void params_changed(bool pitch_changed) = 0;
  // The played stream, taken under `lock` and freed outside it: freeing waits for a
  // running stream procedure, which may itself be waiting for `lock`.
  DWORD take_output();

  DWORD source = 0;
  DWORD output = 0;
  float sample_rate = 44100.0f;
  int channels = 2;
  float tempo_percent = 0.0f;
  float pitch_semitones = 0.0f;
  float rate_factor = 1.0f;
  bool end_of_source = false;
  mutable std::mutex lock;
  std::deque<float> fifo;
};
