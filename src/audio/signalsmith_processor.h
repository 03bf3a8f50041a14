// Tempo processor 2: our own phase-vocoder stretcher, fed from the decoding stream in
// blocks stretched to the tempo's length and played from a FIFO by a user stream on
// the mixing thread.
#pragma once

#include "audio/tempo_processor.h"
#include "platform/audiolib/bass.h"
#include "platform/stretch/time_stretcher.h"

#include <deque>
#include <mutex>
#include <vector>

class SignalsmithProcessor : public TempoProcessor {
 public:
  ~SignalsmithProcessor() override;
  DWORD create_stream(DWORD source, float sample_rate) override;
  void release() override;
  void set_tempo(float percent) override;
  void set_pitch(float semitones) override;
  void set_rate(float factor) override;
  float tempo() const override;
  float pitch() const override;
  float rate() const override;
  bool is_active() const override;
  int algorithm() const override { return 2; }
  double length_seconds() const override;
  double position_seconds() const override;
  void seek_seconds(double seconds) override;
  DWORD source_channel() const override;

  // Runs the next block with `lock` held; false when nothing more comes.
  bool process_block();

 private:
  friend DWORD CALLBACK signalsmith_stream_proc(HSTREAM handle, void* buffer, DWORD length, void* user);
  void apply_transpose();
  void stretch_into_fifo(int in_frames, int out_frames, bool tail);
  void preroll();
  DWORD take_output();
  double ratio() const;

  DWORD source = 0;
  DWORD output = 0;
  stretch::TimeStretcher stretcher;
  float sample_rate = 44100.0f;
  int channels = 2;
  float tempo_percent = 0.0f;
  float pitch_semitones = 0.0f;
  float rate_factor = 1.0f;
  bool end_of_source = false;
  mutable std::mutex lock;
  std::vector<float> interleaved_input;
  std::vector<float*> input_pointers, output_pointers;
  std::vector<std::vector<float>> input_buffers, output_buffers;
  std::deque<float> fifo;
  std::vector<float> interleaved_output;  // a block on its way into the FIFO
};

DWORD CALLBACK signalsmith_stream_proc(HSTREAM handle, void* buffer, DWORD length, void* user);
