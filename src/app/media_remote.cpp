// What the desktop's media controls see: the state of the playing item, its title,
// artist and length; their requests come back as the transport commands.
#include "app/media_remote.h"

#include "audio/tempo_processor.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "core/text_utils.h"
#include "ids/command_ids.h"
#include "platform/audiolib/bass.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_media_remote.h"
#include "playback/stream_titles.h"
#include "playback/tags.h"
#include "playback/video_engine.h"

#include <cstdint>
#include <string>

namespace {

bool g_started = false;

int64_t microseconds(double seconds) { return seconds > 0 ? static_cast<int64_t>(seconds * 1e6 + 0.5) : 0; }

win32::MediaPlayback audio_playback() {
  switch (BASS_ChannelIsActive(g_output_stream)) {
    case BASS_ACTIVE_PLAYING:
    case BASS_ACTIVE_STALLED: return win32::MediaPlayback::playing;
    case BASS_ACTIVE_PAUSED: return win32::MediaPlayback::paused;
    default: return win32::MediaPlayback::stopped;
  }
}

// A new number each time the engines hold another entry.
uint64_t item_number() {
  static std::wstring entry;
  static uint64_t number = 0;
  if (g_opened_entry != entry) {
    entry = g_opened_entry;
    ++number;
  }
  return number;
}

win32::MediaNowPlaying now_playing() {
  win32::MediaNowPlaying now;
  if (g_opened_entry.empty() || g_engine_mode == ENGINE_NONE) return now;
  now.item = item_number();
  std::wstring title;
  if (g_engine_mode == ENGINE_VIDEO) {
    now.playback = video_is_playing()  ? win32::MediaPlayback::playing
                   : video_is_paused() ? win32::MediaPlayback::paused
                                       : win32::MediaPlayback::stopped;
    title = video_media_title();
    now.length_us = microseconds(video_duration());
    now.position_us = microseconds(video_position());
  } else if (g_output_stream) {
    now.playback = audio_playback();
    if (const uint32_t channel = tag_channel()) {
      // A station's current song stands for the title, as everywhere else.
      std::string text = get_stream_now_playing(channel);
      if (text.empty()) text = tag_or_v1(channel, {"TITLE"}, kV1Title, kV1TextLength);
      title = utf8_to_wide(text);
      now.artist = utf8_to_wide(tag_or_v1(channel, {"ARTIST"}, kV1Artist, kV1TextLength));
    }
    const TempoProcessor* processor = get_tempo_processor();
    if (processor && processor->is_active()) {
      now.length_us = microseconds(processor->length_seconds());
      now.position_us = microseconds(processor->position_seconds());
    }
  }
  if (title.empty()) {
    title = entry_name(g_opened_entry);
    if (title.empty()) title = file_name_of(g_opened_entry);
  }
  now.title = win32::display_text(title);
  now.artist = win32::display_text(now.artist);
  return now;
}

}  // namespace

void start_media_remote(HWND window) {
  win32::MediaRemoteCommands commands;
  commands.play_pause = IDM_PLAY_PAUSE;
  commands.play = IDM_PLAY;
  commands.pause = IDM_PAUSE;
  commands.stop = IDM_STOP;
  commands.previous = IDM_PREVIOUS;
  commands.next = IDM_NEXT;
  g_started = win32::media_remote_start(window, L"sorvelin", g_app_title, L"sorvelin", commands);
  update_media_remote();
}

void update_media_remote() {
  // Halfway through opening an entry the engines hold nothing worth telling.
  if (!g_started || g_opening || g_play_busy) return;
  win32::media_remote_update(now_playing());
}

void stop_media_remote() {
  g_started = false;
  win32::media_remote_stop();
}
