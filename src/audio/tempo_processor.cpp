#include "audio/tempo_processor.h"

#include "audio/soundtouch_processor.h"

#include <new>

TempoProcessor* g_tempo_processor = nullptr;
int g_tempo_algorithm = 0;

namespace {

// Speedy and Signalsmith are not here yet: their processor makes no stream, so that
// opening falls back to SoundTouch as it does for any processor that fails.
class UnavailableProcessor : public TempoProcessor {
 public:
  explicit UnavailableProcessor(int algorithm) : algorithm_(algorithm) {}
  DWORD create_stream(DWORD, float) override { return 0; }
  void release() override {}
  void set_tempo(float percent) override { tempo_ = percent; }
  void set_pitch(float semitones) override { pitch_ = semitones; }
  void set_rate(float factor) override { rate_ = factor; }
  float tempo() const override { return tempo_; }
  float pitch() const override { return pitch_; }
  float rate() const override { return rate_; }
  bool is_active() const override { return false; }
  int algorithm() const override { return algorithm_; }
  double length_seconds() const override { return 0.0; }
  double position_seconds() const override { return 0.0; }
  void seek_seconds(double) override {}
  DWORD source_channel() const override { return 0; }

 private:
  int algorithm_;
  float tempo_ = 0.0f, pitch_ = 0.0f, rate_ = 1.0f;
};

}  // namespace

TempoProcessor* create_tempo_processor(int algorithm) {
  if (algorithm == 1 || algorithm == 2) return new (std::nothrow) UnavailableProcessor(algorithm);
  return new (std::nothrow) SoundTouchProcessor();
}

TempoProcessor* get_tempo_processor() {
  if (!g_tempo_processor) g_tempo_processor = create_tempo_processor(g_tempo_algorithm);
  return g_tempo_processor;
}

void destroy_tempo_processor() {
  if (!g_tempo_processor) return;
  g_tempo_processor->release();
  delete g_tempo_processor;
  g_tempo_processor = nullptr;
}

void set_tempo_algorithm(int algorithm) { g_tempo_algorithm = (algorithm >= 0 && algorithm <= 2) ? algorithm : 0; }
