// The nonlinear speech speed-up kit: a speed-up stream over sonic whose speed, when
// the nonlinear speed-up is on, follows the sound: steady stretches (silences, held
// vowels) are compressed more than onsets and changes, so the same overall speed
// keeps fast speech easier to follow. Off, the speed is uniform.
#pragma once

#include <sonic.h>

struct SpeedyStream;

// A stream for interleaved float frames; null when sonic cannot make one.
SpeedyStream* speedy_create_stream(int sample_rate, int channels);
void speedy_destroy_stream(SpeedyStream* stream);
// The weight of the speech-dependent speed profile against a uniform speed, 0 to 1
// (1 fully nonlinear); 0 switches it off.
void speedy_enable_nonlinear_speedup(SpeedyStream* stream, float factor);
// 1.0 unchanged, 2.0 twice as fast; in nonlinear mode the average over the sound.
void speedy_set_speed(SpeedyStream* stream, float speed);
float speedy_speed(const SpeedyStream* stream);
// Interleaved frames in; false when sonic refused them.
bool speedy_write_float(SpeedyStream* stream, const float* samples, int frames);
// Processes everything written so far, so the following reads return the tail.
bool speedy_flush(SpeedyStream* stream);
// Up to `max_frames` interleaved frames out; 0 when nothing is ready.
int speedy_read_float(SpeedyStream* stream, float* samples, int max_frames);
// The sonic stream underneath, for the settings the kit leaves to sonic (pitch).
sonicStream speedy_sonic_stream(SpeedyStream* stream);
