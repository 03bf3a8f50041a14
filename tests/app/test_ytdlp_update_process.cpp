// The real program and its yt-dlp updater, against a code host on 127.0.0.1 over TLS
// with the test's own CA (SSL_CERT_FILE): a first start installs the copy in the data
// folder and a second start takes it over the one on PATH without fetching it again;
// a file that does not run is said once and not fetched at the second start; closing
// while the file is coming ends within 2 s and leaves no part behind.
#include "support/wait_until.h"
#include "support/media_files.h"
#include "support/tls_server.h"
#include "support/ytdlp_release_paths.h"
#include "support/program_copy.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// Declared so that start() can copy this test process's own environment before it overrides some
// of the entries.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The release file the local host serves: a shell script that prints a version. The first test
// compares the installed copy's bytes with it, and the last test uses it as the head of a larger,
// held body.
const char kCopy[] = "#!/bin/sh\nprintf '2024.08.06\\n'\n";

using test_files::read_text;
using ytdlp_release::asset_path;
using ytdlp_release::kReleasePath;

using test_support::wait_until;

// Each test gets a fresh temporary root holding a copy of the program and a Sorvelin.ini beside it
// that points at the local TLS host. The root also has a PATH folder with an older yt-dlp, and the
// host has answers for the release record and the asset. Tests launch programs with start() and
// end them with close_program(); TearDown kills whatever is still running.
class RealYtdlpUpdate : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable buffer. An unset
    // or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvelin-ytdlp-XXXXXX";
    root = mkdtemp(pattern.data());
    fs::create_directories(root / "exe");
    program_copy::copy_program(root / "exe" / "sorvelin");
    // Both GitHub keys point at the local host, so the release record and the asset are both
    // fetched from it over TLS.
    std::ofstream(root / "exe" / "Sorvelin.ini") << "[Services]\r\nGitHubApi=" << host.base()
                                                 << "\r\nGitHubWeb=" << host.base() << "\r\n";
    // Another yt-dlp, on PATH.
    fs::create_directories(root / "path");
    // Its version, 2020.01.01, differs from the served one, so the YtdlpPath checks can tell
    // whether the program kept this file or took the copy in the data folder.
    std::ofstream(root / "path" / "yt-dlp") << "#!/bin/sh\necho 2020.01.01\n";
    fs::permissions(root / "path" / "yt-dlp", fs::perms(0755));
    test_tls::Answer record;
    // The tag 2024.08.06 matches the version kCopy prints and the YtdlpVersion and YtdlpRefused
    // values the tests look for.
    record.body = R"({"tag_name": "2024.08.06"})";
    host.answer(kReleasePath, record);
    test_tls::Answer file;
    file.body = kCopy;
    host.answer(asset_path(), file);
  }
  void TearDown() override {
    for (pid_t pid : started)
      if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    host.stop();
    fs::remove_all(root);
  }

  pid_t start() {
    // A map keeps one value per name, so the assignments below replace inherited values instead of
    // adding duplicate entries.
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const size_t eq = entry.find('=');
      // Entries without '=' are dropped.
      if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // With XDG_DATA_HOME here, the log and the installed copy land under root/data/Sorvelin, which
    // are the paths wait_started() and copy() read.
    all["XDG_DATA_HOME"] = (root / "data").string();
    all["XDG_CONFIG_HOME"] = (root / "config").string();
    all["SDL_AUDIODRIVER"] = "dummy";
    all["QT_QPA_PLATFORM"] = "offscreen";
    all["SORVELIN_SPEECH_LOG"] = (root / "speech.log").string();
    all["SSL_CERT_FILE"] = host.ca_file();
    // Only root/path and the system folders are searched, so the older script is the yt-dlp the
    // program finds on PATH.
    all["PATH"] = (root / "path").string() + ":/usr/bin:/bin";
    std::vector<std::string> entries;
    for (const auto& [key, value] : all) entries.push_back(key + "=" + value);
    std::vector<char*> envp;
    // envp points into the strings in entries, so entries must outlive the posix_spawn call below.
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = (root / "exe" / "sorvelin").string();
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin comes from /dev/null. stdout and stderr are appended to files under root, so both
    // starts of a test add to the same files; program.err is printed when an assertion fails.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string out = (root / "program.out").string(), err = (root / "program.err").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] is the full path. On failure pid is forced to
    // -1 so the caller's ASSERT_GT fails.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0) started.push_back(pid);
    return pid;
  }
  // SIGTERM closes it as closing its window does; the exit status once it ended.
  static std::optional<int> close_program(pid_t pid, int seconds) {
    if (kill(pid, SIGTERM) != 0) return std::nullopt;
    int status = 0;
    // Polls until waitpid reaps the child; reaping it here is what makes TearDown skip it later.
    // Callers decode the raw status with WIFEXITED and WEXITSTATUS.
    if (!wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(seconds))) return std::nullopt;
    return status;
  }
  // The main window's loop runs: the log has its start line.
  bool wait_started() {
    return wait_until([&] { return read_text(root / "data" / "Sorvelin" / "sorvelin.log").find("started") != std::string::npos; }, std::chrono::seconds(60));
  }
  std::string settings() const { return read_text(root / "exe" / "Sorvelin.ini"); }
  fs::path copy() const { return root / "data" / "Sorvelin" / "yt-dlp"; }

  test_tls::Server host;
  fs::path root;
  std::vector<pid_t> started;
};

TEST_F(RealYtdlpUpdate, AFirstStartInstallsTheCopyAndTheNextStartRunsItWithoutFetchingIt) {
  const pid_t first = start();
  ASSERT_GT(first, 0);
  // One request for the asset shows the download began; the ini line below shows it was installed.
  ASSERT_TRUE(host.wait_for_requests(asset_path(), 1, std::chrono::seconds(60))) << read_text(root / "program.err");
  ASSERT_TRUE(wait_until([&] { return settings().find("YtdlpVersion=2024.08.06") != std::string::npos; }, std::chrono::seconds(60)))
      << settings();
  const std::optional<int> status = close_program(first, 60);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(read_text(copy()), kCopy);
  EXPECT_EQ(fs::status(copy()).permissions() & fs::perms::mask, fs::perms(0755));
  // No .new file means the download's part was renamed or removed before the program exited.
  EXPECT_FALSE(fs::exists(copy().string() + ".new"));
  // The UI thread took the new copy: it is what the run saved.
  EXPECT_NE(settings().find("YtdlpPath=" + copy().string() + "\r\n"), std::string::npos) << settings();

  const pid_t second = start();
  ASSERT_GT(second, 0);
  ASSERT_TRUE(wait_started());
  // A second request for the release record proves the second run checked the tag, while the asset
  // count below stays at 1.
  ASSERT_TRUE(host.wait_for_requests(kReleasePath, 2, std::chrono::seconds(60)));
  const std::optional<int> again = close_program(second, 60);
  ASSERT_TRUE(again) << "still running";
  EXPECT_TRUE(WIFEXITED(*again) && WEXITSTATUS(*again) == 0);
  EXPECT_EQ(host.count(asset_path()), 1) << "the same tag with the copy there fetches nothing";
  EXPECT_NE(settings().find("YtdlpPath=" + copy().string() + "\r\n"), std::string::npos)
      << "the copy wins over the one on PATH: " << settings();
  // Every request from both runs, for the record and for the asset, must carry this User-Agent.
  for (const auto& request : host.seen()) {
    EXPECT_EQ(request.value("User-Agent"), "Sorvelin/1.0");
  }
  const std::string spoken = read_text(root / "speech.log");
  EXPECT_EQ(spoken.find("say"), std::string::npos) << "nothing is said: " << spoken;
}

TEST_F(RealYtdlpUpdate, AFileThatDoesNotRunIsSaidOnceAndTheNextStartDoesNotFetchItAgain) {
  test_tls::Answer broken;
  // An asset that runs but fails: it prints to stderr and exits with status 1.
  broken.body = "#!/bin/sh\necho 'Error: broken' >&2\nexit 1\n";
  host.answer(asset_path(), broken);
  const std::string told = "The downloaded yt-dlp update does not run; it was not installed.";
  auto times_told = [&] {
    int times = 0;
    std::istringstream all(read_text(root / "speech.log"));
    for (std::string line; std::getline(all, line);)
      if (line.rfind("say", 0) == 0 && line.substr(line.find('\t') + 1) == told) ++times;
    return times;
  };
  const pid_t first = start();
  ASSERT_GT(first, 0);
  ASSERT_TRUE(wait_until([&] { return times_told() > 0; }, std::chrono::seconds(60))) << read_text(root / "program.err");
  const std::optional<int> status = close_program(first, 60);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_NE(settings().find("YtdlpRefused=2024.08.06"), std::string::npos) << settings();
  EXPECT_EQ(settings().find("YtdlpVersion"), std::string::npos) << settings();
  EXPECT_NE(settings().find("YtdlpPath=" + (root / "path" / "yt-dlp").string() + "\r\n"), std::string::npos)
      << "the one on PATH is kept: " << settings();
  EXPECT_FALSE(fs::exists(copy()));

  const pid_t second = start();
  ASSERT_GT(second, 0);
  ASSERT_TRUE(wait_started());
  ASSERT_TRUE(host.wait_for_requests(kReleasePath, 2, std::chrono::seconds(60)));
  // Waits 1 s for a second asset request and expects none to come.
  EXPECT_FALSE(host.wait_for_requests(asset_path(), 2, std::chrono::seconds(1))) << "fetched again";
  const std::optional<int> again = close_program(second, 60);
  ASSERT_TRUE(again) << "still running";
  EXPECT_EQ(host.count(asset_path()), 1);
  EXPECT_EQ(times_told(), 1) << read_text(root / "speech.log");
}

TEST_F(RealYtdlpUpdate, ClosingWhileTheFileComesEndsWithinTwoSecondsAndLeavesNoPart) {
  test_tls::Answer held;
  // The body is kCopy followed by 1 MiB of '#', of which only 200000 bytes are sent before the
  // host holds. The download therefore stays unfinished, with its .new part on disk.
  held.body = std::string(kCopy) + std::string(1 << 20, '#');
  held.body_bytes_sent = 200000;
  held.end = test_tls::Answer::End::hold;
  host.answer(asset_path(), held);
  const pid_t pid = start();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(host.wait_for_hold(std::chrono::seconds(60))) << read_text(root / "program.err");
  ASSERT_TRUE(wait_until([&] { return fs::exists(copy().string() + ".new"); }, std::chrono::seconds(60))) << "the part is being written";
  const auto asked = Clock::now();
  // The limit is 2 s, and took is measured from just before SIGTERM, so both checks time the same
  // close.
  const std::optional<int> status = close_program(pid, 2);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
  ASSERT_TRUE(status) << "still running 2 s after it was asked to close";
  EXPECT_LT(took, 2000);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  // Closing mid-download must leave neither the part nor an installed copy, and must record no
  // version.
  EXPECT_FALSE(fs::exists(copy().string() + ".new"));
  EXPECT_FALSE(fs::exists(copy()));
  EXPECT_EQ(settings().find("YtdlpVersion"), std::string::npos) << settings();
}

}  // namespace
