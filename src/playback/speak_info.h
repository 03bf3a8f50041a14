// One spoken fact about what is playing, at once and interrupting: the times, the
// location, each tag, the format and the duration.
#pragma once

#include <string>

void speak_elapsed();
void speak_remaining();
void speak_total_time();
void speak_location();
void speak_now_playing();
void speak_artist();
void speak_album();
void speak_year();
void speak_track_number();
void speak_genre();
void speak_comment();
void speak_format();
void speak_duration();

// The name of ID3v1 genre byte `genre` from the standard list; empty from 80 on.
std::string id3v1_genre_name(int genre);
