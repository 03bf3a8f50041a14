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
// Stops the mixer, giving its thread `limit` to leave its loop and its output device
// the rest of it to close. A thread stuck past it (in its device, in a callback of the
// program waiting for the caller) is left running with its output, which it closes as
// it ends; a device that does not close in time keeps only a thread of its own. True
// when no mixer thread is left running.
bool stop_mixer(std::chrono::milliseconds limit);

// Played channels, with the channel's lock held.
double heard_frame(Channel& ch);
// Restarts mixing of a played channel at `frame` (seeks its source when it can).
void reset_play(Channel& ch, int64_t frame);
int64_t device_write_frame();

}  // namespace audiolib
