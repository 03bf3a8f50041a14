// The display texts of the Tag commands: tags first, the ID3v1 record last, then a
// translated word for what is missing.
#include "playback/tag_texts.h"

#include "audio/tempo_processor.h"
#include "core/localisation.h"
#include "core/player_state.h"
#include "core/text_utils.h"
#include "platform/audiolib/bass.h"
#include "playback/play_entry.h"
#include "playback/stream_titles.h"
#include "playback/tags.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace {

std::wstring or_fallback(const std::string& value, const char* missing) {
  return value.empty() ? std::wstring(tr(missing)) : utf8_to_wide(value);
}

// The first twenty names of the ID3v1 genre list; proper names, shown as they are.
const char* const kGenres[20] = {"Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge",
                                 "Hip-Hop", "Jazz", "Metal", "New Age", "Oldies", "Other", "Pop",
                                 "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial"};

std::string v1_genre(const uint8_t* record) {
  if (!record) return {};
  const int genre = record[127];
  if (genre < 20) return kGenres[genre];
  if (genre < 192) return std::to_string(genre);
  return {};
}

// ID3v1.1 keeps the track number in the comment's last byte, after a zero.
std::string v1_track(const uint8_t* record) {
  if (!record || record[125] != 0 || record[126] == 0) return {};
  return std::to_string(record[126]);
}

}  // namespace

std::wstring title_text() {
  const uint32_t channel = tag_channel();
  if (!channel) return tr("Nothing playing");
  const std::string now_playing = get_stream_now_playing(channel);
  if (!now_playing.empty()) return utf8_to_wide(now_playing);
  // Each part the tags leave empty comes from ID3v1 on its own.
  const std::string title = tag_or_v1(channel, {"TITLE"}, kV1Title, kV1TextLength);
  const std::string artist = tag_or_v1(channel, {"ARTIST"}, kV1Artist, kV1TextLength);
  if (!artist.empty() && !title.empty()) return utf8_to_wide(artist + " - " + title);
  if (!title.empty()) return utf8_to_wide(title);
  return or_fallback(artist, "No title");
}

std::wstring artist_text() {
  const uint32_t channel = tag_channel();
  if (!channel) return tr("Nothing playing");
  return or_fallback(tag_or_v1(channel, {"ARTIST"}, kV1Artist, kV1TextLength), "No artist");
}

std::wstring album_text() {
  const uint32_t channel = tag_channel();
  if (!channel) return tr("Nothing playing");
  std::string album = tag_or_v1(channel, {"ALBUM"}, kV1Album, kV1TextLength);
  if (album.empty()) album = get_icy_name(channel);  // a station stands in for the album
  return or_fallback(album, "No album");
}

std::wstring year_text() {
  const uint32_t channel = tag_channel();
  if (!channel) return tr("Nothing playing");
  return or_fallback(tag_or_v1(channel, {"DATE", "YEAR"}, kV1Year, kV1YearLength), "No year");
}

std::wstring track_text() {
  const uint32_t channel = tag_channel();
  if (!channel) return tr("Nothing playing");
  std::string track = get_tag(channel, "TRACKNUMBER");
  if (track.empty()) track = get_tag(channel, "TRACK");
  if (track.empty()) track = v1_track(id3v1_record(channel));
  return or_fallback(track, "No track");
}

std::wstring genre_text() {
  const uint32_t channel = tag_channel();
  if (!channel) return tr("Nothing playing");
  std::string genre = get_tag(channel, "GENRE");
  if (genre.empty()) genre = v1_genre(id3v1_record(channel));
  return or_fallback(genre, "No genre");
}

std::wstring comment_text() {
  const uint32_t channel = tag_channel();
  if (!channel) return tr("Nothing playing");
  return or_fallback(tag_or_v1(channel, {"COMMENT", "DESCRIPTION"}, kV1Comment, kV1TextLength), "No comment");
}

std::wstring bitrate_text() {
  const uint32_t channel = tag_channel();
  if (!channel) return tr("Nothing playing");
  BASS_CHANNELINFO info{};
  float kbps = 0;
  if (!BASS_ChannelGetInfo(channel, &info) || !BASS_ChannelGetAttribute(channel, BASS_ATTRIB_BITRATE, &kbps) ||
      !(kbps > 0))
    return tr("Unknown bitrate");
  const char* layout = info.chans == 1 ? "Mono" : info.chans == 2 ? "Stereo" : "Multi-channel";
  // The translated pattern is filled in UTF-8: its "%s" then means the same in both languages.
  char text[128];
  std::snprintf(text, sizeof text, tr_utf8("%.0f kbps, %d Hz, %s").c_str(), static_cast<double>(kbps),
                static_cast<int>(info.freq), tr_utf8(layout).c_str());
  return utf8_to_wide(text);
}

std::wstring duration_text() {
  const uint32_t channel = tag_channel();
  if (!channel) return tr("Nothing playing");
  // A live stream has no length: -1 from the channel, 0 from the processor. Neither is
  // a duration.
  const TempoProcessor* processor = get_tempo_processor();
  if (processor && processor->is_active()) {
    const double seconds = processor->length_seconds();
    if (seconds > 0) return format_seconds(seconds);
  }
  const QWORD bytes = BASS_ChannelGetLength(channel, BASS_POS_BYTE);
  if (bytes != static_cast<QWORD>(-1) && bytes != 0) {
    const double seconds = BASS_ChannelBytes2Seconds(channel, bytes);
    if (seconds > 0) return format_seconds(seconds);
  }
  return tr("Unknown duration");
}

std::wstring filename_text() {
  // Left in English, as the viewer's captions are.
  if (g_current_index < 0 || static_cast<size_t>(g_current_index) >= g_playlist.size()) return L"Nothing playing";
  const std::wstring& entry = g_playlist[static_cast<size_t>(g_current_index)];
  if (is_url(entry.c_str())) return entry;
  size_t cut = entry.rfind(L'\\');
  if (cut == std::wstring::npos) cut = entry.rfind(L'/');
  return cut == std::wstring::npos ? entry : entry.substr(cut + 1);
}
