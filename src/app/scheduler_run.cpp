// Running scheduled events: the due ones start at timer 402, the last one with a
// duration ends at timer 403.
#include "app/scheduler.h"

#include "app/open_commands.h"
#include "core/app_messages.h"
#include "core/localisation.h"
#include "core/log.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "core/speech_queue.h"
#include "core/text_utils.h"
#include "data/database.h"
#include "data/schedule_times.h"
#include "platform/win32/win32.h"
#include "playback/quiet_failures.h"
#include "playback/recording.h"
#include "playback/transport.h"

#include <string>
#include <vector>

int32_t g_pending_stop_action = 0;
bool g_record_only_muted = false;

namespace {

bool g_tick_running = false;
bool g_tick_waiting = false;

// Starts the event with no box shown: nobody may be there to answer one. Returns why it
// failed (empty when it started), with the texts of the boxes kept back.
std::wstring start_event(const ScheduledEvent& event, std::vector<std::wstring>& kept) {
  if (event.action < 0 || event.action > 2) return {};
  const QuietFailures quiet;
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
  const bool opened = g_opened_entry == event.source_path && g_current_index == 0;
  if (event.action != 0 && !g_recording) toggle_recording();
  if (event.duration > 0) {
    g_pending_stop_action = event.stop_action;
    const int minutes = event.duration < kLongestEventMinutes ? event.duration : kLongestEventMinutes;
    SetTimer(g_main_window, TIMER_SCHEDULED_EVENT_END, static_cast<UINT>(minutes) * 60000u, nullptr);
  }
  kept = quiet.texts();
  if (!quiet.reason().empty()) return quiet.reason();
  return opened ? std::wstring() : std::wstring(tr("Unknown error."));
}

// Said after the event's own announcement, and logged with the full texts of its boxes.
void tell_failed_event(const ScheduledEvent& event, const std::wstring& reason, const std::vector<std::wstring>& kept) {
  speak_text(tr_utf8("Scheduled event failed:") + " " + wide_to_utf8(event.name) + ". " + wide_to_utf8(reason), true);
  std::wstring details;
  for (const std::wstring& text : kept) {
    if (!details.empty()) details += L" | ";
    for (const wchar_t c : text) details += c == L'\n' ? L' ' : c;
  }
  if (details.empty()) details = reason;
  log_write("ERROR", "Scheduled event failed: " + wide_to_utf8(event.name) + ": " + wide_to_utf8(details));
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
    // Moved on first: done, whatever its start does.
    move_on(event, now);
    std::vector<std::wstring> kept;
    const std::wstring failure = start_event(event, kept);
    speak_text(tr_utf8("Scheduled event:") + " " + wide_to_utf8(event.name), true);
    if (!failure.empty()) tell_failed_event(event, failure, kept);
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
