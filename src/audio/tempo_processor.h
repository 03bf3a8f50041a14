// The tempo processors: every played stream is made by exactly one of them from the
// decoding stream, with tempo and pitch adjustable while it plays.
#pragma once

#include "platform/win32/win32_types.h"

class TempoProcessor {
 public:
  virtual ~TempoProcessor() = default;
  // The stream to play, made from a decoding channel; 0 on failure.
  virtual DWORD create_stream(DWORD source, float sample_rate) = 0;
  virtual void release() = 0;
  virtual void set_tempo(float percent) = 0;
  virtual void set_pitch(float semitones) = 0;
  virtual void set_rate(float factor) = 0;
  virtual float tempo() const = 0;
  virtual float pitch() const = 0;
  virtual float rate() const = 0;
  virtual bool is_active() const = 0;
  virtual int algorithm() const = 0;
  virtual double length_seconds() const = 0;
  virtual double position_seconds() const = 0;
  virtual void seek_seconds(double seconds) = 0;
  virtual DWORD source_channel() const = 0;
};

extern TempoProcessor* g_tempo_processor;  // the current processor, owned; null when none
extern int g_tempo_algorithm;              // 0 SoundTouch, 1 Speedy, 2 Signalsmith

TempoProcessor* create_tempo_processor(int algorithm);
TempoProcessor* get_tempo_processor();
void destroy_tempo_processor();
void set_tempo_algorithm(int algorithm);
