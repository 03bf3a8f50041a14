/*
 * Answers the spoken information commands about the current entry: elapsed, remaining and total
 * time, file name or URL, tag fields, format and duration. The three time commands read the active
 * TempoProcessor and stay silent without one; tag commands take their channel from tag_channel and
 * say "Nothing playing" when it gives 0. Tag values come from the stream's named tags first and
 * from its ID3v1 record only when those are empty, while the stream's own now-playing text comes
 * before tags and a station name backs up a missing album. Fixed phrases pass through tr_utf8
 * before being spoken.
 */
#include "playback/speak_info.h"

#include "audio/tempo_processor.h"
#include "core/localisation.h"
#include "core/player_state.h"
#include "core/speech_queue.h"
#include "core/text_utils.h"
#include "platform/audiolib/bass.h"
#include "playback/play_entry.h"
#include "playback/stream_titles.h"
#include "playback/tags.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace {

// The standard ID3v1 genre list; proper names, never translated.
const char* const kGenres[80] = {
    "Blues",        "Classic Rock",     "Country",           "Dance",           "Disco",
    "Funk",         "Grunge",           "Hip-Hop",           "Jazz",            "Metal",
    "New Age",      "Oldies",           "Other",             "Pop",             "R&B",
    "Rap",          "Reggae",           "Rock",              "Techno",          "Industrial",
    "Alternative",  "Ska",              "Death Metal",       "Pranks",          "Soundtrack",
    "Euro-Techno",  "Ambient",          "Trip-Hop",          "Vocal",           "Jazz+Funk",
    "Fusion",       "Trance",           "Classical",         "Instrumental",    "Acid",
    "House",        "Game",             "Sound Clip",        "Gospel",          "Noise",
    "AlternRock",   "Bass",             "Soul",              "Punk",            "Space",
    "Meditative",   "Instrumental Pop", "Instrumental Rock", "Ethnic",          "Gothic",
    "Darkwave",     "Techno-Industrial", "Electronic",       "Pop-Folk",        "Eurodance",
    "Dream",        "Southern Rock",    "Comedy",            "Cult",            "Gangsta",
    "Top 40",       "Christian Rap",    "Pop/Funk",          "Jungle",          "Native American",
    "Cabaret",      "New Wave",         "Psychadelic",       "Rave",            "Showtunes",
    "Trailer",      "Lo-Fi",            "Tribal",            "Acid Punk",       "Acid Jazz",
    "Polka",        "Retro",            "Musical",           "Rock & Roll",     "Hard Rock",
};

// Tag text is handled as UTF-8 and widened before speaking.
void speak_tag_text(const std::string& text) { speak_wide(utf8_to_wide(text), true); }
// Speaks a fixed phrase through tr_utf8, so `key` is the untranslated text.
void say(const char* key) { speak_text(tr_utf8(key), true); }

// A prefixed value, or the text for a missing one; "Nothing playing" without a channel.
void speak_tag(const char* prefix, std::string (*value)(uint32_t), const char* missing) {
  const uint32_t channel = tag_channel();
  if (!channel) return say("Nothing playing");
  // `value` is called only with a nonzero channel, so the lambdas below need not check for 0.
  const std::string v = value(channel);
  if (v.empty()) return say(missing);
  // The prefix is translated but the value is spoken as found, e.g. "Artist: " followed by the tag
  // text.
  speak_tag_text(tr_utf8(prefix) + v);
}

// The processor that plays the current entry, when the audio engine holds one.
const TempoProcessor* active_processor() {
  // Null when there is no output stream, no processor, or an inactive one, so the time commands
  // below say nothing then.
  if (!g_output_stream || !g_tempo_processor || !g_tempo_processor->is_active()) return nullptr;
  return g_tempo_processor;
}

void speak_time(double seconds) { speak_text(wide_to_utf8(format_seconds(seconds)), true); }

}  // namespace

// Index 0 gives "Blues" and 79 "Hard Rock"; a negative index or one of 80 and above gives an empty
// string.
std::string id3v1_genre_name(int genre) { return genre >= 0 && genre < 80 ? kGenres[genre] : std::string(); }

void speak_elapsed() {
  if (const TempoProcessor* p = active_processor()) speak_time(p->position_seconds());
}

void speak_remaining() {
  // Clamped at 0, so a position of 200 s in a 180 s stream speaks 0 rather than a negative time.
  if (const TempoProcessor* p = active_processor()) speak_time(std::max(0.0, p->length_seconds() - p->position_seconds()));
}

void speak_total_time() {
  if (const TempoProcessor* p = active_processor()) speak_time(p->length_seconds());
}

void speak_location() {
  // The index can be -1 or past the end, so it is checked against the play list size before use.
  if (g_current_index < 0 || g_current_index >= static_cast<int>(g_playlist.size())) return say("Nothing playing");
  const std::wstring& entry = g_playlist[static_cast<size_t>(g_current_index)];
  if (is_url(entry.c_str())) return speak_wide(std::wstring(tr("URL: ")) + entry, true);
  // Backslash is looked for first and '/' only when there is none, so for "C:\a/b.mp3" the name
  // spoken is "a/b.mp3".
  size_t cut = entry.find_last_of(L'\\');
  if (cut == std::wstring::npos) cut = entry.find_last_of(L'/');
  speak_wide(std::wstring(tr("Filename: ")) + (cut == std::wstring::npos ? entry : entry.substr(cut + 1)), true);
}

void speak_now_playing() {
  const uint32_t channel = tag_channel();
  if (!channel) return say("Nothing playing");
  // The stream's own now-playing text comes first; tags are read only when it is empty.
  std::string text = get_stream_now_playing(channel);
  if (text.empty()) {
    const std::string title = tag_or_v1(channel, {"TITLE"}, kV1Title, kV1TextLength);
    const std::string artist = tag_or_v1(channel, {"ARTIST"}, kV1Artist, kV1TextLength);
    // With both parts the text is "Artist - Title"; with one missing the other is spoken alone,
    // and with both missing it stays empty.
    text = !artist.empty() && !title.empty() ? artist + " - " + title : title.empty() ? artist : title;
  }
  if (text.empty()) return say("No title");
  speak_tag_text(text);
}

void speak_artist() {
  speak_tag("Artist: ", [](uint32_t c) { return tag_or_v1(c, {"ARTIST"}, kV1Artist, kV1TextLength); }, "No artist");
}

void speak_album() {
  const uint32_t channel = tag_channel();
  if (!channel) return say("Nothing playing");
  const std::string album = tag_or_v1(channel, {"ALBUM"}, kV1Album, kV1TextLength);
  // An album tag wins; the station name is tried only when the album is empty.
  if (!album.empty()) return speak_tag_text(tr_utf8("Album: ") + album);
  const std::string station = get_icy_name(channel);
  if (!station.empty()) return speak_tag_text(tr_utf8("Station: ") + station);
  say("No album");
}

void speak_year() {
  speak_tag("Year: ", [](uint32_t c) { return tag_or_v1(c, {"DATE", "YEAR"}, kV1Year, kV1YearLength); }, "No year");
}

void speak_track_number() {
  speak_tag("Track: ",
            [](uint32_t c) {
              // TRACKNUMBER is tried before TRACK, and the ID3v1 record only when both are empty.
              std::string track = get_tag(c, "TRACKNUMBER");
              if (track.empty()) track = get_tag(c, "TRACK");
              const uint8_t* record = id3v1_record(c);
              // ID3v1.1 keeps the track number in the comment's last byte, after a zero.
              if (track.empty() && record && record[125] == 0 && record[126] != 0) track = std::to_string(record[126]);
              return track;
            },
            "No track number");
}

void speak_genre() {
  speak_tag("Genre: ",
            [](uint32_t c) {
              std::string genre = get_tag(c, "GENRE");
              const uint8_t* record = id3v1_record(c);
              // The genre tag wins; otherwise the record's last byte indexes the genre list, and a
              // value of 80 or more leaves the text empty so "No genre" is said.
              if (genre.empty() && record) genre = id3v1_genre_name(record[127]);
              return genre;
            },
            "No genre");
}

void speak_comment() {
  speak_tag("Comment: ", [](uint32_t c) { return tag_or_v1(c, {"COMMENT", "DESCRIPTION"}, kV1Comment, kV1TextLength); },
            "No comment");
}

void speak_format() {
  if (!g_output_stream) return say("Nothing playing");
  BASS_CHANNELINFO info{};
  // The sample rate and channel count come from here; on failure only "Cannot get info" is spoken.
  if (!BASS_ChannelGetInfo(g_output_stream, &info)) return say("Cannot get info");
  const uint32_t channel = tag_channel();
  float bitrate = 0;
  // The bitrate is read from tag_channel's channel; a failed read or a value not above 0 counts as
  // none.
  if (!BASS_ChannelGetAttribute(channel, BASS_ATTRIB_BITRATE, &bitrate) || !(bitrate > 0)) bitrate = 0;
  // The ICY bitrate is the fallback when the decoder reports none.
  if (!(bitrate > 0) && get_icy_bitrate(channel) > 0) bitrate = static_cast<float>(get_icy_bitrate(channel));
  // One channel reads mono, two stereo, anything else multi-channel.
  const std::string layout = tr_utf8(info.chans == 1 ? "mono" : info.chans == 2 ? "stereo" : "multi-channel");
  char text[128];
  // The translated pattern is filled in UTF-8, so its "%s" takes the translated word.
  if (bitrate > 0)
    std::snprintf(text, sizeof text, tr_utf8("%d kbps, %d Hz, %s").c_str(), static_cast<int>(bitrate),
                  static_cast<int>(info.freq), layout.c_str());
  else
    std::snprintf(text, sizeof text, tr_utf8("%d-bit, %d Hz, %s").c_str(),
                  (info.flags & BASS_SAMPLE_8BITS) ? 8 : (info.flags & BASS_SAMPLE_FLOAT) ? 32 : 16,
                  static_cast<int>(info.freq), layout.c_str());
  speak_text(text, true);
}

void speak_duration() {
  if (!g_output_stream) return say("Nothing playing");
  // Needs a positive length; an active processor reporting 0 falls through to the live-stream or
  // unknown text.
  if (const TempoProcessor* p = active_processor(); p && p->length_seconds() > 0) {
    // Whole seconds; a length past what an int holds is no file this player meets.
    const long long s = static_cast<long long>(std::min(p->length_seconds(), 2147483647.0));
    // For 3725.9 s, s is 3725, giving 1 hour, 2 minutes and 5 seconds; fractions are dropped, not
    // rounded.
    const int hours = static_cast<int>(s / 3600), minutes = static_cast<int>(s % 3600 / 60), seconds = static_cast<int>(s % 60);
    char text[128];
    // The largest nonzero unit picks the pattern and smaller units are spoken even at 0, e.g. 7200
    // s gives 2 hours, 0 minutes, 0 seconds.
    if (hours >= 1)
      std::snprintf(text, sizeof text, tr_utf8("Duration: %d hours, %d minutes, %d seconds").c_str(), hours, minutes, seconds);
    else if (minutes > 0)
      std::snprintf(text, sizeof text, tr_utf8("Duration: %d minutes, %d seconds").c_str(), minutes, seconds);
    else
      std::snprintf(text, sizeof text, tr_utf8("Duration: %d seconds").c_str(), seconds);
    return speak_text(text, true);
  }
  // Without a usable length, a URL entry is taken as a live stream; any other entry, or an index
  // outside the play list, gives "Unknown duration".
  const bool url = g_current_index >= 0 && g_current_index < static_cast<int>(g_playlist.size()) &&
                   is_url(g_playlist[static_cast<size_t>(g_current_index)].c_str());
  say(url ? "Live stream" : "Unknown duration");
}
