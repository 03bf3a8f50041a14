// Tempo processor 2: our own phase-vocoder stretcher, fed from the decoding stream in
// blocks stretched to the tempo's length and played from a FIFO by a user stream on
// the mixing thread.
#pragma once

#include "audio/fifo_tempo_processor.h"
#include "platform/audiolib/bass.h"
#include "platform/stretch/time_stretcher.h"

#include <deque>
#include <mutex>
#include <vector>

class SignalsmithProcessor : public FifoTempoProcessor {
 public:
  ~SignalsmithProcessor() override;
  DWORD create_stream(DWORD source, float sample_rate) override;
  void release() override;
  bool is_active() const override;
  int algorithm() const override { return 2; }
  void seek_seconds(double seconds) override;

  // Runs the next block with `lock` held; false when nothing more comes.
  bool process_block();

 private:
  friend DWORD CALLBACK signalsmith_stream_proc(HSTREAM handle, void* buffer, DWORD length, void* user);
  // Tempo and rate are read as each block is stretched; only the pitch is handed on.
  void params_changed(bool pitch_changed) override {
    if (pitch_changed) apply_transpose();
  }
  void apply_transpose();
  void stretch_into_fifo(int in_frames, int out_frames, bool tail);
  void preroll();
  double ratio() const;

  stretch::TimeStretcher stretcher;
  std::vector<float> interleaved_input;
  std::vector<float*> input_pointers, output_pointers;
  std::vector<std::vector<float>> input_buffers, output_buffers;
  std::vector<float> interleaved_output;  // a block on its way into the FIFO
};

DWORD CALLBACK signalsmith_stream_proc(HSTREAM handle, void* buffer, DWORD length, void* user);
