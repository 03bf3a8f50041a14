// Reading one tag by name from the blocks the audio library keeps for a channel.
// Nothing is cached: every caller asks again, so a stream's new title shows at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The value of a tag over every tag kind, first found wins; empty when there is none.
std::string get_tag(uint32_t channel, const char* name);

// Lookups inside one block. Null blocks give empty results.
std::string find_name_value(const uint8_t* list, const char* name);
std::string find_id3v2_frame(const uint8_t* tag, const char* frame_id);
std::string decode_id3_text_frame(const char* data, size_t size);
std::string find_header_value(const uint8_t* headers, const char* name);
std::string extract_quoted_field(const char* metadata, const char* name);

std::string get_icy_name(uint32_t channel);
int get_icy_bitrate(uint32_t channel);

// A text field of the 128-byte ID3v1 record: up to the first zero byte or `length`,
// trailing spaces and zeros removed.
std::string id3v1_field(const uint8_t* record, size_t offset, size_t length);

// The channel the tag lookups read: the source when there is one, else the played stream.
uint32_t tag_channel();
