// The real program in a process of its own, ended from outside: each of SIGTERM, SIGINT
// and SIGHUP closes it as closing its window does (exit code 0, settings saved, the log's
// exit line, nothing on stderr), also with an error box open on a real X server; and
// losing that X server ends it without a crash.
#include <gmock/gmock.h>
#include "../support/child_process.h"
#include "../support/media_files.h"
#include "../support/private_x_server.h"
#include "../support/video_files.h"
#include "support/program_copy.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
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

namespace fs = std::filesystem;

namespace {

using child_process::describe;

using test_files::read_text;
using test_files::tone_wav;


using Clock = std::chrono::steady_clock;

using child_process::wait_exit;
using child_process::wait_until;

// A child process with this process's environment changed by `env` and without the
// variables named in `removed`; its output goes to files. `pass_fd` becomes the child's
// descriptor 3.
pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const fs::path& out, const fs::path& err, int pass_fd = -1,
            const std::vector<std::string>& removed = {}) {
  const std::vector<std::string> environment = child_process::environment_with(env, removed);
  return child_process::start(args, out, err, &environment, pass_fd);
}

// A private X server for one test.
class XServer {
 public:
  bool start(const fs::path& folder, const std::string& screen = "1024x768x24") {
    pid_ = private_x::start(folder, screen, display_);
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
    program_copy::copy_program(root / "exe" / "sorvelin");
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
    return wait_until([&] { return read_text(root / "speech.log").find("say!\ttone.wav\n") != std::string::npos; }, std::chrono::seconds(60));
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

// Settings the user made read-only are read and never replaced: the close's save fails
// and is told (the log, and the note the next start shows), for root, whom no permission
// stops, as for a user, whom the system itself refuses.
TEST_F(RealProgramTest, SettingsMadeReadOnlyAreReadAndKeptByteForByteAndTheFailedSaveIsTold) {
  using fs::perms;
  const perms read_only = perms::owner_read | perms::group_read | perms::others_read;
  const perms entered = read_only | perms::owner_exec | perms::group_exec | perms::others_exec;
  const struct {
    const char* name;
    perms file, folder;
    bool as_user;  // run as "nobody" rather than root
  } cases[] = {
      {"a file made read-only", read_only, entered | perms::owner_write, false},
      {"its folder made read-only", read_only | perms::owner_write, entered, false},
      {"a file made read-only, run by a user", read_only, entered | perms::owner_write, true},
      {"its folder made read-only, run by a user", read_only | perms::owner_write, entered, true},
  };
  const bool can_switch = geteuid() == 0 && !child_process::output_of({"sh", "-c", "command -v setpriv"}).empty();
  const std::string old = "[Playback]\r\nVolume=37\r\n[Speech]\r\nTrackChange=1\r\n";
  std::string skipped;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.as_user && !can_switch) {
      skipped += std::string(c.name) + ": needs root and setpriv to run the program as another user\n";
      continue;
    }
    fs::permissions(root / "exe", perms::owner_all, fs::perm_options::add);
    for (const char* gone : {"data", "config", "speech.log"}) fs::remove_all(root / gone);
    fs::remove(settings_path());
    std::ofstream(settings_path(), std::ios::binary) << old;
    fs::permissions(settings_path(), c.file);
    std::vector<std::string> command = {(root / "exe" / "sorvelin").string(), (root / "tone.wav").string()};
    std::map<std::string, std::string> run_env = env;
    if (c.as_user) {
      for (const char* folder : {"home", "run", "tmp"}) fs::create_directories(root / folder);
      fs::permissions(root / "run", perms::owner_all, fs::perm_options::replace);
      run_env["HOME"] = (root / "home").string();
      run_env["XDG_RUNTIME_DIR"] = (root / "run").string();
      run_env["TMPDIR"] = (root / "tmp").string();
      fs::permissions(root, entered | perms::owner_write);
      ASSERT_EQ(lchown(root.c_str(), 65534, 65534), 0);
      for (const auto& entry : fs::recursive_directory_iterator(root)) ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
      command.insert(command.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    fs::permissions(root / "exe", c.folder);
    const pid_t pid = spawn(command, run_env, root / "program.out", root / "program.err");
    ASSERT_GT(pid, 0);
    started.push_back(pid);
    // Only its own file turns the track's announcement on.
    ASSERT_TRUE(wait_playing()) << stderr_text();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const std::optional<int> status = wait_exit(pid, 60);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);

    EXPECT_EQ(read_text(settings_path()), old);
    EXPECT_EQ(fs::status(settings_path()).permissions(), c.file);
    EXPECT_FALSE(fs::exists(root / "config" / "Sorvelin" / "Sorvelin.ini")) << "the user's folder was taken instead";
    for (const auto& entry : fs::directory_iterator(root / "exe"))
      EXPECT_EQ(entry.path().filename().string().rfind(".Sorvelin.ini.", 0), std::string::npos) << entry.path();
    const std::string note = read_text(root / "data" / "Sorvelin" / "settings-not-saved.txt");
    EXPECT_EQ(note.substr(0, note.find('\n')), settings_path().string()) << "the next start tells it";
    EXPECT_NE(read_text(root / "data" / "Sorvelin" / "sorvelin.log")
                  .find("The settings could not be saved to " + settings_path().string() + ": "),
              std::string::npos);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Without any display Qt would print a page and abort with a core dump: the program
// says why in one line and ends with exit code 1, also with files to open.
TEST_F(RealProgramTest, WithoutADisplayItSaysSoInOneLineAndExitsWithCodeOne) {
  const struct {
    const char* name;
    std::map<std::string, std::string> set;
    std::vector<std::string> removed;
    const char* cause;
  } cases[] = {
      {"no display at all", {}, {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}, "could not connect to display"},
      {"a display that is not there", {{"DISPLAY", ":" + std::to_string(9000 + getpid() % 1000)}},
       {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XAUTHORITY"}, "could not connect to display :"},
      {"a platform that does not exist", {{"QT_QPA_PLATFORM", "nonesuch"}}, {}, "nonesuch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> changed = env;
    for (const std::string& key : c.removed) changed.erase(key);
    for (const auto& [key, value] : c.set) changed[key] = value;
    const pid_t pid = spawn({(root / "exe" / "sorvelin").string(), (root / "tone.wav").string()}, changed,
                            root / "nodisplay.out", root / "nodisplay.err", -1, c.removed);
    ASSERT_GT(pid, 0);
    started.push_back(pid);
    const std::optional<int> status = wait_exit(pid, 60);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << describe(*status);
    const std::string err = read_text(root / "nodisplay.err");
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_THAT(err, testing::StartsWith("sorvelin: cannot start without a display: "));
    EXPECT_THAT(err, testing::HasSubstr(c.cause));
    EXPECT_EQ(read_text(root / "nodisplay.out"), "");
  }
}

// Latin-1 names from old archives are not UTF-8: such a file given on the command line
// plays, and so does one handed over by a second start; both are shown with U+FFFD.
// An argument that names nothing is said on stderr, not dropped in silence.
TEST_F(RealProgramTest, FilesWhoseNamesAreNotUtf8PlayFromTheCommandLineAndTheHandOff) {
  std::ofstream(settings_path(), std::ios::app) << "[Advanced]\r\nDisableBatchDelay=1\r\n";
  std::ofstream(root / "caf\xE9.wav", std::ios::binary) << tone_wav(30);
  std::ofstream(root / "th\xE9 \xE0 la menthe.wav", std::ios::binary) << tone_wav(30);
  // A lock and a socket of this test's own: no other program answers the hand-off.
  fs::create_directories(root / "run");
  fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
  env["XDG_RUNTIME_DIR"] = (root / "run").string();
  const auto heard = [&](const std::string& name) {
    return wait_until(
        [&] { return read_text(root / "speech.log").find("say!\t" + name + "\n") != std::string::npos; }, std::chrono::seconds(60));
  };

  const pid_t pid = spawn({(root / "exe" / "sorvelin").string(), (root / "caf\xE9.wav").string(),
                           (root / "gone\xE9.wav").string()},
                          env, root / "program.out", root / "program.err");
  ASSERT_GT(pid, 0);
  started.push_back(pid);
  ASSERT_TRUE(heard("caf\xEF\xBF\xBD.wav")) << read_text(root / "speech.log") << stderr_text();
  EXPECT_EQ(read_text(root / "speech.log").find("Cannot play"), std::string::npos);

  const pid_t second = start("th\xE9 \xE0 la menthe.wav", "second");
  ASSERT_GT(second, 0);
  const std::optional<int> handed = wait_exit(second, 60);
  ASSERT_TRUE(handed && WIFEXITED(*handed) && WEXITSTATUS(*handed) == 0);
  ASSERT_TRUE(heard("th\xEF\xBF\xBD \xEF\xBF\xBD la menthe.wav")) << read_text(root / "speech.log");
  EXPECT_EQ(stderr_text("second"), "");

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const std::optional<int> status = wait_exit(pid, 60);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
  EXPECT_EQ(without_offscreen_notes(stderr_text()),
            "Not opened, no such file or folder: " + (root / "gone\xEF\xBF\xBD.wav").string() + "\n");
}

// A FIFO waits in its open until a writer comes: given at the start, named like a play
// list or named in one, it must not hold the program back from its window.
TEST_F(RealProgramTest, FifosGivenAtTheStartAreRefusedAndTheNextFilePlays) {
  for (const char* name : {"stream.mp3", "list.m3u"}) ASSERT_EQ(mkfifo((root / name).c_str(), 0600), 0);
  std::ofstream(root / "named.m3u") << "stream.mp3\n";
  env["XDG_RUNTIME_DIR"] = (root / "run").string();
  fs::create_directories(root / "run");
  fs::permissions(root / "run", fs::perms::owner_all);
  std::vector<std::string> args = {(root / "exe" / "sorvelin").string()};
  for (const char* name : {"stream.mp3", "list.m3u", "named.m3u", "tone.wav"}) args.push_back((root / name).string());
  const pid_t pid = spawn(args, env, root / "program.out", root / "program.err");
  ASSERT_GT(pid, 0);
  started.push_back(pid);
  ASSERT_TRUE(wait_playing()) << stderr_text();
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const std::optional<int> status = wait_exit(pid, 60);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
}

// The value of `key` in the settings file the program left; empty when there is none.
std::string saved_value(const fs::path& settings, const std::string& key) {
  const std::string text = read_text(settings);
  const size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return "";
  const size_t begin = at + key.size() + 2;
  return text.substr(begin, text.find_first_of("\r\n", begin) - begin);
}

// A second start without arguments takes up where the last one ended: the saved play
// list, its current entry, from the saved position; a start with a file does not.
TEST_F(RealProgramTest, AStartWithoutArgumentsPlaysTheSavedEntryFromWhereTheLastRunLeftIt) {
  for (const char* name : {"a.wav", "b.wav"}) std::ofstream(root / name, std::ios::binary) << tone_wav(90, 8000, 1);
  const std::string a = (root / "a.wav").string(), b = (root / "b.wav").string(), c = (root / "tone.wav").string();
  std::ofstream(settings_path(), std::ios::binary)
      << "[Playback]\r\nRememberState=1\r\n[Speech]\r\nTrackChange=1\r\n[Playlist]\r\nTrack0=" << a
      << "\r\nTrack1=" << b << "\r\nTrack2=" << c << "\r\n[State]\r\nTrackCount=3\r\nCurrentTrack=1\r\nLastFile="
      << b << "\r\nLastPosition=61.50\r\n";
  fs::create_directories(root / "run");
  fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
  env["XDG_RUNTIME_DIR"] = (root / "run").string();
  // The window is made before the restore, and a close waits for the loop after it.
  const auto window_made = [&] {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root / "run" / "sorvelin-win32", error))
      if (entry.path().extension() == ".sock") return true;
    return false;
  };

  const auto started_at = Clock::now();
  const pid_t pid = spawn({(root / "exe" / "sorvelin").string()}, env, root / "program.out", root / "program.err");
  ASSERT_GT(pid, 0);
  started.push_back(pid);
  ASSERT_TRUE(wait_until(window_made, std::chrono::seconds(60))) << stderr_text();
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  std::optional<int> status = wait_exit(pid, 60);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
  const double ran = std::chrono::duration<double>(Clock::now() - started_at).count();
  EXPECT_EQ(saved_value(settings_path(), "TrackCount"), "3");
  EXPECT_EQ(saved_value(settings_path(), "Track2"), c);
  EXPECT_EQ(saved_value(settings_path(), "CurrentTrack"), "1");
  EXPECT_EQ(saved_value(settings_path(), "LastFile"), b);
  const double position = std::atof(saved_value(settings_path(), "LastPosition").c_str());
  EXPECT_GE(position, 61.5);
  EXPECT_LE(position, 61.5 + ran + 0.1);
  EXPECT_EQ(read_text(root / "speech.log").find("b.wav"), std::string::npos) << "a restore is not announced";

  // A file given at the start is the play list; the saved one is not restored.
  const pid_t again = start("tone.wav", "again");
  ASSERT_GT(again, 0);
  ASSERT_TRUE(wait_playing()) << stderr_text("again");
  ASSERT_EQ(kill(again, SIGTERM), 0);
  status = wait_exit(again, 60);
  ASSERT_TRUE(status) << "still running";
  EXPECT_EQ(saved_value(settings_path(), "TrackCount"), "1");
  EXPECT_EQ(saved_value(settings_path(), "Track0"), c);
  EXPECT_EQ(saved_value(settings_path(), "Track1"), "");
  EXPECT_EQ(saved_value(settings_path(), "CurrentTrack"), "0");
  EXPECT_EQ(saved_value(settings_path(), "File0"), c) << "the played file is the newest recent file";
}

class RealProgramOnXTest : public RealProgramTest {
 protected:
  void SetUp() override {
    RealProgramTest::SetUp();
    ASSERT_TRUE(x.start(root, screen)) << read_text(root / "xvfb.err");
    env["QT_QPA_PLATFORM"] = "xcb";
    env["DISPLAY"] = x.display();
  }
  void TearDown() override {
    x.stop();
    RealProgramTest::TearDown();
  }
  std::string screen = "1024x768x24";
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
  ASSERT_TRUE(wait_until([&] { return x.windows_named("Sorvelin") >= 2; }, std::chrono::seconds(60))) << "no box was opened";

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

// What an X server shows of the program's video: where the player's own window lies
// inside the main window, and the colours of its pixels.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;  // on the screen
  bool operator==(const Geometry&) const = default;
};

void PrintTo(const Geometry& g, std::ostream* out) {
  *out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

std::string command_output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

class VideoOnX {
 public:
  explicit VideoOnX(const std::string& display) : display_(display) {}

  // The top-level window named `title`, or nothing.
  std::optional<Geometry> window(const std::string& title) const {
    const std::string info = command_output("xwininfo -display " + display_ + " -name '" + title + "' 2>/dev/null");
    Geometry g;
    if (!read_field(info, "Absolute upper-left X:", g.x) || !read_field(info, "Absolute upper-left Y:", g.y) ||
        !read_field(info, "Width:", g.width) || !read_field(info, "Height:", g.height))
      return std::nullopt;
    return g;
  }
  // The window the player draws into (its class is "mpv"), or nothing.
  std::optional<Geometry> player() const {
    std::istringstream tree(command_output("xwininfo -display " + display_ + " -root -tree 2>/dev/null"));
    std::string line;
    while (std::getline(tree, line)) {
      if (line.find("\"mpv\")") == std::string::npos) continue;
      // "... 854x489+0+0  +0+19": the size, then the place on the screen.
      Geometry g;
      int relative_x, relative_y;
      const size_t at = line.find(")  ");
      if (at != std::string::npos && std::sscanf(line.c_str() + at + 3, "%dx%d+%d+%d +%d+%d", &g.width, &g.height,
                                                 &relative_x, &relative_y, &g.x, &g.y) == 6)
        return g;
    }
    return std::nullopt;
  }
  // How many of the test pattern's six bar colours show in the area (each in at least
  // a hundredth of it), and the share of black pixels there.
  std::pair<int, double> colours(const Geometry& area) const {
    const std::string image = command_output(
        "ffmpeg -hide_banner -loglevel error -f x11grab -video_size " + std::to_string(area.width) + "x" +
        std::to_string(area.height) + " -i " + display_ + "+" + std::to_string(area.x) + "," + std::to_string(area.y) +
        " -frames:v 1 -f image2pipe -c:v ppm - 2>/dev/null");
    // P6, width, height, 255, then RGB bytes.
    std::istringstream header(image);
    std::string magic;
    int width = 0, height = 0, depth = 0;
    header >> magic >> width >> height >> depth;
    const size_t start = static_cast<size_t>(header.tellg()) + 1;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (magic != "P6" || pixels == 0 || image.size() < start + pixels * 3) return {0, 1.0};
    const int bars[6][3] = {{255, 255, 0}, {0, 255, 255}, {0, 255, 0}, {255, 0, 255}, {255, 0, 0}, {0, 0, 255}};
    size_t seen[6] = {}, black = 0;
    for (size_t i = 0; i < pixels; ++i) {
      const auto* p = reinterpret_cast<const unsigned char*>(image.data() + start + i * 3);
      if (p[0] < 30 && p[1] < 30 && p[2] < 30) ++black;
      for (int b = 0; b < 6; ++b)
        if (std::abs(p[0] - bars[b][0]) < 40 && std::abs(p[1] - bars[b][1]) < 40 && std::abs(p[2] - bars[b][2]) < 40)
          ++seen[b];
    }
    int shown = 0;
    for (size_t count : seen)
      if (count * 100 >= pixels) ++shown;
    return {shown, static_cast<double>(black) / static_cast<double>(pixels)};
  }
  // The window's decorations as the window manager is asked for them (the Motif hints'
  // third number; no hints at all means the usual frame).
  std::string decorations(const std::string& title) const {
    const std::string info = command_output("xwininfo -display " + display_ + " -name '" + title + "' 2>/dev/null");
    const size_t at = info.find("Window id: ");
    if (at == std::string::npos) return "no window";
    const std::string id = info.substr(at + 11, info.find(' ', at + 11) - at - 11);
    const std::string hints = command_output("xprop -display " + display_ + " -id " + id + " _MOTIF_WM_HINTS");
    unsigned flags = 0, functions = 0, decorations = 1;
    const size_t eq = hints.find("= ");
    if (eq == std::string::npos ||
        std::sscanf(hints.c_str() + eq + 2, "%x, %x, %x", &flags, &functions, &decorations) != 3)
      return "frame";
    return (flags & 2) && decorations == 0 ? "none" : "frame";
  }
  // Keys and clicks as a user gives them, to the window under the pointer.
  void input(const std::string& xdotool_arguments) const {
    std::system(("DISPLAY=" + display_ + " xdotool " + xdotool_arguments + " >/dev/null 2>&1").c_str());
  }

 private:
  static bool read_field(const std::string& text, const std::string& name, int& value) {
    const size_t at = text.find(name);
    return at != std::string::npos && std::sscanf(text.c_str() + at + name.size(), "%d", &value) == 1;
  }
  std::string display_;

 public:
  std::string tree() const { return command_output("xwininfo -display " + display_ + " -root -tree 2>&1"); }
};

class RealVideoOnXTest : public RealProgramOnXTest {
 protected:
  void SetUp() override {
    RealProgramOnXTest::SetUp();
    test_video::Clip kind;
    kind.seconds = 30;  // it plays on through the whole test
    kind.subtitles = false;
    clip = test_video::shared_clip("pattern.mkv", kind);
    ASSERT_FALSE(clip.empty());
  }
  // `text` was said `times` times so far.
  bool said(const std::string& text, int times = 1) {
    const std::string line = "say!\t" + text + "\n";
    return wait_until([&] {
      const std::string log = read_text(root / "speech.log");
      int count = 0;
      for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
      return count >= times;
    }, std::chrono::seconds(60));
  }
  // The picture shows the pattern: most of its colours, not a black area.
  bool shows_the_video(const Geometry& area, const VideoOnX& screen) {
    return wait_until([&] {
      const auto [shown, black] = screen.colours(area);
      return shown >= 5 && black < 0.5;
    }, std::chrono::seconds(60));
  }
  fs::path clip;
  const std::string title = "Sorvelin - Test Pattern";
};

TEST_F(RealVideoOnXTest, TheVideoShowsInTheWindowAndF11AndEscapeGoInAndOutOfFullScreen) {
  const pid_t pid = spawn({(root / "exe" / "sorvelin").string(), clip.string()}, env, root / "program.out",
                          root / "program.err");
  ASSERT_GT(pid, 0);
  started.push_back(pid);
  VideoOnX screen(x.display());
  ASSERT_TRUE(wait_until([&] { return screen.window(title) && screen.player(); }, std::chrono::seconds(60))) << stderr_text();
  EXPECT_TRUE(wait_until([&] { return screen.player()->width == screen.window(title)->width; }, std::chrono::seconds(60))) << screen.tree();
  const Geometry windowed = *screen.window(title);
  const Geometry video = *screen.player();
  EXPECT_EQ(windowed.width, 854);
  EXPECT_EQ(windowed.height, 530);
  // Inside the window, below the menu bar and above the status bar.
  EXPECT_EQ(video.width, windowed.width);
  EXPECT_GT(video.y, windowed.y);
  EXPECT_LT(video.y + video.height, windowed.y + windowed.height);
  EXPECT_TRUE(shows_the_video(video, screen)) << "the player's window does not show the picture";
  EXPECT_EQ(screen.decorations(title), "frame");

  screen.input("mousemove " + std::to_string(video.x + video.width / 2) + " " +
               std::to_string(video.y + video.height / 2));
  screen.input("key F11");
  ASSERT_TRUE(said("Fullscreen"));
  const Geometry whole{0, 0, 1024, 768};
  EXPECT_TRUE(wait_until([&] { return screen.window(title) == whole && screen.player() == whole; }, std::chrono::seconds(60)))
      << "window " << testing::PrintToString(screen.window(title)) << ", video "
      << testing::PrintToString(screen.player());
  EXPECT_EQ(screen.decorations(title), "none");
  EXPECT_TRUE(shows_the_video(whole, screen));

  screen.input("key Escape");
  ASSERT_TRUE(said("Windowed"));
  EXPECT_TRUE(wait_until([&] { return screen.window(title) == windowed && screen.player() == video; }, std::chrono::seconds(60)))
      << "window " << testing::PrintToString(screen.window(title)) << ", video "
      << testing::PrintToString(screen.player());
  EXPECT_EQ(screen.decorations(title), "frame");
  // Above the picture the menu bar again: light, none of the pattern's colours.
  const auto [menu_colours, menu_black] =
      screen.colours({windowed.x, windowed.y, windowed.width, video.y - windowed.y});
  EXPECT_EQ(menu_colours, 0);
  EXPECT_LT(menu_black, 0.5);

  // A double-click on the picture goes in as well.
  screen.input("click --repeat 2 --delay 80 1");
  EXPECT_TRUE(said("Fullscreen", 2));
  EXPECT_TRUE(wait_until([&] { return screen.window(title) == whole; }, std::chrono::seconds(60)));

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const std::optional<int> status = wait_exit(pid, 60);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
}

// Under a window manager full screen is the manager's own state, over the whole screen
// and above any panel; Escape gives the window back its place, size and frame.
class RealVideoUnderAWindowManagerTest : public RealVideoOnXTest {
 protected:
  void SetUp() override {
    screen = "1280x800x24";
    RealVideoOnXTest::SetUp();
    if (HasFatalFailure()) return;
    manager = spawn({"/usr/bin/openbox", "--sm-disable"}, {{"DISPLAY", x.display()}}, root / "openbox.out",
                    root / "openbox.err");
    ASSERT_GT(manager, 0);
    // The manager runs once it names itself on the root window.
    ASSERT_TRUE(wait_until([&] { return root_property("_NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; }, std::chrono::seconds(60)))
        << read_text(root / "openbox.err");
  }
  void TearDown() override {
    if (manager > 0) {
      kill(manager, SIGTERM);
      if (!wait_exit(manager, 20)) {
        kill(manager, SIGKILL);
        waitpid(manager, nullptr, 0);
      }
    }
    RealVideoOnXTest::TearDown();
  }
  std::string root_property(const std::string& name) const {
    return command_output("xprop -display " + x.display() + " -root " + name + " 2>/dev/null");
  }
  // The id of the top-level window named `title` ("0x..."), or nothing.
  std::string window_id() const {
    const std::string info = command_output("xwininfo -display " + x.display() + " -name '" + title + "' 2>/dev/null");
    const size_t at = info.find("Window id: ");
    if (at == std::string::npos) return "";
    return info.substr(at + 11, info.find(' ', at + 11) - at - 11);
  }
  // A property of that window, as xprop prints it.
  std::string window_property(const std::string& name) const {
    const std::string id = window_id();
    if (id.empty()) return "no window";
    return command_output("xprop -display " + x.display() + " -id " + id + " " + name + " 2>/dev/null");
  }
  // The manager gave the window the keyboard: keys go to it.
  bool active() const {
    const std::string id = window_id();
    if (id.empty()) return false;
    const std::string root = root_property("_NET_ACTIVE_WINDOW");
    const size_t at = root.find("# ");
    return at != std::string::npos && std::strtoul(root.c_str() + at + 2, nullptr, 16) == std::strtoul(id.c_str(), nullptr, 16);
  }
  bool full_screen_state() const {
    return window_property("_NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
  }
  // The frame's widths (left, right, top, bottom) as the manager gives them.
  std::string frame() const { return window_property("_NET_FRAME_EXTENTS"); }
  pid_t manager = -1;
};

TEST_F(RealVideoUnderAWindowManagerTest, F11IsTheManagersFullScreenOverTheWholeScreenAndEscapeGivesTheWindowBack) {
  const pid_t pid = spawn({(root / "exe" / "sorvelin").string(), clip.string()}, env, root / "program.out",
                          root / "program.err");
  ASSERT_GT(pid, 0);
  started.push_back(pid);
  VideoOnX desktop(x.display());
  // Managed: framed by the manager, at the size a video gives the window.
  ASSERT_TRUE(wait_until([&] {
    const auto window = desktop.window(title);
    return window && window->width == 854 && frame().find(" = ") != std::string::npos && desktop.player() &&
           desktop.player()->width == 854;
  }, std::chrono::seconds(60))) << stderr_text() << desktop.tree();
  const std::string windowed_frame = frame();
  EXPECT_THAT(windowed_frame, testing::Not(testing::HasSubstr("= 0, 0, 0, 0"))) << "a frame around the window";
  const Geometry windowed = *desktop.window(title);
  EXPECT_FALSE(full_screen_state());
  ASSERT_TRUE(wait_until([&] { return active(); }, std::chrono::seconds(60))) << root_property("_NET_ACTIVE_WINDOW");

  desktop.input("key F11");
  ASSERT_TRUE(said("Fullscreen"));
  const Geometry whole{0, 0, 1280, 800};
  EXPECT_TRUE(wait_until([&] { return full_screen_state() && desktop.window(title) == whole; }, std::chrono::seconds(60)))
      << window_property("_NET_WM_STATE") << "window " << testing::PrintToString(desktop.window(title));
  EXPECT_TRUE(wait_until([&] { return desktop.player() && desktop.player()->height == 800; }, std::chrono::seconds(60)))
      << "the picture fills the screen: " << testing::PrintToString(desktop.player());
  EXPECT_THAT(frame(), testing::HasSubstr("= 0, 0, 0, 0"));

  desktop.input("key Escape");
  ASSERT_TRUE(said("Windowed"));
  EXPECT_TRUE(wait_until([&] { return !full_screen_state() && desktop.window(title) == windowed && frame() == windowed_frame; }, std::chrono::seconds(60)))
      << window_property("_NET_WM_STATE") << frame() << "window " << testing::PrintToString(desktop.window(title))
      << ", was " << testing::PrintToString(windowed);

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const std::optional<int> status = wait_exit(pid, 60);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
}

}  // namespace
