// Running scheduled events: the due ones start at timer 402, the last one with a
// duration ends at timer 403.
#include "app/scheduler.h"

#include "app/open_commands.h"
#include "core/app_messages.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "core/speech_queue.h"
#include "core/text_utils.h"
#include "data/database.h"
#include "data/schedule_times.h"
#include "platform/win32/win32.h"
#include "playback/recording.h"
#include "playback/transport.h"

#include <string>

int32_t g_pending_stop_action = 0;
bool g_record_only_muted = false;

namespace {

bool g_tick_running = false;
bool g_tick_waiting = false;

void start_event(const ScheduledEvent& event) {
  if (event.action < 0 || event.action > 2) return;
  if (event.action == 1) {
    // Muted before the open, so the new output starts silent; the recording is taken
    // before the volume stage and keeps the full level.
    g_muted.store(true, std::memory_order_relaxed);
    g_record_only_muted = true;
  }
  // A recording running now (the user's, or one an earlier event left) ends here, not
  // later when the freed stream's notice arrives: the event's own always starts.
  if (event.action != 0 && g_recording) stop_recording();
  // The one path that replaces the play list: what was playing keeps its position.
  replace_playlist_and_play({event.source_path}, 0);
  if (event.action != 0 && !g_recording) toggle_recording();
  if (event.duration > 0) {
    g_pending_stop_action = event.stop_action;
    const int minutes = event.duration < kLongestEventMinutes ? event.duration : kLongestEventMinutes;
    SetTimer(g_main_window, TIMER_SCHEDULED_EVENT_END, static_cast<UINT>(minutes) * 60000u, nullptr);
  }
}

void move_on(const ScheduledEvent& event, int64_t run_at) {
  if (event.repeat_type == 0) {
    db_scheduled_event_set_enabled(event.id, false);  // its time stays
    return;
  }
  db_scheduled_event_set_time(event.id, next_event_time(event.scheduled_time, event.repeat_type, run_at));
}

void run_due_events() {
  for (const ScheduledEvent& event : db_scheduled_events_load_due()) {
    const int64_t now = db_now();
    db_scheduled_event_set_last_run(event.id, now);
    // Moved on first: a box its start shows (a file that is gone) waits with the event
    // already done, whatever happens while it is open.
    move_on(event, now);
    start_event(event);
    speak_text(tr_utf8("Scheduled event:") + " " + wide_to_utf8(event.name), true);
  }
}

}  // namespace

void scheduler_tick() {
  if (g_tick_running) {
    g_tick_waiting = true;
    return;
  }
  g_tick_running = true;
  do {
    g_tick_waiting = false;
    run_due_events();
  } while (g_tick_waiting);
  g_tick_running = false;
}

void end_scheduled_event() {
  if (g_record_only_muted) {
    g_muted.store(false, std::memory_order_relaxed);
    g_record_only_muted = false;
  }
  switch (g_pending_stop_action) {
    case 0:
      stop_playback();
      if (g_recording) stop_recording();
      speak_text(tr_utf8("Scheduled event ended"), true);
      break;
    case 1:
      stop_playback();
      speak_text(tr_utf8("Scheduled playback ended"), true);
      break;
    case 2:
      if (!g_recording) break;
      stop_recording();
      speak_text(tr_utf8("Scheduled recording ended"), true);
      break;
    default:
      break;
  }
}
