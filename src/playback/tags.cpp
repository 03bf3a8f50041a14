// Tag lookups over the library's tag blocks: name lists, the ID3v2 frame walk with its
// text encodings, HTTP and ICY header lists, and the stream metadata text.
#include "playback/tags.h"

#include "core/player_state.h"
#include "core/text_utils.h"
#include "platform/audiolib/bass.h"
#include "playback/stream_titles.h"

#include <cstring>
#include <vector>

namespace {

// Compares exactly `n` characters and folds only ASCII A to Z, so callers check the lengths first;
// a length check plus this call gives a whole-name match.
bool equal_ignoring_ascii_case(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

const uint8_t* tags_of(uint32_t channel, DWORD kind) {
  return reinterpret_cast<const uint8_t*>(BASS_ChannelGetTags(channel, kind));
}

// ID3v2 syncsafe integer: seven bits from each of four bytes, top bit ignored. For example, 00 00
// 02 01 gives (2 << 7) | 1 = 257.
uint32_t syncsafe(const uint8_t* p) {
  return (uint32_t(p[0] & 0x7F) << 21) | (uint32_t(p[1] & 0x7F) << 14) | (uint32_t(p[2] & 0x7F) << 7) |
         uint32_t(p[3] & 0x7F);
}

// Plain 32-bit big-endian size, used for ID3v2.3 frame and extended-header sizes.
uint32_t big_endian(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// UTF-16 units, up to the first zero unit, as UTF-8; a lone surrogate becomes U+FFFD.
std::string units_to_utf8(const std::vector<char16_t>& units) {
  std::wstring text;
  for (size_t i = 0; i < units.size() && units[i] != 0; ++i) {
    const uint32_t u = units[i];
    // A high surrogate followed by a low one becomes one code point. For example, D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both units are consumed.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      text += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      text += static_cast<wchar_t>(u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
  }
  return wide_to_utf8(text);
}

// Trailing zero unit pairs are dropped first, and an odd last byte is ignored by the loop. `big`
// picks the byte order of each pair.
std::string decode_utf16(const uint8_t* text, size_t size, bool big) {
  while (size >= 2 && text[size - 1] == 0 && text[size - 2] == 0) size -= 2;
  std::vector<char16_t> units;
  for (size_t i = 0; i + 1 < size; i += 2)
    units.push_back(big ? char16_t((text[i] << 8) | text[i + 1]) : char16_t((text[i + 1] << 8) | text[i]));
  return units_to_utf8(units);
}

// Text of `size` bytes in encoding `e`, without the encoding byte.
std::string decode_text(uint8_t e, const uint8_t* text, size_t size) {
  // ID3v2 text encodings: 0 is ISO-8859-1, 1 is UTF-16 with a byte-order mark, 2 is UTF-16BE and 3
  // is UTF-8.
  switch (e) {
    case 0: {
      while (size > 0 && text[size - 1] == 0) --size;
      if (size == 0) return {};
      // Each ISO-8859-1 byte is its own code point, so the bytes widen straight into units.
      std::vector<char16_t> units(text, text + size);
      std::string out = units_to_utf8(units);
      // The conversion stops at the first zero unit, so text that begins with a zero byte yields
      // nothing; the raw bytes are returned instead.
      if (out.empty()) return std::string(reinterpret_cast<const char*>(text), size);
      return out;
    }
    case 1:
      if (size < 2) return {};
      // The first two bytes are taken as the byte-order mark. Only FE FF selects big-endian; any
      // other pair is read as little-endian.
      return decode_utf16(text + 2, size - 2, text[0] == 0xFE && text[1] == 0xFF);
    case 2:
      return decode_utf16(text, size, true);
    case 3:
      while (size > 0 && text[size - 1] == 0) --size;
      return std::string(reinterpret_cast<const char*>(text), size);
    default:
      return {};
  }
}

// COMM layout: encoding byte, three-byte language code, a terminated description, then the comment
// text. Only the text is returned, and an unterminated description gives empty.
std::string decode_comment(const uint8_t* data, size_t size) {
  if (size < 4) return {};
  const uint8_t e = data[0];
  size_t at = 4;  // encoding byte and language code
  if (e == 1 || e == 2) {
    // In the UTF-16 encodings the terminator is a zero pair on an even step from offset 4, so a
    // zero byte inside a character does not end the description.
    for (; at + 1 < size; at += 2)
      if (data[at] == 0 && data[at + 1] == 0) break;
    if (at + 1 >= size) return {};
    at += 2;
  } else {
    while (at < size && data[at] != 0) ++at;
    if (at >= size) return {};
    at += 1;
  }
  return decode_text(e, data + at, size - at);
}

// Maps a generic tag name, in any case, to its ID3v2.3/2.4 frame ID. TRACK and TRACKNUMBER share
// TRCK, and names outside the table give null, so get_tag skips ID3v2 for them.
const char* id3v2_frame_for(const char* name) {
  static const struct {
    const char* name;
    const char* frame;
  } kFrames[] = {{"TITLE", "TIT2"},  {"ARTIST", "TPE1"},      {"ALBUM", "TALB"}, {"YEAR", "TYER"},
                 {"DATE", "TDRC"},   {"TRACK", "TRCK"},       {"TRACKNUMBER", "TRCK"},
                 {"GENRE", "TCON"},  {"COMMENT", "COMM"}};
  for (const auto& f : kFrames)
    if (std::strlen(f.name) == std::strlen(name) && equal_ignoring_ascii_case(f.name, name, std::strlen(name)))
      return f.frame;
  return nullptr;
}

bool is_name(const char* name, const char* wanted) {
  return std::strlen(name) == std::strlen(wanted) && equal_ignoring_ascii_case(name, wanted, std::strlen(wanted));
}

// The ICY step of get_tag; `done` tells whether the lookup ends here.
std::string icy_tag(uint32_t channel, const uint8_t* icy, const char* name, bool& done) {
  // `done` stays false when nothing is found here, so get_tag goes on to the HTTP headers.
  done = false;
  const bool title = is_name(name, "TITLE");
  if (title || is_name(name, "ARTIST")) {
    const char* meta = BASS_ChannelGetTags(channel, BASS_TAG_META);
    if (meta) {
      const std::string stream_title = extract_quoted_field(meta, "StreamTitle");
      if (!stream_title.empty()) {
        std::string artist, song;
        split_stream_title(stream_title, artist, song);
        // The live StreamTitle wins over the station name. For "Artist - Song", TITLE gives "Song"
        // and ARTIST gives "Artist".
        if (title && !song.empty()) {
          done = true;
          return song;
        }
        if (!title && !artist.empty()) {
          done = true;
          return artist;
        }
      }
    }
    // A title without a StreamTitle falls back to the station name; an artist has no such
    // fall-back.
    if (title) {
      std::string value = find_header_value(icy, "icy-name");
      done = !value.empty();
      return value;
    }
    return {};
  }
  if (is_name(name, "GENRE")) {
    std::string value = find_header_value(icy, "icy-genre");
    done = !value.empty();
    return value;
  }
  return {};
}

}  // namespace

// `list` is a run of zero-terminated "NAME=value" strings ending with an empty string. Looking up
// "artist" in "ARTIST=Foo" returns "Foo".
std::string find_name_value(const uint8_t* list, const char* name) {
  if (!list || !name) return {};
  const size_t n = std::strlen(name);
  for (const char* s = reinterpret_cast<const char*>(list); *s; s += std::strlen(s) + 1) {
    if (std::strlen(s) > n && s[n] == '=' && equal_ignoring_ascii_case(s, name, n)) return s + n + 1;
  }
  return {};
}

// Byte 0 is the encoding and the rest is text, so fewer than two bytes cannot hold any text.
std::string decode_id3_text_frame(const char* data, size_t size) {
  if (!data || size < 2) return {};
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  return decode_text(bytes[0], bytes + 1, size - 1);
}

std::string find_id3v2_frame(const uint8_t* tag, const char* frame_id) {
  // Anything not starting with "ID3" is not an ID3v2 tag and gives empty.
  if (!tag || !frame_id || tag[0] != 'I' || tag[1] != 'D' || tag[2] != '3') return {};
  const int version = tag[3];
  // Offsets from the tag's start. Frames must lie inside the frames area: the block the
  // library hands out ends there (or after a footer), so nothing past it is read.
  const uint64_t end_of_frames = 10 + uint64_t(syncsafe(tag + 6));
  uint64_t at = 10;
  // When the extended-header flag is set, frames start after that header. Its v2.3 size leaves out
  // its own four bytes (hence 14 + size), while the v2.4 syncsafe size includes them (10 + size).
  if ((tag[5] & 0x40) && end_of_frames >= 14)
    at = version < 4 ? 14 + uint64_t(big_endian(tag + 10)) : 10 + uint64_t(syncsafe(tag + 10));
  while (at + 10 <= end_of_frames) {
    const uint8_t* frame = tag + at;
    // A zero byte where a frame ID should start marks padding, so no frames follow.
    if (frame[0] == 0) break;
    const uint64_t size = version < 4 ? big_endian(frame + 4) : syncsafe(frame + 4);
    // A zero size or a frame running past the frames area ends the walk; neither can be stepped
    // over safely.
    if (size == 0 || at + 10 + size > end_of_frames) break;
    if (std::memcmp(frame, frame_id, 4) == 0) {
      // Only COMM has a language and description before its text; every other frame in the table
      // is a plain text frame.
      if (std::strcmp(frame_id, "COMM") == 0) return decode_comment(frame + 10, size);
      return decode_id3_text_frame(reinterpret_cast<const char*>(frame + 10), size);
    }
    at += 10 + size;
  }
  return {};
}

// Each zero-terminated string may hold several '\n'-separated lines. For example, "icy-br:
// 128\r\n" looked up as "icy-br" gives "128": leading spaces are skipped and the value ends at
// '\r' or '\n'.
std::string find_header_value(const uint8_t* headers, const char* name) {
  if (!headers || !name) return {};
  const size_t n = std::strlen(name);
  for (const char* s = reinterpret_cast<const char*>(headers); *s; s += std::strlen(s) + 1) {
    for (const char* line = s; *line;) {
      const char* end = std::strchr(line, '\n');
      const size_t length = end ? size_t(end - line) : std::strlen(line);
      if (length > n && line[n] == ':' && equal_ignoring_ascii_case(line, name, n)) {
        const char* value = line + n + 1;
        while (*value == ' ') ++value;
        const char* stop = value;
        while (*stop && *stop != '\r' && *stop != '\n') ++stop;
        return std::string(value, stop);
      }
      if (!end) break;
      line = end + 1;
    }
  }
  return {};
}

// Reads name='value'; first, ended by "';". When there is no "';" and the text ends with a quote,
// the value runs to that last quote. If the single-quote form yields nothing, name="value" is
// tried.
std::string extract_quoted_field(const char* metadata, const char* name) {
  if (!metadata || !name) return {};
  const std::string text = metadata;
  const std::string single = std::string(name) + "='";
  const size_t at = text.find(single);
  if (at != std::string::npos) {
    const size_t start = at + single.size();
    const size_t end = text.find("';", start);
    if (end != std::string::npos) return text.substr(start, end - start);
    if (text.size() > start && text.back() == '\'') return text.substr(start, text.size() - 1 - start);
  }
  const std::string dbl = std::string(name) + "=\"";
  const size_t at2 = text.find(dbl);
  if (at2 != std::string::npos) {
    const size_t start = at2 + dbl.size();
    const size_t end = text.find('"', start);
    if (end != std::string::npos) return text.substr(start, end - start);
  }
  return {};
}

// Order of lookup: name-value blocks, then ID3v2, then ICY headers, then HTTP headers. The first
// non-empty value wins, so a file's own tags always beat stream headers.
std::string get_tag(uint32_t channel, const char* name) {
  if (channel == 0 || !name) return {};
  static const DWORD kNameLists[] = {BASS_TAG_OGG, BASS_TAG_APE, BASS_TAG_MP4, BASS_TAG_WMA, BASS_TAG_RIFF_INFO,
                                     BASS_TAG_MF};
  for (DWORD kind : kNameLists) {
    std::string value = find_name_value(tags_of(channel, kind), name);
    if (!value.empty()) return value;
  }
  if (const char* frame = id3v2_frame_for(name)) {
    std::string value = find_id3v2_frame(tags_of(channel, BASS_TAG_ID3V2), frame);
    if (!value.empty()) return value;
  }
  if (const uint8_t* icy = tags_of(channel, BASS_TAG_ICY)) {
    bool done = false;
    std::string value = icy_tag(channel, icy, name, done);
    if (done) return value;
  }
  const uint8_t* http = tags_of(channel, BASS_TAG_HTTP);
  // Over HTTP only the station name and genre exist, standing in for TITLE and GENRE.
  if (is_name(name, "TITLE")) return find_header_value(http, "icy-name");
  if (is_name(name, "GENRE")) return find_header_value(http, "icy-genre");
  return {};
}

std::string get_icy_name(uint32_t channel) {
  if (channel == 0) return {};
  std::string name = find_header_value(tags_of(channel, BASS_TAG_ICY), "icy-name");
  if (name.empty()) name = find_header_value(tags_of(channel, BASS_TAG_HTTP), "icy-name");
  return name;
}

int get_icy_bitrate(uint32_t channel) {
  if (channel == 0) return 0;
  std::string value = find_header_value(tags_of(channel, BASS_TAG_ICY), "icy-br");
  if (value.empty()) value = find_header_value(tags_of(channel, BASS_TAG_HTTP), "icy-br");
  int number = 0;
  for (char c : value) {
    // Only the leading digits count, so "128,64" gives 128. The loop stops before a further digit
    // could overflow an int, and a value with no leading digits gives 0.
    if (c < '0' || c > '9' || number > 100000000) break;
    number = number * 10 + (c - '0');
  }
  return number;
}

// `record` must hold `offset + length` bytes. A title padded as "Song" plus 26 spaces gives
// "Song".
std::string id3v1_field(const uint8_t* record, size_t offset, size_t length) {
  if (!record) return {};
  const char* start = reinterpret_cast<const char*>(record + offset);
  size_t n = 0;
  while (n < length && start[n] != 0) ++n;
  while (n > 0 && (start[n - 1] == ' ' || start[n - 1] == 0)) --n;
  return std::string(start, n);
}

const uint8_t* id3v1_record(uint32_t channel) {
  return reinterpret_cast<const uint8_t*>(BASS_ChannelGetTags(channel, BASS_TAG_ID3));
}

std::string tag_or_v1(uint32_t channel, std::initializer_list<const char*> names, size_t offset, size_t length) {
  for (const char* name : names) {
    std::string value = get_tag(channel, name);
    if (!value.empty()) return value;
  }
  return id3v1_field(id3v1_record(channel), offset, length);
}

// The source channel, when set, holds the tags of what plays, so it is preferred over the output
// stream.
uint32_t tag_channel() { return g_source_stream ? g_source_stream : g_output_stream; }
