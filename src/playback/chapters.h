// Chapter marks of the current file, read from its Vorbis comments or ID3v2 CHAP
// frames at open time, and the next and previous chapter commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Chapter {
  double start_seconds = 0;
  std::wstring title;  // never empty: a default "Chapter N" stands in
};

// Emptied by every open; refilled only for a local file on the audio engine.
extern std::vector<Chapter> g_chapters;

// Chapters from a name list ("name=value\0...\0\0"), in chapter-number order.
std::vector<Chapter> parse_vorbis_chapters(const char* list);
// Chapters from an ID3v2 tag of `size` bytes, in frame order, unsorted; a chapter without
// a title is numbered from `numbered_after` + 1 on.
std::vector<Chapter> parse_id3_chapters(const uint8_t* tag, size_t size, size_t numbered_after);

// Append what the channel's tags hold to g_chapters; the ID3v2 reader then sorts by start.
void read_vorbis_chapters(uint32_t channel);
void read_id3_chapters(uint32_t channel);

// Seek to the next chapter, or to the start of the current or previous one, and say it.
// False when nothing was done.
bool next_chapter();
bool previous_chapter();
