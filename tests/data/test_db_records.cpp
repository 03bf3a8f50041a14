// The records as the program stores and reads them: resume positions, bookmarks with
// their labels, scheduled events with theirs and the due ones, what a missing id does,
// the times stamped, and texts that look like SQL staying plain data.
#include "database_fixture.h"

#include <functional>
#include <map>

namespace {

using db_test::now;
using db_test::Rows;

// raw() runs SQL straight on the same database, for setting up rows and checking them.
class DatabaseRecords : public db_test::OpenDatabaseTest {};

TEST_F(DatabaseRecords, AResumePositionIsKeptPerExactPath) {
  // A path that was never saved reads as 0.
  EXPECT_EQ(db_file_position_get(L"/m/never.mp3"), 0.0);
  db_file_position_save(L"/m/Song.mp3", 12.5);
  // This differs from Song.mp3 only in case and keeps its own position, so paths are compared with
  // case counting.
  db_file_position_save(L"/m/song.mp3", 3.25);
  // A stored 0 reads the same as a path never saved.
  db_file_position_save(L"/m/zero.mp3", 0);
  db_file_position_save(L"/m/Song.mp3", 99.75);  // replaces the first
  const struct {
    const wchar_t* path;
    double position;
  } expected[] = {{L"/m/Song.mp3", 99.75}, {L"/m/song.mp3", 3.25}, {L"/m/zero.mp3", 0}, {L"/m/never.mp3", 0},
                  {L"/m/Song.mp", 0}};
  for (const auto& e : expected) EXPECT_EQ(db_file_position_get(e.path), e.position) << win32::wstring_to_utf8(e.path);
  // Saving the same path again updated its row and added no second one.
  EXPECT_EQ(raw().value("SELECT COUNT(*) FROM file_positions WHERE path = '/m/Song.mp3';"), "1");
}

// A Latin-1 name is stored as its bytes and comes back the same: its position and its
// bookmark belong to that file, not to the UTF-8 name that looks alike.
TEST_F(DatabaseRecords, PathsThatAreNotUtf8AreStoredAsTheirBytes) {
  // The narrow path holds byte 0xE9, which is not valid UTF-8; the test expects it back as that
  // same byte.
  const std::wstring latin1 = win32::path_to_wstring("/m/caf\xE9.wav");
  // The same visible name with é as a proper character, so a different path.
  const std::wstring utf8 = L"/m/caf\u00E9.wav";
  db_file_position_save(latin1, 41.5);
  db_file_position_save(utf8, 7);
  EXPECT_EQ(db_file_position_get(latin1), 41.5);
  EXPECT_EQ(db_file_position_get(utf8), 7.0);
  // The row is found by its position, 41.5, and its path is checked as stored bytes, not as a
  // UTF-8 re-encoding.
  EXPECT_EQ(raw().value("SELECT hex(path) FROM file_positions WHERE position = 41.5;"), "2F6D2F636166E92E776176");
  ASSERT_GT(db_bookmark_insert(latin1, 3), 0);
  const std::vector<Bookmark> bookmarks = db_bookmarks_load();
  ASSERT_EQ(bookmarks.size(), 1u);
  EXPECT_EQ(win32::wstring_to_utf8(bookmarks[0].path), "/m/caf\xE9.wav");
  // display_text shows the undecodable byte as U+FFFD; the label is the file name and the
  // position, 3 seconds, written as 0:03.
  EXPECT_EQ(win32::display_text(bookmarks[0].label), L"caf\uFFFD.wav @ 0:03");
}

TEST_F(DatabaseRecords, BookmarksComeNewestFirstLabelledByFileNameAndTime) {
  // Labels cut the path after the last / or \, whichever it is, and cut a URL after its last /;
  // seconds are truncated, so 65.9 is 1:05 and 3599.99 is 59:59; hours show only from 3600 up, as
  // in 1:00:00.
  const struct {
    const wchar_t* path;
    double position;
    int64_t created;
    const wchar_t* label;
  } cases[] = {
      {L"/home/u/Music/a b.mp3", 65.9, 300, L"a b.mp3 @ 1:05"},
      {L"C:\\Music\\Old\\x.mp3", 3599.99, 700, L"x.mp3 @ 59:59"},
      {L"C:\\Music/mixed\\y.ogg", 3600, 100, L"y.ogg @ 1:00:00"},
      {L"/m/dir\\name.flac", 3725.5, 500, L"name.flac @ 1:02:05"},
      {L"D:\\m\\dir/z.wav", 0, 600, L"z.wav @ 0:00"},
      {L"http://127.0.0.1:8000/live", 12, 200, L"live @ 0:12"},
      {L"plain.mp3", 36000, 400, L"plain.mp3 @ 10:00:00"},
  };
  // Ordered by created time, so walking it backwards gives the newest-first order that loading
  // should return.
  std::map<int64_t, int> case_by_created;
  auto db = raw();
  for (int i = 0; i < int(std::size(cases)); ++i) {
    const int id = db_bookmark_insert(cases[i].path, cases[i].position);
    ASSERT_GT(id, 0);
    // Replaces the stamp taken at insert, so the order is fixed; no two cases share a created
    // value.
    db.exec("UPDATE bookmarks SET created = " + std::to_string(cases[i].created) + " WHERE id = " +
            std::to_string(id) + ";");
    case_by_created[cases[i].created] = i;
  }
  const std::vector<Bookmark> bookmarks = db_bookmarks_load();
  ASSERT_EQ(bookmarks.size(), std::size(cases));
  // Walking from the end starts at 700 (x.mp3), then 600 (z.wav), then 500 (name.flac), and so on.
  auto expected = case_by_created.rbegin();
  for (const Bookmark& b : bookmarks) {
    const auto& c = cases[(expected++)->second];
    SCOPED_TRACE(win32::wstring_to_utf8(c.path));
    EXPECT_EQ(b.path, c.path);
    EXPECT_EQ(b.position, c.position);
    EXPECT_EQ(b.created, c.created);
    EXPECT_EQ(b.label, c.label);
  }
}

TEST_F(DatabaseRecords, ChangingOrDeletingAMissingIdSucceedsAndTouchesNothing) {
  const int bookmark = db_bookmark_insert(L"/m/a.mp3", 1);
  const int favorite = db_radio_favorite_insert(L"Station", L"http://127.0.0.1/s");
  const int subscription = db_podcast_subscription_insert(L"Cast", L"http://127.0.0.1/f", L"");
  // The tables get one row each, so that a call on a missing id has rows it could wrongly change.
  const int event = db_scheduled_event_insert(L"Wake", 0, 0, L"/m/a.mp3", 0, 1000, 0, true, 0, 0);
  ASSERT_GT(bookmark, 0);
  ASSERT_GT(favorite, 0);
  ASSERT_GT(subscription, 0);
  ASSERT_GT(event, 0);
  // No row has this id.
  const int missing = 12345;
  const struct {
    const char* name;
    std::function<bool()> call;
  } calls[] = {
      {"bookmark delete", [&] { return db_bookmark_delete(missing); }},
      {"favourite delete", [&] { return db_radio_favorite_delete(missing); }},
      {"favourite update", [&] { return db_radio_favorite_update(missing, L"n", L"u"); }},
      {"subscription delete", [&] { return db_podcast_subscription_delete(missing); }},
      {"subscription touch", [&] { return db_podcast_subscription_touch(missing); }},
      {"event update", [&] { return db_scheduled_event_update(missing, L"n", 1, 1, L"p", 1, 1, 1, false, 1, 1); }},
      {"event enable", [&] { return db_scheduled_event_set_enabled(missing, false); }},
      {"event last run", [&] { return db_scheduled_event_set_last_run(missing, 5); }},
      {"event time", [&] { return db_scheduled_event_set_time(missing, 5); }},
      {"event delete", [&] { return db_scheduled_event_delete(missing); }},
  };
  // The cross join has one row for each combination, so a change, an addition or a removal in any
  // of the four tables changes the result.
  const Rows before = raw().rows(
      "SELECT * FROM bookmarks, radio_favorites, podcast_subscriptions, scheduled_events;");
  // Every call on the missing id must still report success.
  for (const auto& c : calls) EXPECT_TRUE(c.call()) << c.name;
  EXPECT_EQ(raw().rows("SELECT * FROM bookmarks, radio_favorites, podcast_subscriptions, scheduled_events;"), before);
  // And an id that exists goes.
  EXPECT_TRUE(db_bookmark_delete(bookmark));
  EXPECT_TRUE(db_bookmarks_load().empty());
}

TEST_F(DatabaseRecords, AScheduledEventKeepsEveryFieldAndItsLastRunThroughAnEdit) {
  const int64_t t = 1700000000;
  // Arguments in order: name, action, source type, source path, radio station id, scheduled time,
  // repeat type, enabled, duration, stop action, as the checks below read them back.
  const int late = db_scheduled_event_insert(L"Evening", 2, 1, L"http://127.0.0.1/s", 7, t, 3, false, 45, 1);
  const int early = db_scheduled_event_insert(L"Morning", 0, 0, L"/m/a.mp3", 0, t - 3600, 0, true, 0, 0);
  ASSERT_GT(late, 0);
  ASSERT_GT(early, 0);
  auto events = db_scheduled_events_load();
  ASSERT_EQ(events.size(), 2u);
  // Loading orders by scheduled time, not by id: early was inserted second but comes first.
  EXPECT_EQ(events[0].id, early);  // earliest first
  const ScheduledEvent& e = events[1];
  EXPECT_EQ(e.id, late);
  EXPECT_EQ(e.name, L"Evening");
  EXPECT_EQ(e.action, 2);
  EXPECT_EQ(e.source_type, 1);
  EXPECT_EQ(e.source_path, L"http://127.0.0.1/s");
  EXPECT_EQ(e.radio_station_id, 7);
  EXPECT_EQ(e.scheduled_time, t);
  EXPECT_EQ(e.repeat_type, 3);
  EXPECT_FALSE(e.enabled);
  EXPECT_EQ(e.last_run, 0);
  EXPECT_EQ(e.duration, 45);
  EXPECT_EQ(e.stop_action, 1);

  // Set before the edit, so the checks below show that an update leaves last_run as it was.
  EXPECT_TRUE(db_scheduled_event_set_last_run(late, t - 10));
  EXPECT_TRUE(db_scheduled_event_update(late, L"Night", 1, 0, L"/m/b.mp3", 0, t - 7200, 5, true, 90, 2));
  events = db_scheduled_events_load();
  ASSERT_EQ(events.size(), 2u);
  // The edit moved the time to t - 7200, ahead of Morning at t - 3600.
  const ScheduledEvent& edited = events[0];  // now the earliest
  EXPECT_EQ(edited.id, late);
  EXPECT_EQ(edited.name, L"Night");
  EXPECT_EQ(edited.action, 1);
  EXPECT_EQ(edited.source_type, 0);
  EXPECT_EQ(edited.source_path, L"/m/b.mp3");
  EXPECT_EQ(edited.radio_station_id, 0);
  EXPECT_EQ(edited.scheduled_time, t - 7200);
  EXPECT_EQ(edited.repeat_type, 5);
  EXPECT_TRUE(edited.enabled);
  EXPECT_EQ(edited.last_run, t - 10);
  EXPECT_EQ(edited.duration, 90);
  EXPECT_EQ(edited.stop_action, 2);

  // t + 86400 puts it after Morning again, at index 1.
  EXPECT_TRUE(db_scheduled_event_set_time(late, t + 86400));
  EXPECT_TRUE(db_scheduled_event_set_enabled(late, false));
  events = db_scheduled_events_load();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].id, late);
  EXPECT_EQ(events[1].scheduled_time, t + 86400);
  EXPECT_FALSE(events[1].enabled);
  // Whatever else wrote the row, any value but 0 is enabled.
  raw().exec("UPDATE scheduled_events SET enabled = 2 WHERE id = " + std::to_string(late) + ";");
  EXPECT_TRUE(db_scheduled_events_load()[1].enabled);
  EXPECT_TRUE(db_scheduled_event_delete(late));
  events = db_scheduled_events_load();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, early);
}

TEST_F(DatabaseRecords, OnlyEnabledEventsWhoseTimeHasComeAndThatHaveNotRunYetAreDue) {
  // The cases are offsets from the current time, since being due depends on the real clock.
  const int64_t t = now();
  // Due means enabled, scheduled before now, and last run 0 or earlier than the scheduled time; a
  // last run equal to it (t - 240) or after it (t - 290 against t - 300) means it is not due.
  const struct {
    const wchar_t* name;
    bool enabled;
    int64_t scheduled;
    int64_t last_run;
    bool due;
  } cases[] = {
      {L"never run", true, t - 60, 0, true},
      {L"ran for an earlier time", true, t - 120, t - 86520, true},
      {L"earliest", true, t - 7200, 0, true},
      {L"disabled", false, t - 180, 0, false},
      {L"ran for this time", true, t - 240, t - 240, false},
      {L"ran after its time", true, t - 300, t - 290, false},
      {L"later today", true, t + 3600, 0, false},
  };
  // Keyed by scheduled time, so expected lists the due names earliest first: earliest (t - 7200),
  // ran for an earlier time (t - 120), never run (t - 60).
  std::map<int64_t, std::wstring> due_by_time;
  for (const auto& c : cases) {
    const int id = db_scheduled_event_insert(c.name, 0, 0, L"/m/a.mp3", 0, c.scheduled, 1, c.enabled, 0, 0);
    ASSERT_GT(id, 0);
    // 0 stands for never run, so only other values are set.
    if (c.last_run) {
      ASSERT_TRUE(db_scheduled_event_set_last_run(id, c.last_run));
    }
    if (c.due) due_by_time[c.scheduled] = c.name;
  }
  std::vector<std::wstring> expected, due;
  for (const auto& [time, name] : due_by_time) expected.push_back(name);
  for (const ScheduledEvent& e : db_scheduled_events_load_due()) {
    due.push_back(e.name);
    // Events loaded as due come without a label.
    EXPECT_EQ(e.label, L"") << win32::wstring_to_utf8(e.name);
  }
  EXPECT_EQ(due, expected);
}

TEST_F(DatabaseRecords, EventLabelsTellStateActionLocalTimeRepeatAndDuration) {
  // Three hours east of UTC, with no zone files needed.
  setenv("TZ", "XST-3", 1);
  // tzset makes the C library take up the new TZ before any times are formatted.
  tzset();
  const int64_t t = 1700000000;  // 2023-11-14 22:13:20 UTC
  // At three hours east, t (22:13 UTC) shows as 01:13 the next day. Actions 0, 1 and 2 are Play,
  // Record and Play+Record; repeat types 0 to 5 have names. Anything else is Unknown, and the
  // duration is shown only when above 0, so 0 and -5 print nothing.
  const struct {
    const wchar_t* name;
    bool enabled;
    int action;
    int repeat;
    int duration;
    int64_t time;
    const wchar_t* label;
  } cases[] = {
      {L"Morning news", true, 0, 0, 0, t, L"[On] Morning news - Play @ 2023-11-15 01:13 (Once)"},
      {L"Rec", false, 1, 1, 30, t, L"[Off] Rec - Record @ 2023-11-15 01:13 (Daily) [30 min]"},
      {L"Both", true, 2, 2, 0, t + 60, L"[On] Both - Play+Record @ 2023-11-15 01:14 (Weekly)"},
      {L"Odd", true, 7, 3, 5, t, L"[On] Odd - Unknown @ 2023-11-15 01:13 (Weekdays) [5 min]"},
      {L"Sat", true, -1, 4, -5, t, L"[On] Sat - Unknown @ 2023-11-15 01:13 (Weekends)"},
      {L"Month", true, 0, 5, 1, t + 86400 * 17, L"[On] Month - Play @ 2023-12-02 01:13 (Monthly) [1 min]"},
      {L"Beyond", true, 0, 6, 0, t, L"[On] Beyond - Play @ 2023-11-15 01:13 (Unknown)"},
      {L"Before", true, 0, -1, 0, t, L"[On] Before - Play @ 2023-11-15 01:13 (Unknown)"},
  };
  std::map<int, std::wstring> expected;
  for (const auto& c : cases) {
    const int id = db_scheduled_event_insert(c.name, c.action, 0, L"/m/a.mp3", 0, c.time, c.repeat, c.enabled,
                                             c.duration, 0);
    ASSERT_GT(id, 0);
    // Keyed by id, because several cases share a time and their load order is not what this test
    // checks.
    expected[id] = c.label;
  }
  std::map<int, std::wstring> labels;
  for (const ScheduledEvent& e : db_scheduled_events_load()) labels[e.id] = e.label;
  EXPECT_EQ(labels, expected);
  // Clears the zone and applies that change, so later tests use the default zone.
  unsetenv("TZ");
  tzset();
}

TEST_F(DatabaseRecords, StoresStampTheCurrentTime) {
  const struct {
    const char* name;
    std::function<void()> store;
    const char* stamp;
  } cases[] = {
      {"resume position", [] { db_file_position_save(L"/m/a.mp3", 3); }, "SELECT last_updated FROM file_positions;"},
      {"bookmark", [] { db_bookmark_insert(L"/m/a.mp3", 3); }, "SELECT created FROM bookmarks;"},
      {"favourite", [] { db_radio_favorite_insert(L"S", L"http://127.0.0.1/s"); }, "SELECT created FROM radio_favorites;"},
      {"subscription touched",
       [this] {
         const int id = db_podcast_subscription_insert(L"C", L"http://127.0.0.1/f", L"");
         // Sets an old stamp first, so only touch can bring last_updated up to the present.
         raw().exec("UPDATE podcast_subscriptions SET last_updated = 5;");
         db_podcast_subscription_touch(id);
       },
       "SELECT last_updated FROM podcast_subscriptions;"},
      {"song", [] { db_song_history_append(L"Song"); }, "SELECT timestamp FROM song_history;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t before = now();
    c.store();
    const int64_t after = now();
    // Each case writes to a different table, so an earlier case does not change the value read
    // here.
    const int64_t stamp = std::stoll(raw().value(c.stamp));
    // The stamp must fall between the clock readings taken before and after the store.
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
  }
}

TEST_F(DatabaseRecords, TextsThatLookLikeStatementsAreStoredAsTheyAre) {
  const std::wstring texts[] = {
      L"It's \"quoted\"; DROP TABLE bookmarks; --",
      L"'); DROP TABLE song_history; --",
      L"x'); DELETE FROM radio_favorites WHERE ('1'='1",
      L"?1 :name @x $y %s \\ \\' \"\"",
      L"D\u00e9j\u00e0 vu \u2013 \u6771\u4eac \U0001F3B5",
      L"  two  spaces  ",
  };
  int n = 0;
  for (const std::wstring& text : texts) {
    SCOPED_TRACE(win32::wstring_to_utf8(text));
    // The counter makes each feed URL unique; the same feed twice would be refused as a second
    // subscription.
    const std::wstring feed = text + std::to_wstring(++n);  // each feed once
    // n + 0.5 differs for each text, so reading another text's row would show.
    db_file_position_save(text, n + 0.5);
    EXPECT_EQ(db_file_position_get(text), n + 0.5);
    const int bookmark = db_bookmark_insert(text, n);
    ASSERT_GT(bookmark, 0);
    const int favorite = db_radio_favorite_insert(text, text);
    ASSERT_GT(favorite, 0);
    const int subscription = db_podcast_subscription_insert(text, feed, text);
    ASSERT_GT(subscription, 0);
    const int event = db_scheduled_event_insert(text, 0, 0, text, 0, n, 0, true, 0, 0);
    ASSERT_GT(event, 0);
    db_song_history_append(text);
    ASSERT_FALSE(db_song_history_load().empty());
    // The front entry is the newest; each text differs from the one before, so none is left out as
    // a repeat.
    EXPECT_EQ(db_song_history_load().front().title, text);
    // Rows from earlier texts are in the same tables, so each row is found by its id.
    for (const Bookmark& b : db_bookmarks_load()) {
      if (b.id != bookmark) continue;
      EXPECT_EQ(b.path, text);
    }
    for (const RadioFavorite& f : db_radio_favorites_load()) {
      if (f.id != favorite) continue;
      EXPECT_EQ(f.name, text);
      EXPECT_EQ(f.url, text);
    }
    for (const PodcastSubscription& s : db_podcast_subscriptions_load()) {
      if (s.id != subscription) continue;
      EXPECT_EQ(s.name, text);
      EXPECT_EQ(s.feed_url, feed);
      EXPECT_EQ(s.image_url, text);
    }
    for (const ScheduledEvent& e : db_scheduled_events_load()) {
      if (e.id != event) continue;
      EXPECT_EQ(e.name, text);
      EXPECT_EQ(e.source_path, text);
    }
  }
  // Every row is still there, in every table.
  const size_t all = std::size(texts);
  // Six texts gave six rows in each table, so no row was lost or removed along the way.
  EXPECT_EQ(db_bookmarks_load().size(), all);
  EXPECT_EQ(db_radio_favorites_load().size(), all);
  EXPECT_EQ(db_podcast_subscriptions_load().size(), all);
  EXPECT_EQ(db_scheduled_events_load().size(), all);
  EXPECT_EQ(db_song_history_load().size(), all);
  EXPECT_EQ(raw().value("SELECT COUNT(*) FROM file_positions;"), std::to_string(all));
}

}  // namespace
