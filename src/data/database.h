// The one database connection of the process and every statement run on it. Without an
// open database each function returns its failure value (-1, false, 0, an empty list)
// and touches nothing; none of them reports anything to the user. An open that failed
// only because another process held the file is tried again by the next statement.
#pragma once

#include "data/db_records.h"

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

// Null while closed; written only by db_open and db_close.
extern sqlite3* g_db;
// Full path of the database file, fixed by db_open.
extern std::wstring g_db_path;

// Opens or creates the file and brings its schema up to date; true when open after.
// A file another process holds is waited for about a second, no longer.
bool db_open();
void db_close();

// How the last db_open failed: not at all, because another process held the file (it is
// opened at its next use), or for good, with a reason for the user.
enum class DbOpenFailure { None, Busy, Unusable };
DbOpenFailure db_open_failure();
const std::wstring& db_open_failure_reason();
// Every statement calls this first: a file that was busy at its open is tried again.
bool db_open_again_if_busy();
// Called (on the thread of the statement) when a file that was busy at its open is found
// unusable when it is tried again, so the user hears of it as of one unusable at start.
void db_on_unusable_later(void (*handler)());
// Called each time a statement waits for another process's lock.
void db_set_busy_observer_for_tests(void (*observer)());
// One transaction around many statements. A commit that fails rolls everything back:
// none of the statements since the begin is kept.
bool db_transaction_begin();
bool db_transaction_commit();
// Unix seconds now: what the statements store as the current time and what the
// scheduler runs by. Tests set the clock (null: the system's again).
int64_t db_now();
void db_set_clock_for_tests(int64_t (*now)());

// Resume positions, by exact path.
void db_file_position_save(const std::wstring& path, double position);
double db_file_position_get(const std::wstring& path);

int db_bookmark_insert(const std::wstring& path, double position);
bool db_bookmark_delete(int id);
// Newest first, each with its label.
std::vector<Bookmark> db_bookmarks_load();

// Favourites and subscriptions: a manual order once one is saved, alphabetical otherwise.
int db_radio_favorite_insert(const std::wstring& name, const std::wstring& url);
bool db_radio_favorite_delete(int id);
bool db_radio_favorite_update(int id, const std::wstring& name, const std::wstring& url);
std::vector<RadioFavorite> db_radio_favorites_load();
bool db_radio_favorites_save_order(const std::vector<RadioFavorite>& favorites);
bool db_radio_favorites_reset_order();

// -1 as well when the feed is already subscribed.
int db_podcast_subscription_insert(const std::wstring& name, const std::wstring& feed_url,
                                   const std::wstring& image_url);
bool db_podcast_subscription_delete(int id);
bool db_podcast_subscription_touch(int id);
std::vector<PodcastSubscription> db_podcast_subscriptions_load();
bool db_podcast_subscriptions_save_order(const std::vector<PodcastSubscription>& subscriptions);
bool db_podcast_subscriptions_reset_order();

int db_scheduled_event_insert(const std::wstring& name, int action, int source_type, const std::wstring& source_path,
                              int radio_station_id, int64_t scheduled_time, int repeat_type, bool enabled,
                              int duration, int stop_action);
bool db_scheduled_event_update(int id, const std::wstring& name, int action, int source_type,
                               const std::wstring& source_path, int radio_station_id, int64_t scheduled_time,
                               int repeat_type, bool enabled, int duration, int stop_action);
bool db_scheduled_event_set_enabled(int id, bool enabled);
bool db_scheduled_event_set_last_run(int id, int64_t time);
bool db_scheduled_event_set_time(int id, int64_t time);
bool db_scheduled_event_delete(int id);
// Every event, earliest first, with labels.
std::vector<ScheduledEvent> db_scheduled_events_load();
// Enabled events whose time has come and that have not run since; no labels.
std::vector<ScheduledEvent> db_scheduled_events_load_due();
// Event `id` into `event` when it is such an event now.
bool db_scheduled_event_load_if_due(int id, ScheduledEvent* event);

// Stores a stream title unless it repeats the newest one; keeps the newest 100.
void db_song_history_append(const std::wstring& title);
// The newest 100, newest first.
std::vector<SongHistoryEntry> db_song_history_load();
void db_song_history_clear();
