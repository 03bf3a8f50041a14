// The real program keeps what the user gave it whatever the moment of its end: a long
// play list from the command line is saved whole when a signal closes it while the
// machine is busy, and a signal during the start ends it cleanly, the list saved.
#include "support/child_process.h"
#include "support/local_http.h"
#include "support/media_files.h"
#include "support/program_copy.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using child_process::describe;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test_files::read_text;

// Threads that keep every core busy at the normal priority, as a loaded desktop does,
// for as long as the object lives.
class BusyMachine {
 public:
  BusyMachine() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < 4 * cores; ++i)
      threads_.emplace_back([this] {
        volatile unsigned long spin = 0;
        while (!stop_) ++spin;
      });
  }
  ~BusyMachine() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

class CloseKeepsData : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvelin-data-XXXXXX";
    root = mkdtemp(pattern.data());
    fs::create_directories(root / "exe");
    char run_pattern[] = "/tmp/svl-run-XXXXXX";
    run = mkdtemp(run_pattern);
    program_copy::copy_program(root / "exe" / "sorvelin");
    env = {{"XDG_DATA_HOME", (root / "data").string()},
           {"XDG_CONFIG_HOME", (root / "config").string()},
           {"XDG_RUNTIME_DIR", run.string()},
           {"SDL_AUDIODRIVER", "dummy"},
           {"SORVELIN_SPEECH_LOG", (root / "speech.log").string()},
           {"QT_QPA_PLATFORM", "offscreen"}};
  }
  void TearDown() override {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    fs::remove_all(root);
    fs::remove_all(run);
  }

  fs::path settings_path() const { return root / "exe" / "Sorvelin.ini"; }
  fs::path log_path() const { return root / "data" / "Sorvelin" / "sorvelin.log"; }

  // Remembers the play list; nothing goes to the internet.
  void write_settings(const std::string& more = {}) {
    const std::string nowhere = "https://127.0.0.1:" + std::to_string(test_http::closed_port());
    std::ofstream out(settings_path(), std::ios::binary);
    out << "[Playback]\r\nRememberState=1\r\nCheckForUpdates=0\r\n[Services]\r\n";
    for (const char* service : {"RadioBrowser", "TuneIn", "iHeart", "iTunes", "YouTubeApi", "YouTubeWeb",
                                "GitHubApi", "GitHubWeb"})
      out << service << "=" << nowhere << "\r\n";
    out << more;
  }
  // An M3U of `count` entries: paths of songs that need not exist.
  fs::path write_list(size_t count) {
    const fs::path list = root / "long.m3u";
    std::ofstream out(list, std::ios::binary);
    for (size_t i = 0; i < count; ++i) out << entry(i) << "\n";
    return list;
  }
  std::string entry(size_t i) const { return (root / "songs" / ("song" + std::to_string(i) + ".mp3")).string(); }

  // Through the launcher a user starts, unless another file is named.
  void start(const fs::path& list, const fs::path& program = {}) {
    const std::vector<std::string> environment = child_process::environment_with(env);
    pid = child_process::start({(program.empty() ? root / "exe" / "sorvelin" : program).string(), list.string()},
                               root / "program.out", root / "program.err", &environment);
    ASSERT_GT(pid, 0);
  }
  bool window_made() const {
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(run / "sorvelin-win32", ignored))
      if (e.path().extension() == ".sock") return true;
    return false;
  }
  // Signals it and waits for its end; the status, or nothing when it still ran after
  // `seconds` (it is then killed).
  std::optional<int> close_with(int signal_number, int seconds, double* took = nullptr) {
    const auto asked = Clock::now();
    if (pid <= 0 || kill(pid, signal_number) != 0) return std::nullopt;  // kill(-1) would reach every process
    const std::optional<int> status = child_process::wait_exit(pid, seconds);
    if (took) *took = std::chrono::duration<double>(Clock::now() - asked).count();
    if (status) pid = -1;
    return status;
  }

  // The saved list: how many entries [State] counts, and how many of [Playlist]'s keys
  // are the list's entries in order.
  void expect_list_saved(size_t count) const {
    const std::string text = read_text(settings_path());
    EXPECT_NE(text.find("TrackCount=" + std::to_string(count) + "\r\n"), std::string::npos)
        << text.substr(0, 2000);
    std::istringstream lines(text);
    size_t next = 0;
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("Track", 0) != 0 || line.rfind("TrackCount", 0) == 0) continue;
      if (line != "Track" + std::to_string(next) + "=" + entry(next)) break;
      ++next;
    }
    EXPECT_EQ(next, count) << "entries saved in order, the whole list";
  }

  fs::path root, run;
  std::map<std::string, std::string> env;
  pid_t pid = -1;
};

// The rest of a long list is read behind the window, slowly while the machine is busy;
// a close then reads it at once: the saved list is the whole list.
TEST_F(CloseKeepsData, ALongListClosedOnABusyMachineIsSavedWhole) {
  constexpr size_t kEntries = 100000;
  write_settings();
  const fs::path list = write_list(kEntries);
  std::optional<int> status;
  double took = 0;
  {
    const BusyMachine busy;
    start(list);
    ASSERT_TRUE(child_process::wait_until([&] { return window_made(); }, std::chrono::seconds(120))) << read_text(root / "program.err");
    status = close_with(SIGTERM, 60, &took);
  }
  std::printf("close time of a %zu-entry list on a busy machine: %.2f s\n", kEntries, took);
  ASSERT_TRUE(status) << "still running 60 s after the signal";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
  expect_list_saved(kEntries);
}

// A moment of the start, counted from its first line in the log.
struct StartMoment {
  const char* name;
  int after_ms;
};

void PrintTo(const StartMoment& moment, std::ostream* out) { *out << moment.name; }

const StartMoment kStartMoments[] = {
    {"AtOnce", 0}, {"After20ms", 20}, {"After100ms", 100}, {"After300ms", 300}, {"After1s", 1000}, {"After2s", 2000},
};

class SignalDuringTheStart : public CloseKeepsData, public testing::WithParamInterface<StartMoment> {};

// A list saved by an earlier run makes the settings slow to read; the signal comes
// while the start runs, and the program ends by itself, the command line's list saved.
TEST_P(SignalDuringTheStart, EndsCleanlyWithTheListSaved) {
  constexpr size_t kEntries = 2000;
  std::ostringstream saved;
  saved << "[State]\r\nTrackCount=100000\r\nCurrentTrack=0\r\n[Playlist]\r\n";
  for (int i = 0; i < 100000; ++i) saved << "Track" << i << "=/music/earlier/song" << i << ".mp3\r\n";
  write_settings(saved.str());
  const fs::path list = write_list(kEntries);
  start(list);
  // The program runs its own code: its log has begun. Looked at every millisecond, so
  // that the first moment is early in the start.
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  while (read_text(log_path()).find("logger started") == std::string::npos) {
    ASSERT_LT(Clock::now(), deadline) << read_text(root / "program.err");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(GetParam().after_ms));
  const std::optional<int> status = close_with(SIGTERM, 60);
  ASSERT_TRUE(status) << "still running 60 s after the signal";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
  expect_list_saved(kEntries);
}

// The mask of `field` ("SigBlk", "SigCgt") in /proc/PID/status; 0 when unread.
unsigned long long signal_mask(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  const std::string start = std::string(field) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) return std::strtoull(line.c_str() + start.size(), nullptr, 16);
  return 0;
}

// The first moment the program's own code runs, before the libraries' start-up code
// and main: a SIGTERM then waits for the program, which ends cleanly with the list saved.
// Started by itself, without the launcher that blocks the signals before it.
TEST_F(CloseKeepsData, ASignalBeforeMainWaitsForItAndTheListIsSaved) {
  constexpr size_t kEntries = 2000;
  write_settings();
  const fs::path list = write_list(kEntries);
  start(list, root / "exe" / fs::path(SORVELIN_PROGRAM_EXE).filename());
  if (HasFatalFailure()) return;
  const auto bit = [](int signal_number) { return 1ull << (signal_number - 1); };
  const unsigned long long close_signals = bit(SIGINT) | bit(SIGHUP) | bit(SIGTERM);
  // The close signals blocked, and not as a thread's start blocks every signal for a
  // moment; not caught yet: main has not run.
  const bool held = child_process::wait_until([&] {
    const unsigned long long blocked = signal_mask(pid, "SigBlk");
    return (blocked & close_signals) == close_signals && (blocked & bit(SIGUSR1)) == 0 &&
           (signal_mask(pid, "SigCgt") & bit(SIGTERM)) == 0;
  }, std::chrono::seconds(20), std::chrono::microseconds(50));
  ASSERT_TRUE(held) << "the close signals are not held before main";
  const std::optional<int> status = close_with(SIGTERM, 60);
  ASSERT_TRUE(status) << "still running 60 s after the signal";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
  expect_list_saved(kEntries);
}

// The user starts the launcher, which blocks the close signals and becomes the program:
// a SIGTERM at any moment of the first tens of milliseconds, while the program's
// libraries load, waits for the program, which ends cleanly with the list saved. A
// signal that comes while the kernel still sets the launcher up (the first microseconds
// of its exec) is out of any program's reach: such a try does not count, and is made
// again.
TEST_F(CloseKeepsData, ASignalInTheFirstMillisecondsAfterTheLaunchEndsItCleanly) {
  constexpr size_t kEntries = 300;
  const double kMomentsMs[] = {0, 0.3, 0.6, 1, 1.5, 2, 3, 4, 5, 6, 8, 10, 12, 15, 18, 22, 26, 30, 35, 40, 45, 50, 60, 70, 80};
  constexpr int kCounted = 3, kMostTries = 15;
  const auto bit = [](int signal_number) { return 1ull << (signal_number - 1); };
  const unsigned long long close_signals = bit(SIGINT) | bit(SIGHUP) | bit(SIGTERM);
  const fs::path program = root / "exe" / fs::path(SORVELIN_PROGRAM_EXE).filename();
  int void_tries = 0;
  for (const double moment : kMomentsMs) {
    int counted = 0;
    for (int attempt = 0; attempt < kMostTries && counted < kCounted; ++attempt) {
      SCOPED_TRACE(testing::Message() << moment << " ms after the launch, try " << attempt + 1);
      write_settings();
      const fs::path list = write_list(kEntries);
      std::error_code ignored;
      fs::remove_all(run / "sorvelin-win32", ignored);
      start(list);
      if (HasFatalFailure()) return;
      const auto due = Clock::now() + std::chrono::duration<double, std::milli>(moment);
      if (moment > 1) std::this_thread::sleep_until(due - std::chrono::microseconds(500));
      while (Clock::now() < due) {
      }
      // Still being set up: neither blocked by the launcher nor become the program yet.
      const auto setting_up = [&] {
        std::error_code unread;
        return (signal_mask(pid, "SigBlk") & close_signals) != close_signals &&
               fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", unread) != program;
      };
      // At once: the first moment the launcher's own code has run.
      if (moment == 0)
        ASSERT_TRUE(child_process::wait_until([&] { return !setting_up(); }, std::chrono::seconds(5),
                                              std::chrono::microseconds(0)))
            << "not started 5 s after the launch";
      const bool void_try = setting_up();
      const std::optional<int> status = close_with(SIGTERM, 60);
      ASSERT_TRUE(status) << "still running 60 s after the signal";
      if (void_try) {
        ++void_tries;
        continue;
      }
      ++counted;
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status) << " " << read_text(root / "program.err");
      expect_list_saved(kEntries);
      if (HasFailure()) return;
    }
    EXPECT_EQ(counted, kCounted) << "the close signals were not blocked yet " << moment << " ms after the launch";
  }
  std::printf("tries whose signal came while the kernel set the launcher up: %d\n", void_tries);
}

// A count beyond the int's range is the most a list may count, never wrapped to a few:
// every saved entry comes back and is saved again.
TEST_F(CloseKeepsData, ACountBeyondItsRangeKeepsEverySavedEntry) {
  write_settings("[State]\r\nTrackCount=4294967298\r\nCurrentTrack=0\r\n[Playlist]\r\nTrack0=" + entry(0) +
                 "\r\nTrack1=" + entry(1) + "\r\nTrack2=" + entry(2) + "\r\n");
  const std::vector<std::string> environment = child_process::environment_with(env);
  pid = child_process::start({(root / "exe" / "sorvelin").string()}, root / "program.out", root / "program.err",
                             &environment);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(child_process::wait_until([&] { return window_made(); }, std::chrono::seconds(120))) << read_text(root / "program.err");
  const std::optional<int> status = close_with(SIGTERM, 60);
  ASSERT_TRUE(status) << "still running 60 s after the signal";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
  expect_list_saved(3);
}

// Shapes of a 50 MB settings file a user or another program may leave: millions of
// sections, a million lines in a section of its own, one line of 50 MB. Each is read
// and written in time linear in its size: the window comes and a signal ends the
// program, its settings saved and the rest of the file kept, within bounds that
// quadratic work misses by far.
struct LargeSettings {
  const char* name;
  std::string (*extra)();  // what follows the program's own settings
  const char* kept;        // a line of it that the save keeps
};

void PrintTo(const LargeSettings& shape, std::ostream* out) { *out << shape.name; }

constexpr size_t kFiftyMegabytes = 50u << 20;

const LargeSettings kLargeSettings[] = {
    {"MillionsOfSections",
     [] {
       std::string text;
       char line[64];
       for (int i = 0; text.size() < kFiftyMegabytes; ++i)
         text.append(line, size_t(std::snprintf(line, sizeof line, "[Extra%07d]\r\nA=1\r\n", i)));
       return text;
     },
     "[Extra0000007]\r\nA=1\r\n"},
    {"AMillionLinesInASection",
     [] {
       std::string text = "[Extra]\r\n";
       char line[64];
       for (int i = 0; text.size() < kFiftyMegabytes; ++i)
         text.append(line, size_t(std::snprintf(line, sizeof line, "Key%07d=a value of some forty bytes\r\n", i)));
       return text;
     },
     "Key0000007=a value of some forty bytes\r\n"},
    {"OneLineOf50MB", [] { return "[Extra]\r\nLong=" + std::string(kFiftyMegabytes, 'x') + "\r\n"; }, "Long=xxxxxxxx"},
};

class LargeSettingsFile : public CloseKeepsData, public testing::WithParamInterface<LargeSettings> {};

TEST_P(LargeSettingsFile, IsReadAndWrittenInLinearTime) {
  write_settings(GetParam().extra());
  // The first run adds the program's keys to the file; the second finds them all there,
  // so that its save changes nothing.
  for (const char* pass : {"first run", "second run"}) {
    SCOPED_TRACE(pass);
    const std::vector<std::string> environment = child_process::environment_with(env);
    const auto started = Clock::now();
    pid = child_process::start({(root / "exe" / "sorvelin").string()}, root / "program.out", root / "program.err",
                               &environment);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(child_process::wait_until([&] { return window_made(); }, std::chrono::seconds(90)))
        << "no window 90 s after the start " << read_text(root / "program.err");
    const double start_seconds = std::chrono::duration<double>(Clock::now() - started).count();
    double took = 0;
    const std::optional<int> status = close_with(SIGTERM, 40, &took);
    std::printf("%s, %s: window after %.2f s, close %.2f s\n", GetParam().name, pass, start_seconds, took);
    ASSERT_TRUE(status) << "still running 40 s after the signal";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
    const std::string text = read_text(settings_path());
    EXPECT_NE(text.find("RepeatMode=0\r\n"), std::string::npos) << "the settings were saved";
    EXPECT_NE(text.find("RememberState=1\r\n"), std::string::npos) << "as it was read";
    EXPECT_NE(text.find(GetParam().kept), std::string::npos) << "the rest of the file is kept";
    EXPECT_GE(text.size(), kFiftyMegabytes);
    // A socket the ended run left is not the next run's window.
    std::error_code ignored;
    fs::remove_all(run / "sorvelin-win32", ignored);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LargeSettingsFile, testing::ValuesIn(kLargeSettings),
                         [](const testing::TestParamInfo<LargeSettings>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Moments, SignalDuringTheStart, testing::ValuesIn(kStartMoments),
                         [](const testing::TestParamInfo<StartMoment>& info) { return std::string(info.param.name); });

}  // namespace
