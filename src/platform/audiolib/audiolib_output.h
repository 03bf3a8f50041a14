// Output devices of the mixer: an SDL2 device fed from our own thread, or a null
// device that consumes frames at the pace of the clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audiolib {

class Output {
 public:
  virtual ~Output() = default;
  // Output frames heard so far.
  virtual int64_t played() = 0;
  // Start frame of the next block (moves on when the device ran dry).
  virtual int64_t block_start() { return written_; }
  virtual void write(const float* stereo, int frames) = 0;
  // Nothing plays any more: what was written and not yet played is cut to its next
  // `frames`, faded to silence.
  virtual void fade_out(int /*frames*/) {}
  // Nothing plays and what was written has been handed over: the device stops asking
  // for sound. The next write starts it again.
  virtual void pause() {}
  // Nothing has played for a while: the device is given back, so that its own thread
  // sleeps too (a paused SDL device goes on playing silence).
  virtual void release() {}
  // Before the first write after a pause or a release: that write may open the device
  // anew, its sound queued before the device starts.
  virtual void resume() {}
  // From another thread: the mixer is stopping, and a write under way waits for
  // nothing it can do without.
  virtual void stop_soon() {}
  int64_t written() const { return written_; }
  int rate() const { return rate_; }

 protected:
  int64_t written_ = 0;
  int rate_ = 44100;
};

std::unique_ptr<Output> open_null_output(int rate);
// `index` into sdl_output_devices(), -1 for the system default; null when SDL cannot
// open it.
std::unique_ptr<Output> open_sdl_output(int index, int rate);

// SDL's output devices: those of SDL's own driver, or, when SDL_AUDIODRIVER names several
// drivers ("pulseaudio,alsa"), those of each named driver in turn, in SDL's order.
std::vector<std::string> sdl_output_devices();
// The index of the system default in that list; -1 when the list is empty.
int sdl_default_output();

}  // namespace audiolib
