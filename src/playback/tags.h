// Reading one tag by name from the blocks the audio library keeps for a channel.
// Nothing is cached: every caller asks again, so a stream's new title shows at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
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
// Offsets and lengths of the ID3v1 record's text fields.
constexpr size_t kV1Title = 3, kV1Artist = 33, kV1Album = 63, kV1Year = 93, kV1Comment = 97;
constexpr size_t kV1TextLength = 30, kV1YearLength = 4;
// The channel's ID3v1 record, or null.
const uint8_t* id3v1_record(uint32_t channel);
// The first tag of `names` that is not empty, else the ID3v1 field.
std::string tag_or_v1(uint32_t channel, std::initializer_list<const char*> names, size_t offset, size_t length);

// The channel the tag lookups read: the source when there is one, else the played stream.
uint32_t tag_channel();
