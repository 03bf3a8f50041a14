// The rows of the database as the dialogs and subsystems use them: wide texts, Unix
// times in seconds, row ids.
#pragma once

#include <cstdint>
#include <string>

struct Bookmark {
  int id = 0;
  std::wstring path;       // file path or URL
  double position = 0;     // seconds
  std::wstring label;      // "name @ m:ss" as the Bookmarks list shows it
  int64_t created = 0;
};

struct ScheduledEvent {
  int id = 0;
  std::wstring name;
  int action = 0;          // 0 play, 1 record, 2 play and record
  int source_type = 0;     // 0 file, 1 radio favourite
  std::wstring source_path;  // the file, or the favourite's URL when the event was saved
  int radio_station_id = 0;
  int64_t scheduled_time = 0;  // the next run
  int repeat_type = 0;     // 0 once, 1 daily, 2 weekly, 3 weekdays, 4 weekends, 5 monthly
  bool enabled = true;
  int64_t last_run = 0;    // 0 = never run
  int duration = 0;        // minutes, 0 = no limit
  int stop_action = 0;     // 0 stop both, 1 stop playback, 2 stop recording
  std::wstring label;      // the scheduler list's line; empty for due events
};

struct RadioFavorite {
  int id = 0;
  std::wstring name;
  std::wstring url;
  int64_t created = 0;
  int sort_order = 0;      // 0 = no manual order
};

struct PodcastSubscription {
  int id = 0;
  std::wstring name;
  std::wstring feed_url;
  std::wstring image_url;  // may be empty
  int64_t last_updated = 0;
  int sort_order = 0;      // 0 = no manual order
};

struct SongHistoryEntry {
  int id = 0;
  std::wstring title;
  int64_t timestamp = 0;
};
