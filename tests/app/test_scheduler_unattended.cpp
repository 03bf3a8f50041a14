// Scheduled events start with nobody there to answer a box and never hold the window:
// an event that cannot start shows none, is said with its name and why, is logged with
// the full text, counts as run, and the event due after it in the same minute plays; a
// thousand events of one minute start one per turn of the loop, with keys and a close
// answered between them. The real main window's timers over the real database, a
// station on 127.0.0.1 that takes the connection and never answers.
#include "main_window_fixture.h"
#include "scheduled_events.h"

#include "app/scheduler.h"
#include "core/app_messages.h"
#include "core/log.h"
#include "core/player_state.h"
#include "core/text_utils.h"
#include "data/database.h"
#include "data/db_statement.h"
#include "platform/audiolib/bass.h"
#include "playback/libmpv_loader.h"
#include "playback/recording.h"

#include "../support/set_clock.h"
#include "../support/local_http.h"
#include "../support/media_files.h"

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using scheduler_test::add;
using scheduler_test::stored;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using test_clock::g_now;

class SchedulerUnattendedTest : public main_window_test::MainWindowTest {
 protected:
  void SetUp() override {
    g_now = 1'800'000'000;
    db_set_clock_for_tests(test_clock::now);
    MainWindowTest::SetUp();
    log_start();  // the window's end stops it
    kept_recording_path = g_recording_path;
    g_recording_path = (root / "recordings").wstring();
    win32_test::clear_message_boxes();
    said();
  }
  void TearDown() override {
    if (g_recording) stop_recording();
    g_muted = false;
    g_record_only_muted = false;
    g_recording_path = kept_recording_path;
    MainWindowTest::TearDown();
    db_set_clock_for_tests(nullptr);
  }

  std::wstring tone(const std::string& name, double seconds) {
    const fs::path path = root / name;
    std::ofstream(path, std::ios::binary) << test_files::tone_wav(seconds);
    return path.wstring();
  }
  std::string log_text() const { return test_files::read_text(root / "Sorvelin" / "sorvelin.log"); }
  static bool playing() { return g_output_stream && BASS_ChannelIsActive(g_output_stream) == BASS_ACTIVE_PLAYING; }

  std::wstring kept_recording_path;
};

std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& t : texts) all += (all.empty() ? "" : ", ") + t;
  return all;
}

TEST_F(SchedulerUnattendedTest, AnEventThatCannotStartIsToldAndLoggedWithoutABoxAndTheNextOnePlays) {
  test_http::SilentServer silent;
  // The station's wait is the opener's own time-out; shortened so the case stays quick.
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 2000);
  const int kept_libmpv = g_libmpv_state;
  const std::wstring next_song = tone("next.wav", 30);
  const fs::path not_a_folder = root / "not-a-folder";
  std::ofstream(not_a_folder) << "a file where the recordings folder should be";
  struct Case {
    const char* what;
    int action;
    int repeat;
    std::wstring source;
    std::function<void()> arrange;
    std::string why;       // what is said after the event's name
    std::string in_log;    // a part of the full text that only the log has
  };
  const Case cases[] = {
      {"a station that never answers", 0, 1, silent.wbase() + L"/live", [] {}, "Connection timed out.",
       "127.0.0.1:" + std::to_string(silent.port())},
      {"a file that is gone", 0, 0, (root / "gone.wav").wstring(), [] {}, "Could not open the file.", "gone.wav"},
      {"an address that is not http", 0, 1, L"ftp://127.0.0.1/song.mp3", [] {},
       "Only http:// and https:// URLs are supported.", "Only http://"},
      {"a video without its engine", 0, 0, (root / "film.mkv").wstring(), [] { g_libmpv_state = 0; },
       "Sorvelin needs libmpv to play video files.", "film.mkv"},
      {"a recording that cannot start", 2, 1, tone("song.wav", 30),
       [&] { g_recording_path = not_a_folder.wstring(); }, "Failed to start recording", "Failed to start recording"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win32_test::clear_message_boxes();
    fs::remove(root / "Sorvelin" / "sorvelin.log");
    c.arrange();
    const std::string name = std::string("Alarm ") + c.what;
    const int failing = add(utf8_to_wide(name), c.action, c.source, g_now - 30, c.repeat);
    const int next = add(L"Next", 0, next_song, g_now - 10);

    const auto start = Clock::now();
    ASSERT_TRUE(win32_test::deliver_timer(main, TIMER_SCHEDULER, main, accelerators));
    while (scheduled_events_waiting()) win32_test::pump(0, main, accelerators);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();

    EXPECT_TRUE(win32_test::message_boxes().empty()) << wide_to_utf8(win32_test::message_boxes()[0].text);
    const std::string spoken = joined(said());
    const std::string told = "Scheduled event: " + name + ", Scheduled event failed: " + name + ". " + c.why;
    EXPECT_NE(spoken.find(told), std::string::npos) << spoken;
    EXPECT_NE(spoken.find("Scheduled event: Next"), std::string::npos) << spoken;
    const std::string log = log_text();
    EXPECT_NE(log.find("[ERROR] Scheduled event failed: " + name + ": "), std::string::npos) << log;
    EXPECT_NE(log.find(c.in_log), std::string::npos) << log;
    // It counts as run: disabled with its time kept, or waiting for its next day. The
    // next one played in the same tick.
    EXPECT_EQ(stored(failing).last_run, g_now);
    EXPECT_EQ(stored(failing).enabled, c.repeat != 0);
    EXPECT_EQ(stored(failing).scheduled_time, c.repeat ? g_now - 30 + 86400 : g_now - 30);
    EXPECT_EQ(stored(next).last_run, g_now);
    EXPECT_EQ(g_playlist, std::vector<std::wstring>{next_song});
    EXPECT_TRUE(playing());
    EXPECT_LT(took, 60000) << "within the minute";

    if (g_recording) stop_recording();
    g_recording_path = (root / "recordings").wstring();
    g_libmpv_state = kept_libmpv;
    for (const ScheduledEvent& e : db_scheduled_events_load()) db_scheduled_event_delete(e.id);
  }
}

// Run count of the events, read from the database.
int events_run() {
  DbStatement statement("SELECT COUNT(*) FROM scheduled_events WHERE last_run > 0;");
  return statement && statement.step() == SQLITE_ROW ? statement.column_int(0) : -1;
}

// A thousand events due in the same minute start one per turn of the window's loop: the
// first is said at once, a key is answered between two of them, and a close ends the
// window after at most the one under way; the others stay due for the next start.
TEST_F(SchedulerUnattendedTest, AThousandEventsOfOneMinuteRunOneATurnAndLeaveKeysAndTheCloseFree) {
  const std::wstring song = tone("short.wav", 2);
  constexpr int kEvents = 1000;
  ASSERT_TRUE(db_exec("BEGIN;"));
  for (int i = 0; i < kEvents; ++i) {
    wchar_t name[32];
    std::swprintf(name, 32, L"Event %04d", i);
    add(name, 0, song, g_now - 2 * kEvents + i);
  }
  ASSERT_TRUE(db_exec("COMMIT;"));
  g_volume = 0.5f;

  PostMessageW(main, WM_TIMER, TIMER_SCHEDULER, 0);
  win32_test::pump(0, main, accelerators);  // the tick: each pump ends with one timer
  EXPECT_EQ(events_run(), 0) << "the tick itself starts none";
  ASSERT_TRUE(scheduled_events_waiting());
  int turns = 0;
  for (; events_run() < 3 && turns < 100; ++turns) win32_test::pump(0, main, accelerators);
  const int before_key = events_run();
  EXPECT_GE(before_key, 3);
  EXPECT_LE(before_key, turns) << "one event a turn";
  // Said as it ran, not after the whole minute's worth.
  const auto said_first = [&] { return spoken().find("Scheduled event: Event 0000") != std::string::npos; };
  for (const auto until = Clock::now() + std::chrono::seconds(10); !said_first() && Clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(said_first()) << spoken();

  // The key waits in the display's queue, as a user's does; Qt hands it over within a
  // few turns of the loop, never after a run of events.
  win32_test::post_key(VK_UP, win32_test::NONE, main);
  const auto key_start = Clock::now();
  for (turns = 0; g_volume.load() == 0.5f && turns < 200; ++turns) win32_test::pump(0, main, accelerators);
  const auto key_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - key_start).count();
  EXPECT_GT(g_volume.load(), 0.5f) << "the key was answered";
  const int during_key = events_run() - before_key;
  std::printf("key answered after %d events, %lld ms\n", during_key, static_cast<long long>(key_ms));
  EXPECT_LE(during_key, 3) << "the key came between events, not after a run of them";

  const int before_close = events_run();
  const auto close_start = Clock::now();
  PostMessageW(main, WM_CLOSE, 0, 0);
  ASSERT_TRUE(win32_test::pump_until([&] { return !IsWindow(main); }, 20000));
  const auto close_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - close_start).count();
  std::printf("close with %d events waiting: %lld ms\n", kEvents - before_close, static_cast<long long>(close_ms));
  EXPECT_LT(close_ms, 2000);
  // The window's end closed the database: read what it left.
  ASSERT_TRUE(db_open());
  const int run = events_run();
  EXPECT_LE(run - before_close, 1) << "at most the one under way";
  EXPECT_LT(run, kEvents);
  EXPECT_EQ(db_scheduled_events_load_due().size(), static_cast<size_t>(kEvents - run)) << "the rest still due";
  db_close();
  EXPECT_FALSE(scheduled_events_waiting()) << "nothing left for another window";
}

}  // namespace
