/*
 * Transport commands: moving through the playlist with repeat and shuffle, play, pause, stop,
 * seeking, volume, mute and the repeat mode. In video mode each command passes to the video
 * engine. Otherwise it works on the shared g_output_stream, and positions go through the tempo
 * processor, which alone gives a seekable length. Track changes go through play_index and are
 * refused while g_play_busy is set. Most commands end by refreshing the window title or the status
 * bar.
 */
#include "playback/transport.h"

#include "audio/effects_chain.h"
#include "audio/tempo_processor.h"
#include "core/display_refresh.h"
#include "core/localisation.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/speech_queue.h"
#include "platform/audiolib/bass.h"
#include "playback/play_entry.h"
#include "playback/video_commands.h"
#include "playback/video_engine.h"
#include "playback/video_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The current processor when it has a stream.
TempoProcessor* active_processor() {
  // Null when there is no processor or it has no stream, so callers test one pointer.
  TempoProcessor* p = get_tempo_processor();
  return p && p->is_active() ? p : nullptr;
}

bool video_mode() { return g_engine_mode == ENGINE_VIDEO; }

bool output_playing() { return g_output_stream && BASS_ChannelIsActive(g_output_stream) == BASS_ACTIVE_PLAYING; }

void refresh() {
  refresh_window_title();
  refresh_status_bar();
}

void say(const std::string& text) { speak_text(text, true); }

// Opens the current entry again without the extras of a track change.
void open_current_directly() {
  if (g_current_index < 0 || g_current_index >= static_cast<int>(g_playlist.size())) {
    // With no valid current entry, playback starts at the first entry through the full
    // track-change path.
    if (!g_playlist.empty()) play_index(0, true);
    return;
  }
  const std::wstring& entry = g_playlist[static_cast<size_t>(g_current_index)];
  if (is_url(entry.c_str())) open_media_url(entry, false);
  else open_media_file(entry);
  // Nothing is played or refreshed when the open produced no output stream.
  if (g_output_stream) {
    BASS_ChannelPlay(g_output_stream, FALSE);
    refresh();
  }
}

}  // namespace

void play_next(bool play) {
  if (g_playlist.empty() || g_play_busy) return;
  const int count = static_cast<int>(g_playlist.size());
  // Repeat modes, in the order cycle_repeat_mode steps through them: 0 off, 1 track, 2 all.
  const int repeat = g_repeat_mode.load(std::memory_order_relaxed);
  if (repeat == 1 && g_current_index >= 0 && g_current_index < count) {
    play_index(g_current_index, play);
    return;
  }
  // At least two entries are needed: with one entry, rand() % 1 is always 0, which equals the
  // current index, so the loop would never end.
  if (g_shuffle && count >= 2) {
    int next = g_current_index;
    while (next == g_current_index) next = std::rand() % count;
    play_index(next, play);
    return;
  }
  // At the end of the list, repeat-all wraps to the first entry; otherwise playback stops.
  if (g_current_index + 1 < count) play_index(g_current_index + 1, play);
  else if (repeat == 2) play_index(0, play);
  else stop_playback();
}

void play_previous() {
  if (g_playlist.empty() || g_play_busy) return;
  TempoProcessor* p = g_output_stream ? active_processor() : nullptr;
  // Past three seconds, "previous" restarts the current track instead. At 2.5 s it moves back one
  // entry, and from the first entry it plays that entry again.
  if (p && p->position_seconds() > 3.0) {
    p->seek_seconds(0);
    refresh_status_bar();
    return;
  }
  play_index(std::max(g_current_index - 1, 0), true);
}

void skip_tracks(int count) {
  if (g_playlist.empty() || g_play_busy) return;
  // The target is kept inside the list. For example, from index 3, -5 gives 0, and +10 in a
  // six-entry list gives 5. A target equal to the current index does nothing.
  const int target = std::clamp(g_current_index + count, 0, static_cast<int>(g_playlist.size()) - 1);
  if (target != g_current_index) play_index(target, true);
}

void start_playback() {
  if (video_mode()) {
    video_resume();
    return;
  }
  if (g_output_stream) {
    // Play while already playing restarts from the start; from pause, BASS_ChannelPlay without
    // restart resumes where it was.
    if (output_playing())
      if (TempoProcessor* p = active_processor()) p->seek_seconds(0);
    BASS_ChannelPlay(g_output_stream, FALSE);
    refresh();
    return;
  }
  open_current_directly();
}

void pause_playback() {
  if (video_mode()) {
    video_pause();
    refresh_status_bar();
    return;
  }
  if (!g_output_stream) return;
  if (g_is_live) {
    say(tr_utf8("Cannot pause live stream"));
    return;
  }
  BASS_ChannelPause(g_output_stream);
  // Milliseconds as a real number: 500 ms rewinds half a second.
  if (g_rewind_on_pause_ms > 0) seek_relative(-static_cast<double>(g_rewind_on_pause_ms) / 1000.0);
  refresh();
}

void toggle_play_pause() {
  if (video_mode()) {
    video_toggle_pause();
    return;
  }
  if (!g_output_stream) {
    open_current_directly();
    return;
  }
  if (output_playing()) {
    // A live stream cannot pause, so toggling it while it plays stops it.
    if (g_is_live) stop_playback();
    else pause_playback();
    return;
  }
  BASS_ChannelPlay(g_output_stream, FALSE);
  refresh();
}

void stop_playback() {
  if (video_mode()) {
    stop_video_entry();
  } else if (g_output_stream && g_is_live) {
    // A stopped live stream cannot be resumed where it was, so the entry is released and its info
    // stream, bitrate and processor are cleared.
    release_audio_entry(true);
    g_info_stream = 0;
    g_is_live = false;
    g_open_bitrate = 0;
    destroy_tempo_processor();
  } else if (g_output_stream) {
    BASS_ChannelStop(g_output_stream);
    // A stopped file is rewound, so the next play starts from the beginning.
    if (TempoProcessor* p = active_processor()) p->seek_seconds(0);
  }
  refresh();
}

void seek_relative(double delta) {
  if (video_mode()) {
    video_seek_relative(delta);
    refresh_status_bar();
    return;
  }
  // No seeking while an entry is opening or a track change is under way.
  if (!g_output_stream || g_play_busy || g_opening) return;
  if (BASS_ChannelIsActive(g_output_stream) == BASS_ACTIVE_STOPPED && BASS_ErrorGetCode() == BASS_ERROR_HANDLE) {
    // The library no longer knows the stream: forget it without freeing anything.
    g_output_stream = 0;
    g_source_stream = 0;
    return;
  }
  TempoProcessor* p = active_processor();
  if (!p) return;
  const double length = p->length_seconds();
  // A length of zero or less means a live stream, which cannot seek.
  if (length <= 0) return;
  // For example, at 5 s with a delta of -10, the position clamps to 0.
  p->seek_seconds(std::clamp(p->position_seconds() + delta, 0.0, length));
  refresh_status_bar();
}

void seek_absolute(double seconds) {
  if (video_mode()) {
    video_seek_absolute(seconds);
    refresh_status_bar();
    return;
  }
  TempoProcessor* p = g_output_stream ? active_processor() : nullptr;
  if (!p) return;
  // The target is kept between 0 and the length, so a request past the end seeks to the end.
  p->seek_seconds(std::min(p->length_seconds(), std::max(0.0, seconds)));
  refresh_status_bar();
}

double current_position_seconds() {
  if (video_mode()) return video_position();
  TempoProcessor* p = g_output_stream ? active_processor() : nullptr;
  return p ? p->position_seconds() : 0.0;
}

void set_volume(float volume) {
  const float clamped = std::clamp(volume, 0.0f, max_volume());
  g_volume.store(clamped, std::memory_order_relaxed);
  if (video_mode()) video_set_volume(clamped);
  // Without LegacyVolume the effects chain's software volume applies g_volume.
  apply_legacy_volume();
  if (g_speak_volume) {
    char text[64];
    // The percentage is rounded to the nearest whole number: 0.756 becomes 75.6 + 0.5 = 76.1,
    // spoken as 76.
    std::snprintf(text, sizeof text, tr_utf8("Volume %d%%").c_str(), static_cast<int>(clamped * 100 + 0.5f));
    say(text);
  }
  refresh_status_bar();
}

void toggle_mute() {
  const bool muted = !g_muted.load(std::memory_order_relaxed);
  g_muted.store(muted, std::memory_order_relaxed);
  if (video_mode()) video_set_mute(muted);
  apply_legacy_volume();
  // Mute changes are always spoken, unlike volume changes, which depend on g_speak_volume.
  say(tr_utf8(muted ? "Muted" : "Unmuted"));
  refresh_status_bar();
}

void cycle_repeat_mode() {
  // Steps 0, 1, 2, then back to 0, and the new mode is saved at once.
  const int mode = (g_repeat_mode.load(std::memory_order_relaxed) + 1) % 3;
  g_repeat_mode.store(mode, std::memory_order_relaxed);
  static const char* const kTexts[] = {"Repeat off", "Repeat track", "Repeat all"};
  say(tr_utf8(kTexts[mode]));
  save_settings();
}
