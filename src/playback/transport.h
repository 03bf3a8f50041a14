// Play, pause, stop, next and previous, seeking, volume, mute and repeat, on the engine
// that holds the current entry.
#pragma once

void play_next(bool play);
void play_previous();
void skip_tracks(int count);
void start_playback();
void pause_playback();
void toggle_play_pause();
void stop_playback();
void seek_relative(double delta_seconds);
void seek_absolute(double seconds);
double current_position_seconds();
void set_volume(float volume);
void toggle_mute();
void cycle_repeat_mode();
