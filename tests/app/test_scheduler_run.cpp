// Scheduled events run by the real main window's timers over the real database: what
// starts, what is said, when each repeat type is due next (also across daylight-saving
// changes), the end of an event's duration, record-only muting with recordings read
// back, and ticks that come together.
#include "main_window_fixture.h"
#include "scheduled_events.h"
#include "recorded_audio.h"

#include "app/scheduler.h"
#include "core/app_messages.h"
#include "core/player_state.h"
#include "data/database.h"
#include "data/db_statement.h"
#include "platform/audiolib/bass.h"
#include "playback/play_entry.h"
#include "playback/recording.h"
#include "playback/transport.h"

#include "../playback/live_server.h"
#include "../support/set_clock.h"
#include "../support/media_files.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using scheduler_test::add;
using scheduler_test::stored;

namespace fs = std::filesystem;
using Said = std::vector<std::string>;
using namespace recorded_audio;

using test_clock::g_now;

// A local calendar time in the zone the test runs under.
int64_t local_time(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&t));
}

std::string local_text(int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%a %Y-%m-%d %H:%M", &local);
  return text;
}

class SchedulerRunTest : public main_window_test::MainWindowTest {
 protected:
  void SetUp() override {
    setenv("TZ", zone(), 1);
    tzset();
    g_now = local_time(2026, 12, 16, 9, 0);
    db_set_clock_for_tests(test_clock::now);
    MainWindowTest::SetUp();
    folder = root / "recordings";
    g_recording_path = folder.wstring();
    g_recording_format = 0;
    win32_test::clear_message_boxes();
    said();
  }
  void TearDown() override {
    if (g_recording) stop_recording();
    g_muted = false;
    g_record_only_muted = false;
    win32_test::show_dialogs_offscreen(false);
    MainWindowTest::TearDown();
    db_set_clock_for_tests(nullptr);
    unsetenv("TZ");
    tzset();
  }
  virtual const char* zone() const { return "UTC"; }

  static void forget_events() {
    for (const ScheduledEvent& e : db_scheduled_events_load()) db_scheduled_event_delete(e.id);
  }

  // Timer 402 comes now, through the window's own message loop, and the events it found
  // due take their turns.
  void tick() {
    ASSERT_TRUE(win32_test::deliver_timer(main, TIMER_SCHEDULER, main, accelerators));
    while (scheduled_events_waiting()) win32_test::pump(0, main, accelerators);
  }
  // Timer 403 was set for `minutes` and comes now.
  void end_of_duration(unsigned minutes) {
    ASSERT_EQ(win32_test::timer_period(main, TIMER_SCHEDULED_EVENT_END), minutes * 60000u);
    ASSERT_TRUE(win32_test::deliver_timer(main, TIMER_SCHEDULED_EVENT_END, main, accelerators));
    EXPECT_EQ(win32_test::timer_period(main, TIMER_SCHEDULED_EVENT_END), 0u) << "a one-shot timer";
  }

  std::wstring tone(const std::string& name, double seconds) {
    const fs::path path = root / name;
    std::ofstream(path, std::ios::binary) << test_files::tone_wav(seconds);
    return path.wstring();
  }
  std::wstring mp3(const std::string& name, int seconds) {
    const fs::path path = root / name;
    const std::string make = "ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=440:duration=" +
                             std::to_string(seconds) + "' -ac 2 -c:a libmp3lame -b:a 192k '" + path.string() + "'";
    EXPECT_EQ(std::system(make.c_str()), 0);
    return path.wstring();
  }
  static bool playing() { return g_output_stream && BASS_ChannelIsActive(g_output_stream) == BASS_ACTIVE_PLAYING; }
  static double played_seconds() {
    return BASS_ChannelBytes2Seconds(g_output_stream, BASS_ChannelGetPosition(g_output_stream, BASS_POS_BYTE));
  }
  std::vector<fs::path> recordings() const { return files_in(folder); }

  fs::path folder;
};

TEST_F(SchedulerRunTest, TwoEventsOfOneMinuteRunInTimeOrderAndTheLastDurationEndsIt) {
  const std::wstring first = tone("first.wav", 30), second = tone("second.wav", 30);
  const int a = add(L"Morning news", 0, first, g_now - 50, 0, 5, 1);
  const int b = add(L"Wake up", 0, second, g_now - 20, 0, 2, 0);
  const int later = add(L"Later", 0, first, g_now + 60);
  tick();
  // Each in its turn, the second after the first without cutting it off.
  win32_test::pump();
  EXPECT_NE(spoken().find("say\tScheduled event: Wake up"), std::string::npos) << spoken();
  EXPECT_EQ(said(), (Said{"Scheduled event: Morning news", "Scheduled event: Wake up"}));
  EXPECT_EQ(g_playlist, std::vector<std::wstring>{second});
  EXPECT_EQ(g_current_index, 0);
  EXPECT_TRUE(playing());
  EXPECT_EQ(g_pending_stop_action, 0);
  // Both ran once, with the run's time; the one not yet due did not.
  for (const int id : {a, b}) {
    EXPECT_EQ(stored(id).last_run, g_now);
    EXPECT_FALSE(stored(id).enabled);  // a once event: disabled, its time kept
  }
  EXPECT_EQ(stored(a).scheduled_time, g_now - 50);
  EXPECT_EQ(stored(later).last_run, 0);

  tick();  // nothing is due again
  EXPECT_EQ(said(), Said{});

  end_of_duration(2);
  EXPECT_EQ(said(), Said{"Scheduled event ended"});
  EXPECT_FALSE(playing());
}

// Each repeat type, run at `now`, is next due at `next` (a local time, UTC here).
TEST_F(SchedulerRunTest, EachRepeatTypeIsDueAgainAtItsNextTime) {
  const std::wstring song = tone("song.wav", 2);
  struct Step {
    int64_t now, next;
  };
  const struct Case {
    const char* what;
    int repeat;
    int64_t time;
    std::vector<Step> steps;
  } cases[] = {
      {"daily, after three days off", 1, local_time(2026, 12, 10, 7, 0),
       {{local_time(2026, 12, 13, 9, 0), local_time(2026, 12, 14, 7, 0)}}},
      {"weekly", 2, local_time(2026, 12, 9, 7, 0), {{local_time(2026, 12, 9, 7, 0), local_time(2026, 12, 16, 7, 0)}}},
      {"weekdays, on a Friday", 3, local_time(2026, 12, 11, 7, 0),
       {{local_time(2026, 12, 11, 7, 1), local_time(2026, 12, 14, 7, 0)}}},
      {"weekends, on a Sunday", 4, local_time(2026, 12, 13, 7, 0),
       {{local_time(2026, 12, 13, 7, 1), local_time(2026, 12, 19, 7, 0)}}},
      {"monthly, from the 31st", 5, local_time(2027, 1, 31, 7, 0),
       {{local_time(2027, 1, 31, 7, 1), local_time(2027, 3, 3, 7, 0)},
        {local_time(2027, 3, 3, 7, 1), local_time(2027, 4, 3, 7, 0)}}},
      {"an unknown repeat type", 9, local_time(2026, 12, 10, 7, 0),
       {{local_time(2026, 12, 10, 7, 1), local_time(2026, 12, 10, 7, 0)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forget_events();
    const int id = add(L"Event", 0, song, c.time, c.repeat);
    for (const Step& step : c.steps) {
      g_now = step.now;
      tick();
      EXPECT_EQ(said(), Said{"Scheduled event: Event"});
      const ScheduledEvent e = stored(id);
      EXPECT_EQ(local_text(e.scheduled_time), local_text(step.next));
      EXPECT_TRUE(e.enabled);
      EXPECT_EQ(e.last_run, step.now);
    }
    tick();  // run once: not again before its next time
    EXPECT_EQ(said(), Said{});
  }
}

class SchedulerParisTest : public SchedulerRunTest {
 protected:
  const char* zone() const override { return "Europe/Paris"; }
};

// Across the changes to and from summer time the event keeps its clock time: the step
// is made on the calendar, not by adding seconds.
TEST_F(SchedulerParisTest, EventsKeepTheirClockTimeAcrossDaylightSavingChanges) {
  const std::wstring song = tone("song.wav", 2);
  const struct {
    const char* what;
    int repeat;
    int64_t time, next;
  } cases[] = {
      {"daily into winter time", 1, local_time(2026, 10, 24, 7, 0), local_time(2026, 10, 25, 7, 0)},
      {"daily into summer time", 1, local_time(2027, 3, 27, 7, 0), local_time(2027, 3, 28, 7, 0)},
      {"weekly into winter time", 2, local_time(2026, 10, 20, 7, 0), local_time(2026, 10, 27, 7, 0)},
      {"weekdays into summer time", 3, local_time(2027, 3, 26, 7, 0), local_time(2027, 3, 29, 7, 0)},
      {"weekends into winter time", 4, local_time(2026, 10, 24, 7, 0), local_time(2026, 10, 25, 7, 0)},
      {"monthly into winter time", 5, local_time(2026, 10, 15, 7, 0), local_time(2026, 11, 15, 7, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    forget_events();
    const int id = add(L"Alarm", 0, song, c.time, c.repeat);
    g_now = c.time + 60;
    tick();
    const int64_t next = stored(id).scheduled_time;
    EXPECT_EQ(local_text(next), local_text(c.next));
    EXPECT_NE((next - c.time) % 86400, 0) << "an hour more or less than whole days";
  }
}

// Record only: the station is recorded at full level while the output is muted; the end
// of the duration unmutes it, also when the user had muted before.
TEST_F(SchedulerRunTest, ARecordOnlyEventRecordsTheStationAtFullLevelWhileMuted) {
  // Long enough that the few seconds recorded hold no joint of the station's loop.
  const std::wstring source = mp3("station.mp3", 20);
  const std::string audio = test_files::read_text(source);
  play_test::LiveServer station(audio);
  toggle_mute();  // the user's own mute, before the event
  said();
  const int id = db_scheduled_event_insert(L"Night show", 1, 1, station.url("/live"), 4, g_now - 5, 0, true, 1, 0);
  ASSERT_GE(id, 0);
  tick();
  EXPECT_EQ(g_playlist, std::vector<std::wstring>{station.url("/live")});
  EXPECT_TRUE(g_muted);
  EXPECT_TRUE(g_record_only_muted);
  ASSERT_TRUE(g_recording);
  EXPECT_EQ(said(), Said{"Recording started, Scheduled event: Night show"});
  ASSERT_TRUE(win32_test::pump_until([] { return played_seconds() > 3.0; }, 20000));

  end_of_duration(1);
  EXPECT_FALSE(g_muted);
  EXPECT_FALSE(g_record_only_muted);
  EXPECT_FALSE(g_recording);
  EXPECT_EQ(said(), Said{"Recording stopped, Scheduled event ended"});

  const std::vector<fs::path> files = recordings();
  ASSERT_EQ(files.size(), 1u);
  const Decoded d = decode(files[0]);
  EXPECT_GT(d.seconds(), 2.5);
  EXPECT_NEAR(frequency_of(d), 440.0, 4.4);
  const double sent_rms = rms_of(decode(source));  // what the station sends, at full level
  EXPECT_NEAR(rms_of(d), sent_rms, sent_rms * 0.1);
}

// Without a duration the output stays muted after a record-only event.
TEST_F(SchedulerRunTest, ARecordOnlyEventWithoutDurationLeavesTheOutputMuted) {
  add(L"Tape", 1, tone("tape.wav", 5), g_now);
  tick();
  EXPECT_TRUE(g_muted);
  EXPECT_TRUE(g_recording);
  EXPECT_EQ(win32_test::timer_period(main, TIMER_SCHEDULED_EVENT_END), 0u);
}

// Play and record: the recording reads back as what was played; the stop action 2 ends
// the recording and leaves playback running.
TEST_F(SchedulerRunTest, APlayAndRecordEventRecordsWhatPlaysAndStopsOnlyTheRecording) {
  const std::wstring song = tone("song.wav", 30);
  add(L"Session", 2, song, g_now, 0, 3, 2);
  tick();
  ASSERT_TRUE(g_recording);
  EXPECT_FALSE(g_muted);
  ASSERT_TRUE(win32_test::pump_until([] { return played_seconds() > 2.0; }, 20000));
  said();
  end_of_duration(3);
  EXPECT_EQ(said(), Said{"Recording stopped, Scheduled recording ended"});
  EXPECT_FALSE(g_recording);
  EXPECT_TRUE(playing());

  const std::vector<fs::path> files = recordings();
  ASSERT_EQ(files.size(), 1u);
  const Decoded d = decode(files[0]);
  EXPECT_GT(d.seconds(), 1.9);
  EXPECT_NEAR(frequency_of(d), 440.0, 4.4);
  const double tone_rms = 6000.0 / 32768 / std::sqrt(2.0);
  EXPECT_NEAR(rms_of(d), tone_rms, tone_rms * 0.1);
}

TEST_F(SchedulerRunTest, StopAction2AfterAManualStopEndsSilently) {
  add(L"Session", 2, tone("song.wav", 30), g_now, 0, 1, 2);
  tick();
  ASSERT_TRUE(g_recording);
  win32_test::press_key('R', win32_test::NONE, main);  // the user stops the recording
  win32_test::pump(0, main, accelerators);
  ASSERT_FALSE(g_recording);
  said();
  end_of_duration(1);
  EXPECT_EQ(said(), Said{});
  EXPECT_TRUE(playing());
}

TEST_F(SchedulerRunTest, AnUnknownActionIsAnnouncedAndMovedOnWithNothingPlayed) {
  const std::wstring kept = tone("kept.wav", 30);
  g_playlist = {kept};
  play_index(0, true);
  said();
  const int id = db_scheduled_event_insert(L"Odd", 7, 0, tone("odd.wav", 2), 0, g_now, 1, true, 5, 1);
  tick();
  EXPECT_EQ(said(), Said{"Scheduled event: Odd"});
  EXPECT_EQ(g_playlist, std::vector<std::wstring>{kept});
  EXPECT_TRUE(playing());
  EXPECT_EQ(win32_test::timer_period(main, TIMER_SCHEDULED_EVENT_END), 0u);
  EXPECT_EQ(stored(id).scheduled_time, g_now + 86400);
}

// What was playing keeps its resume position under its own path when an event replaces
// the play list.
TEST_F(SchedulerRunTest, TheEntryLeftForAnEventKeepsItsPositionUnderItsOwnPath) {
  const int remembered = g_remember_pos_minutes;
  g_remember_pos_minutes = 1;
  const fs::path book = root / "book.wav";
  std::ofstream(book, std::ios::binary) << test_files::tone_wav(90, 8000, 1);
  const std::wstring alarm = tone("alarm.wav", 30);
  g_playlist = {book.wstring(), alarm};
  play_index(0, true);
  seek_absolute(70);
  add(L"Alarm", 0, alarm, g_now);
  tick();
  EXPECT_EQ(g_playlist, std::vector<std::wstring>{alarm});
  EXPECT_NEAR(db_file_position_get(book.wstring()), 70, 1);
  EXPECT_EQ(db_file_position_get(alarm), 0);
  g_remember_pos_minutes = remembered;
}

// Durations too long for the timer are capped when read, never wrapped to a short or
// negative time.
TEST_F(SchedulerRunTest, ADurationTooLongForTheTimerIsCapped) {
  const int id = add(L"Long", 0, tone("long.wav", 30), g_now, 0, 1, 1);
  ASSERT_TRUE(db_exec("UPDATE scheduled_events SET duration = 4294967297;"));  // wraps to 1 in 32 bits
  tick();
  EXPECT_EQ(win32_test::timer_period(main, TIMER_SCHEDULED_EVENT_END), 35791u * 60000u);
  EXPECT_EQ(stored(id).duration, 35791);
}

// A recording running when a recording event starts (the user's, or one an earlier event
// left running): it ends, and the event's own starts on the event's source.
TEST_F(SchedulerRunTest, ARecordingEventStartsItsOwnRecordingWhenOneIsRunning) {
  for (const int action : {1, 2}) {
    SCOPED_TRACE(action);
    g_playlist = {tone("before.wav", 30)};
    play_index(0, true);
    win32_test::press_key('R', win32_test::NONE, main);
    win32_test::pump(0, main, accelerators);
    ASSERT_TRUE(g_recording);
    said();
    add(L"Tape", action, tone("tape.wav", 30), g_now);
    tick();
    win32_test::pump(0, main, accelerators);  // the freed stream's notice, if any
    EXPECT_TRUE(g_recording);
    EXPECT_EQ(g_muted.load(), action == 1);
    EXPECT_EQ(said(), Said{"Recording stopped, Recording started, Scheduled event: Tape"});
    ASSERT_TRUE(win32_test::pump_until([] { return played_seconds() > 1.0; }, 20000));
    stop_recording();
    EXPECT_EQ(recordings().size(), 2u) << "the user's and the event's";
    for (const fs::path& f : recordings()) fs::remove(f);
    forget_events();
    g_muted = false;
    g_record_only_muted = false;
  }
}

// Ticks that come together (a timer message late behind another): each due event runs
// once, and one due a minute later runs at the tick after.
TEST_F(SchedulerRunTest, TicksThatComeTogetherRunEachDueEventOnce) {
  const std::wstring song = tone("song.wav", 30);
  const int missing = add(L"Gone", 0, (root / "missing.wav").wstring(), g_now - 30);
  const int daily = add(L"Daily", 0, song, g_now - 10, 1);
  const int next = add(L"Next", 0, song, g_now + 60);
  const int64_t first_run = g_now;
  PostMessageW(main, WM_TIMER, TIMER_SCHEDULER, 0);
  PostMessageW(main, WM_TIMER, TIMER_SCHEDULER, 0);
  win32_test::pump(0, main, accelerators);
  ASSERT_TRUE(win32_test::pump_until([&] { return stored(daily).last_run == first_run; }));
  EXPECT_FALSE(scheduled_events_waiting());
  win32_test::pump(0, main, accelerators);
  g_now += 60;
  tick();

  EXPECT_TRUE(win32_test::message_boxes().empty());
  std::string spoken_text;
  for (const std::string& text : said()) spoken_text += text + "|";
  for (const char* name : {"Gone", "Daily", "Next"}) {
    const std::string told = std::string("Scheduled event: ") + name;
    const size_t at = spoken_text.find(told);
    EXPECT_NE(at, std::string::npos) << spoken_text;
    EXPECT_EQ(spoken_text.find(told, at + 1), std::string::npos) << "said twice: " << spoken_text;
  }
  EXPECT_FALSE(stored(missing).enabled);  // it counts as run
  EXPECT_EQ(stored(missing).last_run, first_run);
  EXPECT_EQ(stored(daily).last_run, first_run);
  EXPECT_EQ(stored(daily).scheduled_time, first_run - 10 + 86400);
  EXPECT_EQ(stored(next).last_run, first_run + 60);
  EXPECT_EQ(g_playlist, std::vector<std::wstring>{song});
  EXPECT_TRUE(playing());
}

}  // namespace
