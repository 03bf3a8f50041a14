// Running scheduled events: timer 402 finds the due ones, which then start one per turn
// of the message loop (timer 404), so that keys and a close are answered between them;
// the last one with a duration ends at timer 403.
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

#include <deque>
#include <set>
#include <string>
#include <vector>

int32_t g_pending_stop_action = 0;
bool g_record_only_muted = false;

namespace {

// Due events waiting their turn, earliest first, each once.
std::deque<int>& g_waiting_ids = *new std::deque<int>;
std::set<int>& g_waiting = *new std::set<int>;
bool g_event_running = false;
// Only the first event of a minute's run cuts off what is being said: those after it
// wait their turn in speech too, so that each is heard.
bool g_first_of_run = true;
// While an open of the user's is under way (its box is up) the next event waits this
// long and looks again: it cannot open meanwhile.
constexpr UINT kOpenUnderWayRetryMs = 200;

// A timer, not a posted message: input comes before it, so keys are never kept waiting.
void arm_next_turn(UINT ms) {
  if (g_main_window) SetTimer(g_main_window, TIMER_SCHEDULED_NEXT, ms, nullptr);
}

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

void run_event(const ScheduledEvent& event) {
  const int64_t now = db_now();
  db_scheduled_event_set_last_run(event.id, now);
  // Moved on first: done, whatever its start does.
  move_on(event, now);
  std::vector<std::wstring> kept;
  const std::wstring failure = start_event(event, kept);
  speak_text(tr_utf8("Scheduled event:") + " " + wide_to_utf8(event.name), g_first_of_run);
  g_first_of_run = false;
  if (!failure.empty()) tell_failed_event(event, failure, kept);
}

}  // namespace

void scheduler_tick() {
  if (g_waiting_ids.empty() && !g_event_running) g_first_of_run = true;
  for (const ScheduledEvent& event : db_scheduled_events_load_due())
    if (g_waiting.insert(event.id).second) g_waiting_ids.push_back(event.id);
  if (!g_waiting_ids.empty() && !g_event_running) arm_next_turn(0);
}

void run_next_scheduled_event() {
  KillTimer(g_main_window, TIMER_SCHEDULED_NEXT);
  if (g_event_running || g_waiting_ids.empty()) return;  // the running one arms the next
  if (g_play_busy) {
    arm_next_turn(kOpenUnderWayRetryMs);
    return;
  }
  const int id = g_waiting_ids.front();
  g_waiting_ids.pop_front();
  g_waiting.erase(id);
  // Read again at its turn: the Scheduler dialog may have changed or removed it meanwhile.
  ScheduledEvent event;
  g_event_running = true;
  if (db_scheduled_event_load_if_due(id, &event)) run_event(event);
  g_event_running = false;
  if (!g_waiting_ids.empty()) arm_next_turn(0);
}

bool scheduled_events_waiting() { return !g_waiting_ids.empty(); }

void stop_scheduled_events() {
  if (g_main_window) KillTimer(g_main_window, TIMER_SCHEDULED_NEXT);
  g_waiting_ids.clear();
  g_waiting.clear();
  g_first_of_run = true;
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
