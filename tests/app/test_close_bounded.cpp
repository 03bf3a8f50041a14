// The real program ended by a signal while something outside it holds on: a yt-dlp
// whose --version never returns, update servers that take the connection and say
// nothing, a name server that never answers for the update server, a video or a radio
// station, a certificate file that never opens, a sound device whose thread never comes
// back, a podcast episode that trickles in, a radio station that never answers, a
// disk that refuses the settings. Each time the process is gone
// within 2 s of the signal, with exit code 0, its settings and play list saved (or, when
// the disk refuses them, a note told at the next start), no part file and no child of
// its own left. Each case prints its close time.
#include "support/local_http.h"
#include "support/child_process.h"
#include "support/small_file_system.h"
#include "support/media_files.h"
#include "support/tls_server.h"
#include "support/private_x_server.h"
#include "support/silent_name_server.h"
#include "support/ytdlp_release_paths.h"
#include "support/program_copy.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
using child_process::wait_until;


using test_files::read_text;
using ytdlp_release::asset_path;
using ytdlp_release::kReleasePath;

using child_process::running;

// A private X server, for what only a user's keys can start.
class XDisplay {
 public:
  bool start(const fs::path& folder) {
    pid_ = private_x::start(folder, "1280x1024x24", name);
    return !name.empty();
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (child_process::finish(pid_, 20) < 0) waitpid(pid_, nullptr, WNOHANG);
    pid_ = -1;
  }
  ~XDisplay() { stop(); }
  std::string name;

 private:
  pid_t pid_ = -1;
};

// The cases of the table below reach into the fixture: it is all public.
class CloseBounded : public testing::Test {
 public:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvelin-close-XXXXXX";
    root = mkdtemp(pattern.data());
    fs::create_directories(root / "exe");
    fs::create_directories(root / "path");
    // A runtime folder of its own, so that no other instance is found; short, since the
    // window's socket is named inside it.
    char run_pattern[] = "/tmp/svl-run-XXXXXX";
    run = mkdtemp(run_pattern);
    program_copy::copy_program(root / "exe" / "sorvelin");
    // Nothing goes to the internet: every service points at a port where nothing listens.
    const std::string nowhere = "https://127.0.0.1:" + std::to_string(test_http::closed_port());
    for (const char* service : {"RadioBrowser", "TuneIn", "iHeart", "iTunes", "YouTubeApi", "YouTubeWeb",
                                "GitHubApi", "GitHubWeb"})
      services[service] = nowhere;
    settings = {{"Playback", {{"Volume", "37"}}}};
    // A feed of one episode that comes a byte at a time, for ever.
    feeds.http().Get("/feed.xml", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Slow</title><item>"
                      "<title>Episode 1</title><enclosure url=\"" + feeds.base() +
                          "/ep/1.mp3\" type=\"audio/mpeg\" length=\"1000000\"/></item></channel></rss>",
                      "application/rss+xml");
    });
    feeds.http().Get("/ep/1.mp3", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("audio/mpeg", [this](size_t, httplib::DataSink& sink) {
        if (feeds.stopping()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return sink.write("z", 1);
      });
    });
    feeds.start();
    env = {{"XDG_DATA_HOME", (root / "data").string()},
           {"XDG_CONFIG_HOME", (root / "config").string()},
           {"XDG_RUNTIME_DIR", run.string()},
           {"SDL_AUDIODRIVER", "dummy"},
           {"SORVELIN_SPEECH_LOG", (root / "speech.log").string()},
           {"QT_QPA_PLATFORM", "offscreen"},
           {"SSL_CERT_FILE", host.ca_file()},
           {"PATH", (root / "path").string() + ":/usr/bin:/bin"}};
  }
  void TearDown() override {
    for (pid_t pid : started)
      if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    host.stop();
    feeds.stop();
    x.stop();
    disk.unmount();
    names.stop();
    fs::remove_all(root);
    fs::remove_all(run);
  }

  fs::path data_folder() const { return root / "data" / "Sorvelin"; }
  fs::path settings_path() const {
    return installed ? root / "config" / "Sorvelin" / "Sorvelin.ini" : root / "exe" / "Sorvelin.ini";
  }
  fs::path note_path() const { return data_folder() / "settings-not-saved.txt"; }
  fs::path marker() const { return root / "ytdlp-pids"; }
  std::string silent_https() const { return "https://127.0.0.1:" + std::to_string(silent.port()); }
  std::string station() const { return "http://127.0.0.1:" + std::to_string(silent.port()) + "/stream"; }
  std::string log_text() const { return read_text(data_folder() / "sorvelin.log"); }

  void write_settings() {
    if (installed) std::ofstream(root / "exe" / "installed.txt") << "";
    fs::create_directories(settings_path().parent_path());
    std::ofstream out(settings_path(), std::ios::binary);
    for (const auto& [section, keys] : settings) {
      out << "[" << section << "]\r\n";
      for (const auto& [key, value] : keys) out << key << "=" << value << "\r\n";
    }
    out << "[Services]\r\n";
    for (const auto& [key, value] : services) out << key << "=" << value << "\r\n";
  }

  pid_t start(const std::string& name) {
    const std::vector<std::string> environment = child_process::environment_with(env);
    std::vector<std::string> command = {(root / "exe" / "sorvelin").string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const pid_t pid = child_process::start(command, root / (name + ".out"), root / (name + ".err"), &environment);
    if (pid > 0) started.push_back(pid);
    return pid;
  }
  // The main window is there, and with it the program's ear for signals: the window's
  // socket for other instances is in the runtime folder.
  bool window_made() const {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(run / "sorvelin-win32", ignored))
      if (entry.path().extension() == ".sock") return true;
    return false;
  }
  bool wait_started() {
    return wait_until([&] { return window_made(); }, std::chrono::seconds(60));
  }

  // Signals it and waits a while for its end: the exit status and the time from the
  // signal to the end, or nothing when it still runs (it is then killed).
  std::optional<int> close_with(pid_t pid, int signal_number, const std::string& name, double& seconds) {
    const auto asked = Clock::now();
    if (kill(pid, signal_number) != 0) return std::nullopt;
    int status = 0;
    const bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(15));
    seconds = std::chrono::duration<double>(Clock::now() - asked).count();
    std::printf("close time %s: %.2f s\n", name.c_str(), seconds);
    std::fflush(stdout);
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return std::nullopt;
    }
    return status;
  }

  // What closing saves: the volume read at the start, and every other key with it.
  void expect_settings_saved() const {
    const std::string text = read_text(settings_path());
    EXPECT_NE(text.find("Volume=37\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("RepeatMode=0\r\n"), std::string::npos) << "every key was written: " << text;
  }
  // Names are looked up through a server that never answers; the case is skipped where
  // the test may not mount.
  void names_never_resolve() {
    const std::string why = names.start(root);
    if (!why.empty()) GTEST_SKIP() << why;
  }
  void expect_no_part_left() const {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(data_folder(), ignored))
      EXPECT_NE(entry.path().extension(), ".new") << entry.path();
  }
  // The pids a child of the program wrote into `marker`, one after the other.
  std::vector<pid_t> pids_in(const fs::path& marker) const {
    std::istringstream in(read_text(marker));
    std::vector<pid_t> pids;
    for (long pid; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
    return pids;
  }

  // Keys and clicks as a user gives them, on the private X server.
  bool xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"/usr/bin/xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::vector<std::string> environment = child_process::environment_with({{"DISPLAY", x.name}});
    const bool done =
        child_process::finish(child_process::start(command, root / "xdotool.out", {}, &environment), 30) == 0;
    if (!done) ADD_FAILURE() << "xdotool said: " << read_text(root / "xdotool.out");
    return done;
  }
  bool said(const std::string& text) {
    return wait_until([&] { return read_text(root / "speech.log").find("\t" + text + "\n") != std::string::npos; }, std::chrono::seconds(60));
  }

  fs::path root, run;
  bool installed = false;
  std::map<std::string, std::map<std::string, std::string>> settings;
  std::map<std::string, std::string> services;
  std::map<std::string, std::string> env;
  std::vector<std::string> arguments;  // after the program's name
  std::vector<pid_t> started;
  test_tls::Server host;
  test_http::SilentServer silent;
  test_http::Server feeds;
  XDisplay x;
  test_fs::SmallFileSystem disk;
  test_dns::SilentNameServer names;
};

// One way the outside holds on: what it sets up before the start, what shows that the
// program is caught in it, and what must hold once the program has ended.
struct Holdup {
  const char* name;
  int signal_number;
  void (*arrange)(CloseBounded& t);
  void (*drive)(CloseBounded& t);  // what a user does once it runs; may be null
  bool (*caught)(CloseBounded& t);
  void (*check)(CloseBounded& t);
};

void PrintTo(const Holdup& holdup, std::ostream* out) { *out << holdup.name; }

const Holdup kHoldups[] = {
    {"YtdlpVersionNeverReturns", SIGTERM,
     [](CloseBounded& t) {
       t.services["GitHubApi"] = t.services["GitHubWeb"] = t.host.base();
       test_tls::Answer record;
       record.body = R"({"tag_name": "2024.08.06"})";
       t.host.answer(kReleasePath, record);
       // It starts another process, which holds the output open as well.
       test_tls::Answer copy;
       copy.body = "#!/bin/sh\nsleep 1000 &\necho \"$$ $!\" > '" + t.marker().string() + "'\nwait\n";
       t.host.answer(asset_path(), copy);
       // A part that a killed run left long ago goes too.
       fs::create_directories(t.data_folder());
       std::ofstream(t.data_folder() / "yt-dlp.new") << "left behind";
       fs::last_write_time(t.data_folder() / "yt-dlp.new", fs::file_time_type::clock::now() - std::chrono::hours(1));
     },
     nullptr,
     [](CloseBounded& t) { return t.pids_in(t.marker()).size() == 2; },
     [](CloseBounded& t) {
       t.expect_settings_saved();
       t.expect_no_part_left();
       EXPECT_FALSE(fs::exists(t.data_folder() / "yt-dlp"));
       for (pid_t pid : t.pids_in(t.marker())) EXPECT_FALSE(running(pid)) << "a child still runs: " << pid;
       EXPECT_EQ(read_text(t.settings_path()).find("YtdlpVersion"), std::string::npos);
     }},
    {"TheUpdateServersNameNeverResolves", SIGTERM,
     [](CloseBounded& t) {
       t.services["GitHubApi"] = t.services["GitHubWeb"] = "https://updates.sorvelin.test";
       // Straight to it, not through the tests' proxy for the outside.
       t.env["no_proxy"] = "127.0.0.1,localhost,updates.sorvelin.test";
       t.names_never_resolve();
     },
     nullptr,
     // The program's own check after 3 s, yt-dlp's after 5 s, each in its lookup.
     [](CloseBounded& t) { return t.names.lookups("updates.sorvelin.test") >= 2; },
     [](CloseBounded& t) {
       t.expect_settings_saved();
       t.expect_no_part_left();
     }},
    {"TheCertificatesNeverOpenForTheYtdlpUpdate", SIGTERM,
     [](CloseBounded& t) {
       // Read as the update server's answer is checked: a file nobody ever writes to, as
       // one on a file system that hangs. The program's own check stays off, so that
       // yt-dlp's is the one caught in it.
       const fs::path certificates = t.root / "certificates";
       ASSERT_EQ(mkfifo(certificates.c_str(), 0600), 0);
       t.env["SSL_CERT_FILE"] = certificates.string();
       t.settings["Playback"]["CheckForUpdates"] = "0";
       t.services["GitHubApi"] = t.services["GitHubWeb"] = t.silent_https();
     },
     nullptr,
     [](CloseBounded& t) { return t.silent.connections() >= 1; },
     [](CloseBounded& t) {
       t.expect_settings_saved();
       t.expect_no_part_left();
       EXPECT_FALSE(fs::exists(t.data_folder() / "yt-dlp"));
     }},
    {"AVideosNameNeverResolves", SIGTERM,
     [](CloseBounded& t) {
       // A watch page of the video service goes to the video player, whose core then
       // waits for the lookup to end before it can.
       t.services["YouTubeWeb"] = "https://video.sorvelin.test";
       t.settings["Playback"]["RememberState"] = "1";
       t.settings["Playlist"]["Track0"] = "https://video.sorvelin.test/watch?v=abc";
       t.settings["State"] = {{"TrackCount", "1"}, {"CurrentTrack", "0"}};
       t.env["SORVELIN_VIDEO_TEST_OUTPUTS"] = "null";
       t.names_never_resolve();
     },
     nullptr,
     [](CloseBounded& t) { return t.names.asked("video.sorvelin.test"); },
     [](CloseBounded& t) {
       t.expect_settings_saved();
       EXPECT_NE(read_text(t.settings_path()).find("Track0=https://video.sorvelin.test/watch?v=abc\r\n"),
                 std::string::npos);
     }},
    {"ARadioStationsNameNeverResolves", SIGHUP,
     [](CloseBounded& t) {
       t.settings["Playback"]["RememberState"] = "1";
       t.settings["Playlist"]["Track0"] = "http://radio.sorvelin.test/stream";
       t.settings["State"] = {{"TrackCount", "1"}, {"CurrentTrack", "0"}};
       t.names_never_resolve();
     },
     nullptr,
     [](CloseBounded& t) { return t.names.asked("radio.sorvelin.test"); },
     [](CloseBounded& t) {
       t.expect_settings_saved();
       EXPECT_NE(read_text(t.settings_path()).find("Track0=http://radio.sorvelin.test/stream\r\n"),
                 std::string::npos);
     }},
    {"TheSoundDevicesThreadNeverComesBack", SIGTERM,
     [](CloseBounded& t) {
       // SDL's file device, whose thread waits ten minutes after each period it writes:
       // closing the device waits for that thread, as for one stuck in a sound server.
       t.env["SDL_AUDIODRIVER"] = "disk";
       t.env["SDL_DISKAUDIOFILE"] = (t.root / "device.raw").string();
       t.env["SDL_DISKAUDIODELAY"] = "600000";
       std::ofstream(t.root / "tone.wav", std::ios::binary) << test_files::tone_wav(30);
       t.arguments = {(t.root / "tone.wav").string()};
       t.settings["Speech"]["TrackChange"] = "1";
     },
     nullptr,
     // The tone plays, said as it starts, and the device's first period is written: its
     // thread is in its wait.
     [](CloseBounded& t) {
       std::error_code ignored;
       return read_text(t.root / "speech.log").find("\ttone.wav\n") != std::string::npos &&
              fs::file_size(t.root / "device.raw", ignored) > 0;
     },
     [](CloseBounded& t) { t.expect_settings_saved(); }},
    {"UpdateServicesNeverAnswer", SIGINT,
     [](CloseBounded& t) { t.services["GitHubApi"] = t.services["GitHubWeb"] = t.silent_https(); },
     nullptr,
     // The program's own check after 3 s, yt-dlp's after 5 s.
     [](CloseBounded& t) { return t.silent.connections() >= 2; },
     [](CloseBounded& t) {
       t.expect_settings_saved();
       t.expect_no_part_left();
     }},
    {"APodcastEpisodeTrickles", SIGTERM,
     [](CloseBounded& t) {
       // A subscription in the program's own database, which a first run makes.
       t.write_settings();
       const pid_t first = t.start("first");
       ASSERT_TRUE(t.wait_started());
       kill(first, SIGTERM);
       ASSERT_EQ(child_process::finish(first, 60), 0);
       sqlite3* db = nullptr;
       ASSERT_EQ(sqlite3_open((t.root / "exe" / "Sorvelin.db").c_str(), &db), SQLITE_OK);
       const std::string feed = t.feeds.base() + "/feed.xml";
       const std::string insert = "INSERT INTO podcast_subscriptions (name, feed_url, image_url, last_updated) "
                                  "VALUES ('Slow', '" + feed + "', '', 0);";
       EXPECT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
       sqlite3_close(db);
       t.settings["Downloads"]["Path"] = (t.root / "downloads").string();
       // Only a user's keys start a download: on an X server of the test's own.
       ASSERT_TRUE(t.x.start(t.root));
       t.env["DISPLAY"] = t.x.name;
       t.env["QT_QPA_PLATFORM"] = "";
     },
     [](CloseBounded& t) {
       ASSERT_TRUE(t.wait_started());
       ASSERT_TRUE(t.xdotool({"search", "--sync", "--onlyvisible", "--name", "^Sorvelin$", "windowfocus"}));
       ASSERT_TRUE(t.xdotool({"key", "ctrl+shift+p"}));
       ASSERT_TRUE(t.xdotool({"search", "--sync", "--onlyvisible", "--name", "^Podcasts$", "windowfocus"}));
       ASSERT_TRUE(t.xdotool({"key", "Down", "Return"}));
       ASSERT_TRUE(t.said("1 episodes"));
       ASSERT_TRUE(t.xdotool({"key", "alt+d"}));
       ASSERT_TRUE(t.said("Downloading"));
     },
     // The episode is coming into its part file.
     [](CloseBounded& t) {
       const std::vector<std::string> asked = t.feeds.targets();
       if (std::find(asked.begin(), asked.end(), "/ep/1.mp3") == asked.end()) return false;
       std::error_code ignored;
       for (const auto& entry : fs::recursive_directory_iterator(t.root / "downloads", ignored))
         if (entry.path().extension() == ".part") return true;
       return false;
     },
     [](CloseBounded& t) {
       t.expect_settings_saved();
       std::error_code ignored;
       for (const auto& entry : fs::recursive_directory_iterator(t.root / "downloads", ignored))
         EXPECT_FALSE(entry.is_regular_file()) << "left behind: " << entry.path();
     }},
    {"RadioStationNeverAnswers", SIGHUP,
     [](CloseBounded& t) {
       t.settings["Playback"]["RememberState"] = "1";
       t.settings["Playlist"]["Track0"] = t.station();
       t.settings["State"] = {{"TrackCount", "1"}, {"CurrentTrack", "0"}};
     },
     nullptr,
     [](CloseBounded& t) { return t.silent.connections() >= 1; },
     [](CloseBounded& t) {
       t.expect_settings_saved();
       const std::string text = read_text(t.settings_path());
       EXPECT_NE(text.find("Track0=" + t.station() + "\r\n"), std::string::npos) << "the play list: " << text;
       EXPECT_NE(text.find("TrackCount=1\r\n"), std::string::npos) << text;
     }},
    {"ASaveTheDiskRefuses", SIGTERM,
     [](CloseBounded& t) {
       // An installed copy, whose settings folder is on a small disk of its own.
       t.installed = true;
       const std::string why = t.disk.mount_at((t.root / "config").string());
       if (!why.empty()) GTEST_SKIP() << why;
     },
     nullptr,
     [](CloseBounded& t) {
       if (!t.window_made()) return false;
       t.disk.fill();
       return true;
     },
     [](CloseBounded& t) {
       // No box held the exit: the failure is in the log, and in a note for the next start.
       EXPECT_NE(t.log_text().find("The settings could not be saved to " + t.settings_path().string() +
                                   ": The disk is full."),
                 std::string::npos)
           << t.log_text();
       EXPECT_EQ(read_text(t.note_path()), t.settings_path().string() + "\n112\n");
       EXPECT_EQ(read_text(t.settings_path()).find("RepeatMode"), std::string::npos) << "the old file stays whole";
       // The next start tells it, once; with room on the disk again its own close saves.
       fs::remove(t.root / "config" / "filler");
       const pid_t next = t.start("next");
       ASSERT_GT(next, 0);
       ASSERT_TRUE(wait_until([&] { return !fs::exists(t.note_path()); }, std::chrono::seconds(60))) << "the note was not told";
       double seconds = 0;
       const std::optional<int> status = t.close_with(next, SIGTERM, "ANextStartTellingIt", seconds);
       ASSERT_TRUE(status) << "still running 15 s after the signal";
       EXPECT_LT(seconds, 2.0);
       EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
       t.expect_settings_saved();
       EXPECT_FALSE(fs::exists(t.note_path()));
     }},
};

class CloseBoundedCase : public CloseBounded, public testing::WithParamInterface<Holdup> {};

TEST_P(CloseBoundedCase, TheSignalEndsItWithinTwoSecondsWithEverythingSaved) {
  const Holdup& holdup = GetParam();
  holdup.arrange(*this);
  if (HasFatalFailure() || IsSkipped()) return;
  write_settings();
  const pid_t pid = start("program");
  ASSERT_GT(pid, 0);
  if (holdup.drive) holdup.drive(*this);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_until([&] { return holdup.caught(*this); }, std::chrono::seconds(60)))
      << read_text(root / "program.err") << "\nsaid: " << read_text(root / "speech.log")
      << "\nnames asked: " << names.questions();
  double seconds = 0;
  const std::optional<int> status = close_with(pid, holdup.signal_number, holdup.name, seconds);
  ASSERT_TRUE(status) << "still running 15 s after the signal";
  EXPECT_LT(seconds, 2.0);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
  holdup.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Holdups, CloseBoundedCase, testing::ValuesIn(kHoldups),
                         [](const testing::TestParamInfo<Holdup>& info) { return std::string(info.param.name); });

}  // namespace
