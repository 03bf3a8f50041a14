// What the transport and the Video menu do to a playing video. Without a player
// every one of them does nothing.
#pragma once

#include <string>

void video_pause();
void video_resume();
// Pause flipped from what the player last said.
void video_toggle_pause();
void video_seek_relative(double seconds);
void video_seek_absolute(double seconds);
void video_set_mute(bool muted);
// Linear, 1.0 unchanged; up to 4.0 amplified.
void video_set_volume(float volume);

// The Video menu's commands, each announcing its result.
void video_cycle_audio();
void video_cycle_subtitles();
// 0 or less: subtitles off; else the n-th subtitle track.
void video_select_subtitle(int n);
bool video_add_subtitle(const std::wstring& path);
void video_cycle_aspect();
void video_screenshot();

// Which aspect the last cycle chose (0 Auto); kept from one video to the next.
extern int g_aspect_index;
