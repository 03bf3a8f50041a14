// Tempo processor 1: the nonlinear speech speed-up kit over sonic, fed from the
// decoding stream and played from a FIFO by a user stream on the mixing thread.
#pragma once

#include "audio/tempo_processor.h"
#include "platform/audiolib/bass.h"

#include <deque>
#include <mutex>
#include <vector>

struct SpeedyStream;

class SpeedyProcessor : public TempoProcessor {
 public:
  ~SpeedyProcessor() override;
  DWORD create_stream(DWORD source, float sample_rate) override;
  void release() override;
  void set_tempo(float percent) override;
  void set_pitch(float semitones) override;
  void set_rate(float factor) override;
  float tempo() const override;
  float pitch() const override;
  float rate() const override;
  bool is_active() const override;
  int algorithm() const override { return 1; }
  double length_seconds() const override;
  double position_seconds() const override;
  void seek_seconds(double seconds) override;
  DWORD source_channel() const override;

  // Runs the next block with `lock` held; false when nothing more comes.
  bool process_block();

 private:
  friend DWORD CALLBACK speedy_stream_proc(HSTREAM handle, void* buffer, DWORD length, void* user);
  void apply_params();
  bool open_sonic_stream();
  void drain();
  DWORD take_output();

  DWORD source = 0;
  DWORD output = 0;
  SpeedyStream* sonic_stream = nullptr;
  float sample_rate = 44100.0f;
  int channels = 2;
  float tempo_percent = 0.0f;
  float pitch_semitones = 0.0f;
  float rate_factor = 1.0f;
  bool end_of_source = false;
  bool nonlinear_speedup = true;
  mutable std::mutex lock;
  std::vector<float> input_block;
  std::deque<float> fifo;
  std::vector<float> scratch;
};

DWORD CALLBACK speedy_stream_proc(HSTREAM handle, void* buffer, DWORD length, void* user);
