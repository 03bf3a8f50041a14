// What tests may ask the library beyond its public calls.
#pragma once

// Channels of every kind (streams, sources owned by other streams, recordings) not yet freed.
int audiolib_live_channel_count();

// Makes one of the compressed encoders ("mp3", "ogg", "flac") act as a missing add-on:
// its start call fails with BASS_ERROR_NOTAVAIL until it is made available again.
void audiolib_set_encoder_missing(const char* name, bool missing);

// The output device: 0 running, 1 paused (nothing plays), 2 given back to the system
// (nothing has played for a while); the mixer thread sleeps in the last two.
int audiolib_output_state();
