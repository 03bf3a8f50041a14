// One instance runs: a second start of the real program hands its existing files to
// this one (running wWinMain in this process) and exits.
#include "app/main_window.h"
#include "app/start_up.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "platform/win32/win32_test.h"
#include "support/program_copy.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Declared so posix_spawn can pass this process's environment to the child, including the
// XDG_DATA_HOME and XDG_CONFIG_HOME that SetUp points into the test's temporary folder.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// The real program, copied into a folder of its own so that its settings file (beside
// it) belongs to the test.
class SecondInstance {
 public:
  // The copy overwrites whatever an earlier run left at folder/sorvelin, so each test starts the
  // same program.
  explicit SecondInstance(const fs::path& folder) : exe_(folder / "sorvelin") {
    program_copy::copy_program(exe_, fs::copy_options::overwrite_existing);
  }
  // The stream truncates, so each call replaces the whole file; it has to come before start for
  // the child to see it.
  void write_settings(const std::string& text) { std::ofstream(exe_.parent_path() / "Sorvelin.ini") << text; }
  // Starts it with these arguments in `cwd`; its exit code arrives in exit_code.
  void start(const std::vector<std::string>& args, const fs::path& cwd) {
    // The lambda copies args and cwd so they outlive the caller's temporaries, and the child is
    // waited on off this thread so the first instance's message loop keeps running meanwhile.
    thread_ = std::thread([this, args, cwd] {
      std::vector<std::string> all{exe_.string()};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      // These pointers point into `all`, which lives until the thread ends, so argv stays valid
      // through posix_spawn.
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      // The child changes to cwd before it runs, which is what lets a relative argument such as
      // b.wav be looked up in that folder.
      posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
      pid_t pid = 0;
      // A failed spawn reports -2, kept apart from -100 (still running or not started) and -1
      // (ended by a signal).
      if (posix_spawn(&pid, exe_.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        exit_code = -2;
        return;
      }
      // Stored in an atomic so kill_it, called from the test thread, can reach a child this thread
      // is waiting on.
      pid_ = pid;
      int status = 0;
      waitpid(pid, &status, 0);
      exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      posix_spawn_file_actions_destroy(&actions);
    });
  }
  // Does nothing until a spawn has succeeded, since pid_ stays 0 before that and after a failed
  // spawn.
  void kill_it() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }
  // Killing before the join keeps the destructor from waiting forever on a child that never exits
  // by itself, such as the full second instance.
  ~SecondInstance() {
    kill_it();
    if (thread_.joinable()) thread_.join();
  }
  std::atomic<int> exit_code{-100};

 private:
  fs::path exe_;
  std::thread thread_;
  std::atomic<pid_t> pid_{0};
};

// Runs this process's wWinMain until `done` says so (checked every 20 ms), then closes it.
std::function<bool()> g_done;
// On each tick, once g_done reports true, the timer stops and WM_CLOSE goes to the window of class
// SorvelinWindow, which ends wWinMain's loop.
LRESULT CALLBACK watcher_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER && g_done && g_done()) {
    KillTimer(hwnd, 1);
    if (HWND main = FindWindowW(L"SorvelinWindow", nullptr)) PostMessageW(main, WM_CLOSE, 0, 0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The watcher window and its 20 ms timer exist before wWinMain starts, so its ticks are dispatched
// by wWinMain's own message loop on this thread; the class is registered only once per process.
int run_first_instance(std::function<bool()> done) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = watcher_proc;
    wc.lpszClassName = L"InstanceWatcher";
    registered = RegisterClassExW(&wc) != 0;
  }
  g_done = std::move(done);
  HWND watcher = CreateWindowExW(0, L"InstanceWatcher", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  SetTimer(watcher, 1, 20, nullptr);
  // wWinMain takes a writable command line, so an empty mutable array is passed and the first
  // instance starts with no files.
  wchar_t empty[] = L"";
  const int code = wWinMain(GetModuleHandleW(nullptr), nullptr, empty, SW_SHOWDEFAULT);
  DestroyWindow(watcher);
  return code;
}

class SingleInstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/sorvelin-instance-XXXXXX";
    root = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    fs::create_directories(root / "music");
    fs::create_directories(root / "exe");
    set_module_path_for_tests((root / "first" / "sorvelin").wstring());
    fs::create_directories(root / "first");
    // Half a second of silence each: real audio, so the first one plays.
    std::string wav = "RIFF";
    // Appends v as n little-endian bytes.
    auto put = [&](uint32_t v, int n) { for (int i = 0; i < n; ++i) wav += static_cast<char>((v >> (8 * i)) & 0xFF); };
    // The RIFF size counts everything after it: 36 header bytes plus 88200 data bytes, so 88236.
    put(36 + 88200, 4);
    wav += "WAVEfmt ";
    // The fmt chunk is 16 bytes long: PCM format 1, 2 channels, 44100 Hz, 176400 bytes a second
    // (44100 × 2 channels × 2 bytes), a 4-byte block and 16 bits, so 88200 bytes is 0.5 s.
    put(16, 4), put(1, 2), put(2, 2), put(44100, 4), put(176400, 4), put(4, 2), put(16, 2);
    wav += "data";
    put(88200, 4);
    wav += std::string(88200, '\0');
    for (const char* name : {"a.wav", "b.wav"}) std::ofstream(root / "music" / name, std::ios::binary) << wav;
    // wWinMain runs in this process, so the player globals are reset here rather than left over
    // from an earlier test.
    g_playlist.clear();
    g_current_index = -1;
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

// The second start happens on the first tick, once the first window's loop runs; missing.wav does
// not exist and is left out, and b.wav resolves in the music folder, so b then a is expected.
TEST_F(SingleInstanceTest, SecondStartHandsOverExistingFilesInOrderAndExits) {
  SecondInstance second(root / "exe");
  bool started = false;
  int played = -1;
  const auto begin = std::chrono::steady_clock::now();
  const int code = run_first_instance([&] {
    if (!started) {
      started = true;
      // Relative paths are resolved in the second process's own folder.
      second.start({"b.wav", "missing.wav", (root / "music" / "a.wav").string()}, root / "music");
    }
    // The 20 s limit ends the loop even when the handoff never comes, so the checks below can
    // report it.
    const bool timed_out = std::chrono::steady_clock::now() - begin > std::chrono::seconds(20);
    if (second.exit_code != -100 && g_playlist.size() == 2 && g_output_stream) played = g_current_index;
    return timed_out || played >= 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(second.exit_code, 0);
  const std::vector<std::wstring> expected{(root / "music" / "b.wav").wstring(), (root / "music" / "a.wav").wstring()};
  EXPECT_EQ(g_playlist, expected);
  EXPECT_EQ(played, 0);  // the first handed-over file played
}

// Only a URL is given, so nothing is handed over: the second start must exit with 0 and the first
// playlist stays empty.
TEST_F(SingleInstanceTest, SecondStartWithOnlyAUrlExitsAndLeavesTheFirstAlone) {
  SecondInstance second(root / "exe");
  bool started = false;
  const auto begin = std::chrono::steady_clock::now();
  const int code = run_first_instance([&] {
    if (!started) {
      started = true;
      second.start({"http://127.0.0.1:9/stream"}, root);
    }
    return second.exit_code != -100 || std::chrono::steady_clock::now() - begin > std::chrono::seconds(20);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_TRUE(g_playlist.empty());
}

// With AllowMultipleInstances=1 and no files, the second start keeps running; after 1.5 s its
// exit_code must still be the unset -100.
TEST_F(SingleInstanceTest, MultipleInstancesAllowedWithoutFilesStartsAFullSecondInstance) {
  SecondInstance second(root / "exe");
  second.write_settings("[Playback]\r\nAllowMultipleInstances=1\r\n");
  bool started = false;
  const auto begin = std::chrono::steady_clock::now();
  run_first_instance([&] {
    if (!started) {
      started = true;
      second.start({}, root);
    }
    return std::chrono::steady_clock::now() - begin > std::chrono::milliseconds(1500);
  });
  // Still running: it did not hand off and exit.
  EXPECT_EQ(second.exit_code, -100);
  second.kill_it();
}

}  // namespace
