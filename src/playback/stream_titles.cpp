// Stream titles: the two attribute forms some stations send, the plain "artist - title"
// form, the announcement of a new title, and the bitrate shown in the status bar.
#include "playback/stream_titles.h"

#include "core/player_state.h"
#include "core/settings.h"
#include "core/speech_queue.h"
#include "core/text_utils.h"
#include "data/database.h"
#include "platform/audiolib/bass.h"
#include "playback/tags.h"

namespace {

// The bytes after `marker` up to the next double quote, when both exist.
bool quoted_after(const std::string& text, size_t marker_end, std::string& out) {
  if (marker_end >= text.size()) return false;
  const size_t close = text.find('"', marker_end);
  if (close == std::string::npos) return false;
  out = text.substr(marker_end, close - marker_end);
  return true;
}

}  // namespace

void parse_stream_title_attributes(const std::string& text, std::string& artist, std::string& title) {
  static const std::string kText = " - text=\"";
  const size_t p = text.size() >= kText.size() ? text.find(kText) : std::string::npos;
  if (p != std::string::npos) {
    artist = text.substr(0, p);
    quoted_after(text, p + kText.size(), title);
    return;
  }
  static const std::string kTitle = "title=\"";
  static const std::string kArtist = "artist=\"";
  const size_t t = text.find(kTitle);
  if (t == std::string::npos) return;
  quoted_after(text, t + kTitle.size(), title);
  const size_t a = text.find(kArtist);
  if (a != std::string::npos) quoted_after(text, a + kArtist.size(), artist);
}

void split_stream_title(const std::string& text, std::string& artist, std::string& title) {
  artist.clear();
  title.clear();
  parse_stream_title_attributes(text, artist, title);
  if (!artist.empty() || !title.empty()) return;
  const size_t p = text.size() >= 3 ? text.find(" - ") : std::string::npos;
  if (p != std::string::npos) {
    artist = text.substr(0, p);
    title = text.substr(p + 3);
    return;
  }
  title = text;
}

std::string get_stream_now_playing(uint32_t channel) {
  if (channel == 0) return {};
  const char* meta = BASS_ChannelGetTags(channel, BASS_TAG_META);
  if (!meta) return {};
  const std::string stream_title = extract_quoted_field(meta, "StreamTitle");
  if (stream_title.empty()) return {};
  std::string artist, title;
  split_stream_title(stream_title, artist, title);
  if (!artist.empty() && !title.empty()) return artist + " - " + title;
  if (!title.empty()) return title;
  return stream_title;
}

namespace {

// The title now on the air into the song history; the title, empty without one.
std::string keep_title_on_the_air() {
  const uint32_t channel = tag_channel();
  if (channel == 0) return {};
  const std::string text = get_stream_now_playing(channel);
  if (!text.empty()) db_song_history_append(utf8_to_wide(text));
  return text;
}

}  // namespace

void keep_stream_title_of_open() { keep_title_on_the_air(); }

void on_stream_title_changed() {
  const std::string text = keep_title_on_the_air();
  // The history leaves out a repeat of its newest title; the announcement does not.
  if (!text.empty() && g_speak_track_change) speak_text(text, true);
}

int current_bitrate_kbps() {
  if (g_info_stream) {
    float live = 0;
    if (BASS_ChannelGetAttribute(g_info_stream, BASS_ATTRIB_BITRATE, &live) && live > 0) return static_cast<int>(live);
  }
  if (g_open_bitrate > 0) return g_open_bitrate;
  if (g_info_stream) {
    const int icy = get_icy_bitrate(g_info_stream);
    if (icy > 0) return icy;
  }
  return 0;
}
