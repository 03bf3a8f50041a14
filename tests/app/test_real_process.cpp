// The real program in a process of its own, ended from outside: each of SIGTERM, SIGINT
// and SIGHUP closes it as closing its window does (exit code 0, settings saved, the log's
// exit line, nothing on stderr), also with an error box open on a real X server; and
// losing that X server ends it without a crash.
#include <gmock/gmock.h>
#include "../support/media_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

using test_files::read_text;
using test_files::tone_wav;


using Clock = std::chrono::steady_clock;

// Waits for `done`, looking every 20 ms, for at most `seconds`.
bool wait_until(const std::function<bool()>& done, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A child process with this process's environment changed by `env`; its output goes to
// files. `pass_fd` becomes the child's descriptor 3.
pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const fs::path& out, const fs::path& err, int pass_fd = -1) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [key, value] : env) all[key] = value;
  std::vector<std::string> entries;
  for (const auto& [key, value] : all) entries.push_back(key + "=" + value);
  std::vector<char*> envp, argv;
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (pass_fd >= 0) posix_spawn_file_actions_adddup2(&actions, pass_fd, 3);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The wait status once the process ended, within `seconds`.
std::optional<int> wait_exit(pid_t pid, int seconds) {
  int status = 0;
  if (!wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds)) return std::nullopt;
  return status;
}

std::string describe(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// A private X server for one test, on a display number of its own choosing.
class XServer {
 public:
  bool start(const fs::path& folder) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_ = spawn({"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, {},
                 folder / "xvfb.out", folder / "xvfb.err", fds[1]);
    close(fds[1]);
    std::string number;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (pid_ > 0 && Clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    display_ = number.empty() ? "" : ":" + number;
    return !display_.empty();
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!wait_exit(pid_, 20)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  ~XServer() { stop(); }
  const std::string& display() const { return display_; }

  // How many top-level windows are named `title`, alone or followed by what plays.
  int windows_named(const std::string& title) const {
    const std::string command = "xwininfo -display " + display_ + " -root -children 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    int count = 0;
    char line[1024];
    // The main window's title goes on with what plays: "Sorvelin - tone.wav".
    const std::string alone = "\"" + title + "\": (", playing = "\"" + title + " - ";
    while (std::fgets(line, sizeof line, pipe))
      if (std::strstr(line, alone.c_str()) || std::strstr(line, playing.c_str())) ++count;
    pclose(pipe);
    return count;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class RealProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sorvelin-process-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root / "exe");
    // Its own copy, so that its settings file (beside it) belongs to the test.
    fs::copy_file(SORVELIN_EXE, root / "exe" / "sorvelin");
    std::ofstream(settings_path()) << "[Playback]\r\nVolume=37\r\n[Speech]\r\nTrackChange=1\r\n";
    std::ofstream(root / "tone.wav", std::ios::binary) << tone_wav(30);
    std::ofstream(root / "broken.wav", std::ios::binary) << "no sound in here";
    env = {{"XDG_DATA_HOME", (root / "data").string()},
           {"XDG_CONFIG_HOME", (root / "config").string()},
           {"SDL_AUDIODRIVER", "dummy"},
           {"SORVELIN_SPEECH_LOG", (root / "speech.log").string()},
           {"QT_QPA_PLATFORM", "offscreen"}};
  }
  void TearDown() override {
    for (pid_t pid : started)
      if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    fs::remove_all(root);
  }
  fs::path settings_path() const { return root / "exe" / "Sorvelin.ini"; }
  pid_t start(const std::string& file, const std::string& name = "program") {
    const pid_t pid = spawn({(root / "exe" / "sorvelin").string(), (root / file).string()}, env,
                            root / (name + ".out"), root / (name + ".err"));
    if (pid > 0) started.push_back(pid);
    return pid;
  }
  // The track change was said: the main window's loop runs and the file plays.
  bool wait_playing() {
    return wait_until([&] { return read_text(root / "speech.log").find("say!\ttone.wav\n") != std::string::npos; }, 60);
  }
  std::string stderr_text(const std::string& name = "program") const { return read_text(root / (name + ".err")); }
  // What closing saves: the volume read at the start, and every other key with it.
  void expect_settings_saved() const {
    const std::string settings = read_text(settings_path());
    EXPECT_NE(settings.find("Volume=37\r\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("RepeatMode=0\r\n"), std::string::npos) << "every key was written: " << settings;
  }
  void expect_log_closed() const {
    const std::string log = read_text(root / "data" / "Sorvelin" / "sorvelin.log");
    const std::string last = "[EXIT] Sorvelin logger stopped\r\n";
    EXPECT_TRUE(log.size() >= last.size() && log.compare(log.size() - last.size(), last.size(), last) == 0) << log;
  }

  fs::path root;
  std::map<std::string, std::string> env;
  std::vector<pid_t> started;
};

// The offscreen platform notes what it cannot do ("This plugin does not support
// propagateSizeHints()") when a window gets its minimum size; nothing else may be said.
std::string without_offscreen_notes(const std::string& text) {
  std::istringstream in(text);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.rfind("This plugin does not support ", 0) != 0) kept += line + "\n";
  return kept;
}

struct SignalCase {
  const char* name;
  int signal_number;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class RealProgramSignalTest : public RealProgramTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(RealProgramSignalTest, TheSignalClosesItAsClosingItsWindowDoes) {
  const pid_t pid = start("tone.wav");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_playing()) << stderr_text();
  ASSERT_EQ(kill(pid, GetParam().signal_number), 0);
  const std::optional<int> status = wait_exit(pid, 60);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
  expect_settings_saved();
  expect_log_closed();
  EXPECT_EQ(without_offscreen_notes(stderr_text()), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, RealProgramSignalTest,
                         testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Int", SIGINT},
                                         SignalCase{"Hup", SIGHUP}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

class RealProgramOnXTest : public RealProgramTest {
 protected:
  void SetUp() override {
    RealProgramTest::SetUp();
    ASSERT_TRUE(x.start(root)) << read_text(root / "xvfb.err");
    env["QT_QPA_PLATFORM"] = "xcb";
    env["DISPLAY"] = x.display();
  }
  void TearDown() override {
    x.stop();
    RealProgramTest::TearDown();
  }
  XServer x;
};

TEST_F(RealProgramOnXTest, ASignalWhileAnErrorBoxIsOpenClosesIt) {
  // A file handed over right after the start would be appended to the play list, not
  // played; without the batch delay it is played at once.
  std::ofstream(settings_path(), std::ios::app) << "[Advanced]\r\nDisableBatchDelay=1\r\n";
  const pid_t pid = start("tone.wav");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_playing()) << stderr_text();
  ASSERT_EQ(x.windows_named("Sorvelin"), 1);
  // A second start hands a file over that cannot be played: its error box opens and
  // waits for the user.
  const pid_t second = start("broken.wav", "second");
  ASSERT_GT(second, 0);
  const std::optional<int> handed = wait_exit(second, 60);
  ASSERT_TRUE(handed && WIFEXITED(*handed) && WEXITSTATUS(*handed) == 0);
  ASSERT_TRUE(wait_until([&] { return x.windows_named("Sorvelin") >= 2; }, 60)) << "no box was opened";

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const std::optional<int> status = wait_exit(pid, 60);
  ASSERT_TRUE(status) << "still running with the box open";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
  expect_settings_saved();
  expect_log_closed();
  EXPECT_EQ(stderr_text(), "");
}

// Qt ends the process with exit() when its X connection breaks, while the audio
// library's threads still run.
TEST_F(RealProgramOnXTest, LosingTheDisplayEndsItWithoutACrashAndSavesTheSettings) {
  const pid_t pid = start("tone.wav");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_playing()) << stderr_text();
  x.stop();
  const std::optional<int> status = wait_exit(pid, 60);
  ASSERT_TRUE(status) << "still running without its display";
  EXPECT_TRUE(WIFEXITED(*status)) << describe(*status);
  const std::string err = stderr_text();
  for (const char* crash : {"terminate called", "double free", "corrupted", "Segmentation", "Aborted", "free():"})
    EXPECT_THAT(err, testing::Not(testing::HasSubstr(crash)));
  expect_settings_saved();
}

}  // namespace
