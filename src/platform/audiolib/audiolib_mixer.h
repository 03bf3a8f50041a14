// The mixing thread: pulls every playing channel, resamples it to the device rate,
// mixes into the output and keeps the marks that tell what is being heard.
#pragma once

#include "platform/audiolib/audiolib_internal.h"
#include "platform/audiolib/audiolib_output.h"

#include <chrono>

namespace audiolib {

// The output while nothing plays: paused at once, given back to the system after a while.
enum class OutputState { running, paused, released };
OutputState output_state();

void start_mixer(std::unique_ptr<Output> out);
void stop_mixer();
// At exit: gives the mixer thread this long to stop, as a callback of the program it
// runs may be waiting for the exiting thread; true when it stopped.
bool stop_mixer_for_exit(std::chrono::milliseconds deadline);

// Played channels, with the channel's lock held.
double heard_frame(Channel& ch);
// Restarts mixing of a played channel at `frame` (seeks its source when it can).
void reset_play(Channel& ch, int64_t frame);
int64_t device_write_frame();

}  // namespace audiolib
