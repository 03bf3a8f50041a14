// Scheduled events: stored, changed as they run, listed for the scheduler dialog and
// picked out when due.
#include "data/database.h"
#include "data/db_statement.h"
#include "data/schedule_times.h"

#include <ctime>

namespace {

// The list's words are fixed English, as the scheduler has always shown them.
const wchar_t* action_word(int action) {
  // Maps the stored action code to its list word. A code outside 0 to 2 shows as "Unknown" rather
  // than failing.
  switch (action) {
    case 0: return L"Play";
    case 1: return L"Record";
    case 2: return L"Play+Record";
    default: return L"Unknown";
  }
}

const wchar_t* repeat_word(int repeat_type) {
  static const wchar_t* const kWords[] = {L"Once", L"Daily", L"Weekly", L"Weekdays", L"Weekends", L"Monthly"};
  // The range test keeps a stored value outside 0 to 5 from indexing past the six words.
  return repeat_type >= 0 && repeat_type < 6 ? kWords[repeat_type] : L"Unknown";
}

// The event's local time as "YYYY-MM-DD HH:MM". A time localtime_r cannot convert gives an empty
// text. The formatted characters are ASCII, so widening each char one to one is exact.
std::wstring local_time_text(int64_t unix_time) {
  const std::time_t time = static_cast<std::time_t>(unix_time);
  std::tm local{};
  // The reentrant form: other threads take local times too.
  if (!localtime_r(&time, &local)) return std::wstring();
  char text[64];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return std::wstring(text, text + length);
}

std::wstring event_label(const ScheduledEvent& event) {
  // Built as "[On] name - Play @ time (Daily)". A duration of 30 adds " [30 min]", and a duration
  // of 0 adds nothing.
  std::wstring label = event.enabled ? L"[On] " : L"[Off] ";
  label += event.name + L" - " + action_word(event.action) + L" @ " + local_time_text(event.scheduled_time) + L" (" +
           repeat_word(event.repeat_type) + L")";
  if (event.duration > 0) label += L" [" + std::to_wstring(event.duration) + L" min]";
  return label;
}

// A duration the timer cannot hold is the longest it can, never a wrapped one.
int bounded_duration(int64_t minutes) {
  // Negative minutes become 0, which the records treat as no limit. The column is read as 64-bit,
  // so an oversized value is compared before it is narrowed.
  if (minutes < 0) return 0;
  return minutes > kLongestEventMinutes ? kLongestEventMinutes : static_cast<int>(minutes);
}

// Both lists read the same columns in the same order.
std::vector<ScheduledEvent> read_events(DbStatement& statement, bool with_labels) {
  std::vector<ScheduledEvent> events;
  // Steps until the statement stops giving rows. A step error ends the list early, keeping the
  // rows read so far.
  while (statement.step() == SQLITE_ROW) {
    ScheduledEvent event;
    event.id = statement.column_int(0);
    event.name = statement.column_text(1);
    event.action = statement.column_int(2);
    event.source_type = statement.column_int(3);
    event.source_path = statement.column_text(4);
    event.radio_station_id = statement.column_int(5);
    event.scheduled_time = statement.column_int64(6);
    event.repeat_type = statement.column_int(7);
    // Any nonzero stored value counts as enabled.
    event.enabled = statement.column_int(8) != 0;
    event.last_run = statement.column_int64(9);
    event.duration = bounded_duration(statement.column_int64(10));
    event.stop_action = statement.column_int(11);
    // Due events skip the formatting and leave label empty.
    if (with_labels) event.label = event_label(event);
    events.push_back(std::move(event));
  }
  return events;
}

}  // namespace

// Inserts with last_run 0, so a new enabled event is due as soon as scheduled_time is not later
// than db_now(). Returns the new id, or -1 on any failure.
int db_scheduled_event_insert(const std::wstring& name, int action, int source_type, const std::wstring& source_path,
                              int radio_station_id, int64_t scheduled_time, int repeat_type, bool enabled,
                              int duration, int stop_action) {
  DbStatement statement(
      "INSERT INTO scheduled_events (name, action, source_type, source_path, radio_station_id, scheduled_time, "
      "repeat_type, enabled, last_run, duration, stop_action) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?);");
  if (!statement) return -1;
  statement.bind_text(1, name);
  statement.bind_int(2, action);
  statement.bind_int(3, source_type);
  statement.bind_text(4, source_path);
  statement.bind_int(5, radio_station_id);
  statement.bind_int64(6, scheduled_time);
  statement.bind_int(7, repeat_type);
  statement.bind_int(8, enabled ? 1 : 0);
  // The duration is stored as given; it is bounded only when rows are read back.
  statement.bind_int(9, duration);
  statement.bind_int(10, stop_action);
  return statement.step_done() ? db_last_insert_id() : -1;
}

bool db_scheduled_event_update(int id, const std::wstring& name, int action, int source_type,
                               const std::wstring& source_path, int radio_station_id, int64_t scheduled_time,
                               int repeat_type, bool enabled, int duration, int stop_action) {
  // last_run stays: an edited event that already ran does not run again for that time.
  DbStatement statement(
      "UPDATE scheduled_events SET name = ?, action = ?, source_type = ?, source_path = ?, radio_station_id = ?, "
      "scheduled_time = ?, repeat_type = ?, enabled = ?, duration = ?, stop_action = ? WHERE id = ?;");
  if (!statement) return false;
  statement.bind_text(1, name);
  statement.bind_int(2, action);
  statement.bind_int(3, source_type);
  statement.bind_text(4, source_path);
  statement.bind_int(5, radio_station_id);
  statement.bind_int64(6, scheduled_time);
  statement.bind_int(7, repeat_type);
  statement.bind_int(8, enabled ? 1 : 0);
  statement.bind_int(9, duration);
  statement.bind_int(10, stop_action);
  statement.bind_int(11, id);
  return statement.step_done();
}

// Changes only the flag. A disabled event drops out of both due queries but keeps its time and
// last_run.
bool db_scheduled_event_set_enabled(int id, bool enabled) {
  DbStatement statement("UPDATE scheduled_events SET enabled = ? WHERE id = ?;");
  if (!statement) return false;
  statement.bind_int(1, enabled ? 1 : 0);
  statement.bind_int(2, id);
  return statement.step_done();
}

// Recording a run with last_run equal to scheduled_time makes last_run < scheduled_time false, so
// the event leaves the due queries until its time is moved later.
bool db_scheduled_event_set_last_run(int id, int64_t time) {
  DbStatement statement("UPDATE scheduled_events SET last_run = ? WHERE id = ?;");
  if (!statement) return false;
  statement.bind_int64(1, time);
  statement.bind_int(2, id);
  return statement.step_done();
}

// Moving the time past last_run makes the event due again. With last_run 900, setting the time to
// 1900 brings it back once db_now() reaches 1900.
bool db_scheduled_event_set_time(int id, int64_t time) {
  DbStatement statement("UPDATE scheduled_events SET scheduled_time = ? WHERE id = ?;");
  if (!statement) return false;
  statement.bind_int64(1, time);
  statement.bind_int(2, id);
  return statement.step_done();
}

bool db_scheduled_event_delete(int id) {
  DbStatement statement("DELETE FROM scheduled_events WHERE id = ?;");
  if (!statement) return false;
  statement.bind_int(1, id);
  return statement.step_done();
}

// All events, enabled or not, earliest scheduled_time first, each with its list label.
std::vector<ScheduledEvent> db_scheduled_events_load() {
  DbStatement statement(
      "SELECT id, name, action, source_type, source_path, radio_station_id, scheduled_time, repeat_type, enabled, "
      "last_run, duration, stop_action FROM scheduled_events ORDER BY scheduled_time ASC;");
  if (!statement) return {};
  return read_events(statement, true);
}

// An event is due when it is enabled, its time has come and it has not run for that time. At
// db_now() 1000, an event set for 900 with last_run 0 is returned; one with last_run 900 is not;
// one set for 1100 is not yet.
std::vector<ScheduledEvent> db_scheduled_events_load_due() {
  DbStatement statement(
      "SELECT id, name, action, source_type, source_path, radio_station_id, scheduled_time, repeat_type, enabled, "
      "last_run, duration, stop_action FROM scheduled_events WHERE enabled = 1 AND scheduled_time <= ? AND "
      "last_run < scheduled_time ORDER BY scheduled_time ASC;");
  if (!statement) return {};
  statement.bind_int64(1, db_now());
  return read_events(statement, false);
}

// Checks a single event against the same due rule at this moment. A caller holding an older due
// list can use it to confirm the event was not disabled, run or moved in the meantime.
bool db_scheduled_event_load_if_due(int id, ScheduledEvent* event) {
  DbStatement statement(
      "SELECT id, name, action, source_type, source_path, radio_station_id, scheduled_time, repeat_type, enabled, "
      "last_run, duration, stop_action FROM scheduled_events WHERE id = ? AND enabled = 1 AND scheduled_time <= ? "
      "AND last_run < scheduled_time;");
  if (!statement) return false;
  statement.bind_int(1, id);
  statement.bind_int64(2, db_now());
  // The id is the primary key, so at most one row comes back.
  std::vector<ScheduledEvent> found = read_events(statement, false);
  // A false result leaves *event untouched.
  if (found.empty()) return false;
  *event = std::move(found.front());
  return true;
}
