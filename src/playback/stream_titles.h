// The song on the air of an internet stream, from its StreamTitle metadata, and the
// bitrate of what plays.
#pragma once

#include <cstdint>
#include <string>

void split_stream_title(const std::string& text, std::string& artist, std::string& title);
void parse_stream_title_attributes(const std::string& text, std::string& artist, std::string& title);

// "artist - title", the title alone, or the stream title as sent; empty without one.
std::string get_stream_now_playing(uint32_t channel);

// The station sent new metadata: kept in the song history and, when wanted, spoken.
void on_stream_title_changed();
// A stream has just opened: the title it came with goes to the song history, unspoken.
// The audio library counts the metadata read while opening as no change.
void keep_stream_title_of_open();

int current_bitrate_kbps();
