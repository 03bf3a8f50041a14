/*
 * Reads chapter marks from two kinds of tag and steps between them during playback. Vorbis
 * comments are gathered in a map keyed by chapter number, so the chapters come out in number order
 * whatever order the comments arrive in. ID3v2 CHAP frames are walked frame by frame, and every
 * announced size is checked against the remaining bytes. Both readers append to the shared
 * g_chapters; the ID3 reader numbers its untitled chapters after the ones already there and then
 * sorts the whole list by start. next_chapter and previous_chapter depend on that order: they seek
 * and then speak the chapter's number and title.
 */
#include "playback/chapters.h"

#include "core/field_scan.h"
#include "core/localisation.h"
#include "core/player_state.h"
#include "core/speech_queue.h"
#include "core/text_utils.h"
#include "platform/audiolib/bass.h"
#include "playback/transport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

std::vector<Chapter> g_chapters;

namespace {

// Beyond these a number in a tag is taken for damage, not for a chapter.
constexpr int kMaxChapterNumber = 1000000;
constexpr double kMaxChapterSeconds = 1e7;  // about 115 days

bool starts_with_ignoring_case(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

std::wstring default_title(size_t number) { return L"Chapter " + std::to_wstring(number); }

std::wstring title_or_default(const std::string& name, size_t number) {
  const std::wstring title = name.empty() ? std::wstring() : utf8_to_wide(name);
  return title.empty() ? default_title(number) : title;
}

struct VorbisEntry {
  double start = 0;
  std::string name;
};

// One comment: CHAPTERnnn=time or CHAPTERnnnNAME=text.
void read_vorbis_comment(const char* comment, std::map<int, VorbisEntry>& entries) {
  if (!starts_with_ignoring_case(comment, "CHAPTER")) return;
  // 7 is the length of "CHAPTER".
  const char* p = comment + 7;
  long long number = 0;
  bool any_digit = false;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    any_digit = true;
    // Accumulation stops once the limit is passed, so a long run of digits cannot overflow.
    // Leading zeros do no harm: "CHAPTER0002" gives 2.
    if (number <= kMaxChapterNumber) number = number * 10 + (*p - '0');
  }
  // Chapter numbers start at 1, so CHAPTER000 is dropped.
  if (!any_digit || number == 0 || number > kMaxChapterNumber) return;
  const int n = static_cast<int>(number);
  if (starts_with_ignoring_case(p, "NAME=")) {
    entries[n].name = p + 5;
    return;
  }
  if (*p != '=') return;
  const TimeFields time = scan_time_fields(p + 1, false);
  if (time.status == ScanStatus::OUT_OF_RANGE) return;
  // A time that matches nothing counts as 0, and a chapter at 0 is later dropped unless it is
  // number 1.
  const double start = time.status == ScanStatus::MATCHED ? time.seconds : 0.0;
  // Written as a negation so that a NaN fails too.
  if (!(start >= 0 && start <= kMaxChapterSeconds)) return;
  entries[n].start = start;
}

// Only the low 7 bits of each byte count, giving 28 bits: 00 00 02 01 gives (2 << 7) | 1 = 257.
uint32_t syncsafe(const uint8_t* p) {
  return (uint32_t(p[0] & 0x7F) << 21) | (uint32_t(p[1] & 0x7F) << 14) | (uint32_t(p[2] & 0x7F) << 7) |
         uint32_t(p[3] & 0x7F);
}

uint32_t big_endian(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// UTF-16 units up to the first zero unit; surrogate pairs joined, a lone one replaced.
std::wstring utf16_text(const uint8_t* bytes, size_t size, bool big) {
  std::wstring text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint32_t u = big ? (uint32_t(bytes[i]) << 8 | bytes[i + 1]) : (uint32_t(bytes[i + 1]) << 8 | bytes[i]);
    if (u == 0) break;
    // A high surrogate followed by a low one makes a single code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < size) {
      const uint32_t low = big ? (uint32_t(bytes[i + 2]) << 8 | bytes[i + 3]) : (uint32_t(bytes[i + 3]) << 8 | bytes[i + 2]);
      if (low >= 0xDC00 && low < 0xE000) {
        text += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    text += static_cast<wchar_t>(u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
  }
  return text;
}

// A TIT2 frame's text: its first byte the encoding.
std::wstring tit2_text(const uint8_t* data, size_t size) {
  // Callers pass at least 2 bytes, so data[0] exists. Encoding 0 maps each byte to the same code
  // point, and 3 is UTF-8; trailing zeros are stripped in both.
  const uint8_t encoding = data[0];
  const uint8_t* text = data + 1;
  size_t length = size - 1;
  switch (encoding) {
    case 0: {
      while (length > 0 && text[length - 1] == 0) --length;
      return std::wstring(text, text + length);
    }
    case 3: {
      while (length > 0 && text[length - 1] == 0) --length;
      return utf8_to_wide(std::string(reinterpret_cast<const char*>(text), length));
    }
    case 1:
    case 2: {
      if (length < 2) return {};
      // For encoding 1, a leading FE FF means big-endian and FF FE or no mark means little-endian.
      // Whenever the first byte is FE or FF, two bytes are skipped.
      const bool big = encoding == 2 || (text[0] == 0xFE && text[1] == 0xFF);
      if (text[0] == 0xFE || text[0] == 0xFF) {
        text += 2;
        length -= 2;
      }
      return utf16_text(text, length, big);
    }
    default:
      return {};
  }
}

// The title of a CHAP frame from its sub-frames, empty when it has none.
std::wstring chap_title(const uint8_t* data, size_t size, size_t at, bool syncsafe_sizes) {
  // Each sub-frame has a 10-byte header: a 4-byte ID, a 4-byte size and 2 flag bytes. Since at +
  // 10 <= size, the subtraction on the next line cannot wrap.
  while (at + 10 <= size) {
    const uint8_t* header = data + at;
    const uint32_t length = syncsafe_sizes ? syncsafe(header + 4) : big_endian(header + 4);
    if (length == 0 || length > size - at - 10) break;
    if (std::memcmp(header, "TIT2", 4) == 0 && length >= 2) return tit2_text(header + 10, length);
    at += 10 + length;
  }
  return {};
}

// The chapter the position lies in: the last one whose start it has reached; -1 before
// the first.
int current_chapter(double position) {
  int index = -1;
  // This relies on starts being sorted, because the loop stops at the first chapter not yet
  // reached.
  for (size_t i = 0; i < g_chapters.size() && position >= g_chapters[i].start_seconds; ++i) index = static_cast<int>(i);
  return index;
}

void go_to_chapter(size_t index) {
  seek_absolute(g_chapters[index].start_seconds);
  speak_text(tr_utf8("Chapter ") + std::to_string(index + 1) + ": " + wide_to_utf8(g_chapters[index].title), true);
}

}  // namespace

std::vector<Chapter> parse_vorbis_chapters(const char* list) {
  std::vector<Chapter> chapters;
  if (!list) return chapters;
  std::map<int, VorbisEntry> entries;
  for (const char* comment = list; *comment; comment += std::strlen(comment) + 1) read_vorbis_comment(comment, entries);
  // A later chapter at 0 is a name without a time: dropped.
  for (const auto& [number, entry] : entries)
    if (entry.start > 0 || number == 1)
      chapters.push_back({entry.start, title_or_default(entry.name, static_cast<size_t>(number))});
  return chapters;
}

std::vector<Chapter> parse_id3_chapters(const uint8_t* tag, size_t size, size_t numbered_after) {
  std::vector<Chapter> chapters;
  // The size in the header leaves out the 10 header bytes, so 10 is added, and the min keeps the
  // walk inside the given block.
  if (!tag || size < 10 || std::memcmp(tag, "ID3", 3) != 0) return chapters;
  const int version = tag[3];
  // Version 4 writes frame sizes syncsafe, while earlier versions write them as plain big-endian.
  const bool syncsafe_sizes = version >= 4;
  const size_t end = std::min<size_t>(size, size_t(syncsafe(tag + 6)) + 10);
  size_t at = 10;
  // Flag 0x40 marks an extended header. In version 3 its size leaves out its own 4 bytes, hence 14
  // +; in version 4 the size includes them.
  if (tag[5] & 0x40) {
    if (end < 14) return chapters;
    at = version < 4 ? 14 + size_t(big_endian(tag + 10)) : 10 + size_t(syncsafe(tag + 10));
  }
  // A zero byte where a frame ID should be is padding, which ends the frames.
  while (at + 10 <= end && tag[at] != 0) {
    const uint8_t* header = tag + at;
    const uint32_t length = syncsafe_sizes ? syncsafe(header + 4) : big_endian(header + 4);
    if (length == 0 || length > end - at - 10) break;
    if (std::memcmp(header, "CHAP", 4) == 0) {
      const uint8_t* data = header + 10;
      // After the zero-terminated element ID come four 4-byte fields, start ms first, hence
      // id_length + 17. With no zero byte, id_length equals length and the frame is skipped. A
      // start of 90500 gives 90.5 s.
      const size_t id_length = static_cast<size_t>(std::find(data, data + length, 0) - data);
      if (length >= id_length + 17) {
        const double start = big_endian(data + id_length + 1) / 1000.0;
        std::wstring title = chap_title(data, length, id_length + 17, syncsafe_sizes);
        // Untitled chapters continue the existing count: with 3 chapters already read, the first
        // untitled one is "Chapter 4".
        if (title.empty()) title = default_title(numbered_after + chapters.size() + 1);
        chapters.push_back({start, std::move(title)});
      }
    }
    at += 10 + length;
  }
  return chapters;
}

void read_vorbis_chapters(uint32_t channel) {
  const char* list = BASS_ChannelGetTags(channel, BASS_TAG_OGG);
  for (Chapter& c : parse_vorbis_chapters(list)) g_chapters.push_back(std::move(c));
}

void read_id3_chapters(uint32_t channel) {
  const auto* tag = reinterpret_cast<const uint8_t*>(BASS_ChannelGetTags(channel, BASS_TAG_ID3V2));
  if (!tag || std::memcmp(tag, "ID3", 3) != 0) return;
  // The library's block holds the whole tag its header announces.
  const size_t size = size_t(syncsafe(tag + 6)) + 10;
  for (Chapter& c : parse_id3_chapters(tag, size, g_chapters.size())) g_chapters.push_back(std::move(c));
  // Being stable, the sort keeps the earlier order of chapters that share a start.
  std::stable_sort(g_chapters.begin(), g_chapters.end(),
                   [](const Chapter& a, const Chapter& b) { return a.start_seconds < b.start_seconds; });
}

bool next_chapter() {
  if (g_chapters.empty() || !g_output_stream) return false;
  const double position = current_position_seconds();
  for (size_t i = 0; i < g_chapters.size(); ++i)
    if (g_chapters[i].start_seconds > position + 0.5) {
      go_to_chapter(i);
      return true;
    }
  return false;
}

bool previous_chapter() {
  if (g_chapters.empty() || !g_output_stream) return false;
  const double position = current_position_seconds();
  const int index = current_chapter(position);
  // When the position is before the first chapter, it goes back to 0 without saying anything.
  if (index < 0) {
    seek_absolute(0);
    return true;
  }
  // Chapters at 0 and 60: at 70 the 60 s chapter restarts, while at 62 play goes back to the one
  // at 0. Within 3 s of the first chapter, it seeks to 0 and says "Beginning".
  if (position - g_chapters[static_cast<size_t>(index)].start_seconds > 3.0) {
    go_to_chapter(static_cast<size_t>(index));
  } else if (index > 0) {
    go_to_chapter(static_cast<size_t>(index - 1));
  } else {
    seek_absolute(0);
    speak_text(tr_utf8("Beginning"), true);
  }
  return true;
}
