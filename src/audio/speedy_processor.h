// Tempo processor 1: the nonlinear speech speed-up kit over sonic, fed from the
// decoding stream and played from a FIFO by a user stream on the mixing thread.
#pragma once

#include "audio/fifo_tempo_processor.h"
#include "platform/audiolib/bass.h"

#include <deque>
#include <mutex>
#include <vector>

struct SpeedyStream;

class SpeedyProcessor : public FifoTempoProcessor {
 public:
  ~SpeedyProcessor() override;
  DWORD create_stream(DWORD source, float sample_rate) override;
  void release() override;
  bool is_active() const override;
  int algorithm() const override { return 1; }
  void seek_seconds(double seconds) override;

  // Runs the next block with `lock` held; false when nothing more comes.
  bool process_block();

 private:
  friend DWORD CALLBACK speedy_stream_proc(HSTREAM handle, void* buffer, DWORD length, void* user);
  void params_changed(bool) override { apply_params(); }
  void apply_params();
  bool open_sonic_stream();
  void drain();

  SpeedyStream* sonic_stream = nullptr;
  bool nonlinear_speedup = true;
  std::vector<float> input_block;
  std::vector<float> scratch;
};

DWORD CALLBACK speedy_stream_proc(HSTREAM handle, void* buffer, DWORD length, void* user);
