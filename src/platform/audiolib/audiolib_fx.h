// Built-in effects: one processing object per attached effect, run as a stage of the
// channel's DSP chain on interleaved float frames.
#pragma once

#include "platform/audiolib/audiolib_internal.h"
#include "platform/audiolib/bass_fx.h"

#include <memory>

namespace audiolib {

class Effect {
 public:
  virtual ~Effect() = default;
  // Checks and takes a parameter block; false leaves the old one in place.
  virtual bool set_params(const void* params) = 0;
  virtual void get_params(void* params) const = 0;
  virtual void process(float* frames, int count) = 0;
  virtual void reset() = 0;
};

// Null for an unknown type.
std::unique_ptr<Effect> make_effect(DWORD type, int rate, int chans);
std::unique_ptr<Effect> make_freeverb(int rate, int chans);
std::unique_ptr<Effect> make_dx8_reverb(int rate, int chans);
std::unique_ptr<Effect> make_i3dl2_reverb(int rate, int chans);
std::unique_ptr<Effect> make_echo(int rate, int chans);
std::unique_ptr<Effect> make_peak_eq(int rate, int chans);
std::unique_ptr<Effect> make_compressor(int rate, int chans);
std::unique_ptr<Effect> make_volume(int rate, int chans);

// True when channel c (0-based) is selected by an effect's lChannel value.
inline bool channel_selected(int selection, int c) {
  if (selection == -1 || selection == 0) return true;
  return c < 31 && (selection & (1 << c));
}

// Inserts a built-in stage into a channel's chain by priority, sharing the order
// rule of the program's DSP procedures; the channel's lock must be held.
DWORD add_builtin_stage(Channel& ch, int priority, std::function<void(float*, int)> fn);
bool remove_builtin_stage(Channel& ch, DWORD handle);

}  // namespace audiolib
