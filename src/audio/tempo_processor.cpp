#include "audio/tempo_processor.h"

#include "audio/signalsmith_processor.h"
#include "audio/soundtouch_processor.h"
#include "audio/speedy_processor.h"

#include <new>

TempoProcessor* g_tempo_processor = nullptr;
int g_tempo_algorithm = 0;

TempoProcessor* create_tempo_processor(int algorithm) {
  if (algorithm == 1) return new (std::nothrow) SpeedyProcessor();
  if (algorithm == 2) return new (std::nothrow) SignalsmithProcessor();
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
