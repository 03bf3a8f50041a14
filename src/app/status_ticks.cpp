/*
 * Runs a 250 ms timer on the main window that stops itself. begin_status_ticks arms it,
 * keep_status_ticking re-arms it after it stopped, on_status_tick refreshes the bar and media
 * controls and kills it once display_moves sees nothing changing, and end_status_ticks stops it
 * for good. g_ticking and g_ended are shared by all four.
 */
#include "app/status_ticks.h"

#include "app/media_remote.h"
#include "app/status_bar.h"
#include "core/app_messages.h"
#include "core/player_state.h"
#include "platform/audiolib/bass.h"
#include "platform/win32/win32.h"
#include "playback/video_engine.h"

namespace {

constexpr UINT kTickMs = 250;
bool g_ticking = false;
// Once set, keep_status_ticking refuses to start the timer until begin_status_ticks clears it.
bool g_ended = false;

// What the bar shows can change without a message: a position, a stream's title, a
// buffering stream, an entry being opened.
bool display_moves() {
  // Opening or a busy play command counts as moving even before any stream exists.
  if (g_opening || g_play_busy) return true;
  if (g_engine_mode == ENGINE_VIDEO) return video_is_playing();
  if (!g_output_stream) return false;
  const DWORD state = BASS_ChannelIsActive(g_output_stream);
  return state == BASS_ACTIVE_PLAYING || state == BASS_ACTIVE_STALLED;
}

}  // namespace

void begin_status_ticks(HWND main) {
  g_ended = false;
  g_ticking = false;
  keep_status_ticking(main);
}

void keep_status_ticking(HWND main) {
  if (g_ticking || g_ended || !main) return;
  // A failed SetTimer leaves g_ticking false, so the next message tries again.
  g_ticking = SetTimer(main, TIMER_STATUS_BAR, kTickMs, nullptr) != 0;
}

void on_status_tick(HWND main) {
  update_status_bar();
  update_media_remote();
  if (display_moves()) return;
  KillTimer(main, TIMER_STATUS_BAR);
  g_ticking = false;
}

void end_status_ticks(HWND main) {
  KillTimer(main, TIMER_STATUS_BAR);
  g_ticking = false;
  g_ended = true;
}
