// The default processor: the library's tempo stream, tuned by the [SoundTouch] settings.
#pragma once

#include "audio/tempo_processor.h"

class SoundTouchProcessor : public TempoProcessor {
 public:
  ~SoundTouchProcessor() override;
  DWORD create_stream(DWORD source, float sample_rate) override;
  void release() override;
  void set_tempo(float percent) override;
  void set_pitch(float semitones) override;
  void set_rate(float factor) override;
  float tempo() const override { return tempo_percent; }
  float pitch() const override { return pitch_semitones; }
  float rate() const override { return rate_factor; }
  bool is_active() const override { return tempo_stream != 0; }
  int algorithm() const override { return 0; }
  double length_seconds() const override;
  double position_seconds() const override;
  void seek_seconds(double seconds) override;
  DWORD source_channel() const override { return source; }

 private:
  DWORD source = 0;
  DWORD tempo_stream = 0;
  float sample_rate = 44100.0f;
  float tempo_percent = 0.0f;
  float pitch_semitones = 0.0f;
  float rate_factor = 1.0f;
};
