// The yt-dlp updater against a code host on 127.0.0.1 over TLS (a CA of the test's own):
// when it fetches, what it installs, and every transfer or file that must leave the
// copy and its stored tag as they were.
#include "support/wait_until.h"
#include "core/settings.h"
#include "core/settings_ini.h"
#include "youtube/ytdlp_update.h"
#include "youtube/ytdlp_version.h"

#include "support/local_http.h"
#include "support/tls_server.h"
#include "youtube_test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_tls::Answer;
using youtube_test::read_all;
using youtube_test::wide;

// Path of the release record on the code host; every run asks it first.
const char kReleasePath[] = "/repos/yt-dlp/yt-dlp/releases/latest";
const char kLatestTag[] = "2024.08.06";
const char kOldTag[] = "2024.01.01";
// The copy a user already has; every run that does not install must leave these exact bytes in
// place.
const char kOldCopy[] = "#!/bin/sh\necho 2024.01.01\n";
// What the host serves: answers --version as yt-dlp does, with a CR LF.
const char kNewCopy[] = "#!/bin/sh\nprintf '2024.08.06\\r\\n'\n";

// The download path ends in the asset name the updater picks for this platform, so the host
// answers at exactly the path the updater builds.
std::string asset_path() {
  return "/yt-dlp/yt-dlp/releases/latest/download/" + win32::wstring_to_utf8(ytdlp_asset_name());
}

// Builds a release record around one tag field given as raw JSON text, so a case can supply a
// missing, empty, non-string or oddly spaced tag; the name field mentions the latest tag whatever
// the tag field says.
std::string record_with(const std::string& tag_field) {
  return "{\n  \"url\": \"https://api.example/releases/1\",\n  \"name\": \"yt-dlp " + std::string(kLatestTag) +
         "\",\n  " + tag_field + ",\n  \"assets\": []\n}\n";
}

Answer json(const std::string& body) {
  Answer a;
  a.body = body;
  a.headers.emplace_back("Content-Type", "application/json");
  return a;
}

// A bare 200 with the body and no Content-Type; status and length come from Answer's defaults.
Answer file(const std::string& body) {
  Answer a;
  a.body = body;
  return a;
}

class YtdlpUpdate : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    // The folder honours TMPDIR, with /tmp as the fallback; mkdtemp replaces the six X's with a
    // unique suffix.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ytdlp-update-XXXXXX";
    root = mkdtemp(pattern.data());
    // The data folder follows XDG_DATA_HOME, so the updater installs under root/data, which copy
    // mirrors below as root/data/Sorvelin/yt-dlp.
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("SSL_CERT_FILE", host.ca_file().c_str(), 1);
    ini = root / "Sorvelin.ini";
    // The settings file starts with one unrelated section and no YouTube keys: no stored tag and
    // nothing refused.
    std::ofstream(ini) << "[Playback]\nVolume=40\n";
    copy = root / "data" / "Sorvelin" / "yt-dlp";
    // By default the host serves the latest tag and the new copy, which is the first-start case.
    host.answer(kReleasePath, json(record_with("\"tag_name\": \"" + std::string(kLatestTag) + "\"")));
    host.answer(asset_path(), file(kNewCopy));
  }
  void TearDown() override {
    unsetenv("SSL_CERT_FILE");
    host.stop();
    fs::remove_all(root);
  }

  // The same local host serves both addresses the updater asks; the first entry is the settings
  // file the tags are kept in.
  YtdlpUpdatePlaces places() const { return {ini.wstring(), wide(host.base()), wide(host.base())}; }
  // Runs one update with a cancel flag that is never set; the installed path is passed out only
  // when a caller asks for it.
  YtdlpUpdateOutcome run(std::wstring* path = nullptr) {
    std::atomic<LONG> cancel{0};
    std::wstring new_path;
    const YtdlpUpdateOutcome outcome = update_ytdlp_once(places(), cancel, new_path);
    if (path) *path = new_path;
    return outcome;
  }
  // The state of a user who has the last release but one.
  void install_old_copy() {
    fs::create_directories(copy.parent_path());
    std::ofstream(copy, std::ios::binary) << kOldCopy;
    fs::permissions(copy, fs::perms(0755));
    ini_write_text(L"YouTube", L"YtdlpVersion", wide(kOldTag), ini.wstring());
  }
  std::string stored_tag() const {
    return win32::wstring_to_utf8(ini_read_text(L"YouTube", L"YtdlpVersion", L"", ini.wstring()));
  }
  std::string refused_tag() const {
    return win32::wstring_to_utf8(ini_read_text(L"YouTube", L"YtdlpRefused", L"", ini.wstring()));
  }
  void serve_tag(const std::string& tag) {
    host.answer(kReleasePath, json(record_with("\"tag_name\": \"" + tag + "\"")));
  }
  // A leftover download is named after the copy with .new added; a run must leave none, whatever
  // its outcome.
  bool part_left() const { return fs::exists(copy.string() + ".new"); }

  test_tls::Server host;
  fs::path root, ini, copy;
};

TEST_F(YtdlpUpdate, AFirstStartInstallsTheLatestFileIntoTheDataFolder) {
  std::wstring path;
  EXPECT_EQ(run(&path), YtdlpUpdateOutcome::installed);
  EXPECT_EQ(path, copy.wstring());
  EXPECT_EQ(read_all(copy), kNewCopy);
  EXPECT_EQ(fs::status(copy).permissions() & fs::perms::mask, fs::perms(0755));
  EXPECT_EQ(stored_tag(), kLatestTag);
  EXPECT_FALSE(part_left());
  const auto seen = host.seen();
  // Exactly two requests: the release record, then the file, in that order and with nothing else
  // asked.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, kReleasePath);
  EXPECT_EQ(seen[1].target, asset_path());
  for (const auto& request : seen) {
    EXPECT_EQ(request.value("User-Agent"), "Sorvelin/1.0");
  }
  // The settings load of the next start finds it first.
  EXPECT_EQ(find_ytdlp(), copy.wstring());
}

TEST_F(YtdlpUpdate, TheInstalledCopyIsRunnableByWhomTheUmaskLetsRead) {
  // Each mode is 0777 with the masked bits cleared: 0022 gives 0755, 0077 gives 0700, 0027 gives
  // 0750, so execute follows the read bits the umask allows.
  for (const auto& [mask, mode] : {std::pair{0022, 0755}, {0077, 0700}, {0027, 0750}}) {
    SCOPED_TRACE(mask);
    // Removing the data folder makes each pass a first install.
    fs::remove_all(root / "data");
    const mode_t before = umask(mode_t(mask));
    const YtdlpUpdateOutcome outcome = run();
    // The umask is restored before any assertion, so a failed ASSERT cannot leave it changed for
    // the tests after this one.
    umask(before);
    ASSERT_EQ(outcome, YtdlpUpdateOutcome::installed);
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::mask, fs::perms(mode));
  }
}

TEST_F(YtdlpUpdate, TheTagAndTheCopyDecideWhetherTheFileIsFetched) {
  struct Case {
    const char* name;
    std::string stored;  // empty: none
    bool copy_there;
    std::string tag_field;
    YtdlpUpdateOutcome outcome;
    int file_requests;
  };
  const std::string latest = "\"tag_name\": \"" + std::string(kLatestTag) + "\"";
  // A tag of 101 characters, under the bound, must be stored and compared whole to come out up to
  // date.
  const std::string long_tag = "2024.08.06-" + std::string(90, 'n');
  // 5000 characters: only the first 256 are stored, so the served tag must be cut the same way
  // before comparing for this case to be up to date.
  const std::string huge_tag(5000, 'h');
  const Case cases[] = {
      {"same tag, copy there", kLatestTag, true, latest, YtdlpUpdateOutcome::up_to_date, 0},
      {"same tag, copy deleted", kLatestTag, false, latest, YtdlpUpdateOutcome::installed, 1},
      {"older tag", kOldTag, true, latest, YtdlpUpdateOutcome::installed, 1},
      {"a tag differing in case only", "2024.08.06-RC", true, "\"tag_name\": \"2024.08.06-rc\"",
       YtdlpUpdateOutcome::installed, 1},
      {"a long tag, stored whole", long_tag, true, "\"tag_name\": \"" + long_tag + "\"", YtdlpUpdateOutcome::up_to_date, 0},
      {"a tag past the bound, stored cut", huge_tag.substr(0, 256), true, "\"tag_name\": \"" + huge_tag + "\"",
       YtdlpUpdateOutcome::up_to_date, 0},
      {"blanks around the colon", kLatestTag, true, "\"tag_name\" :\t \"" + std::string(kLatestTag) + "\"",
       YtdlpUpdateOutcome::up_to_date, 0},
      {"no tag_name", kOldTag, true, "\"name\": \"tag_name\"", YtdlpUpdateOutcome::no_release, 0},
      {"an empty tag", kOldTag, true, "\"tag_name\": \"\"", YtdlpUpdateOutcome::no_release, 0},
      {"a tag that is no text", kOldTag, true, "\"tag_name\": 20240806", YtdlpUpdateOutcome::no_release, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts clean: no data folder, and a settings file with no stored tag and no
    // refusal.
    fs::remove_all(root / "data");
    std::ofstream(ini) << "[Playback]\nVolume=40\n";
    if (c.copy_there) install_old_copy();
    // An empty stored value means no tag is written at all.
    if (!c.stored.empty()) ini_write_text(L"YouTube", L"YtdlpVersion", wide(c.stored), ini.wstring());
    host.answer(kReleasePath, json(record_with(c.tag_field)));
    // forget clears the host's log of requests, so the counts below cover this case alone.
    host.forget();
    EXPECT_EQ(run(), c.outcome);
    // The release record is asked once even when it holds no usable tag.
    EXPECT_EQ(host.count(kReleasePath), 1);
    EXPECT_EQ(host.count(asset_path()), c.file_requests);
    const bool installed = c.outcome == YtdlpUpdateOutcome::installed;
    if (installed) {
      EXPECT_EQ(read_all(copy), kNewCopy);
      // The stored tag is whatever the scanner reads from the record, e.g. "2024.08.06-rc" in the
      // case-only case, not the upper-case value stored before.
      EXPECT_EQ(stored_tag(), json_quick_string(record_with(c.tag_field), "tag_name"));
    } else {
      // Without an install, the copy exists exactly when the case put it there, still holds the
      // old script, and the stored tag is untouched.
      EXPECT_EQ(fs::exists(copy), c.copy_there);
      if (c.copy_there) {
        EXPECT_EQ(read_all(copy), kOldCopy);
      }
      EXPECT_EQ(stored_tag(), c.stored);
    }
  }
}

TEST_F(YtdlpUpdate, ATransferOrFileThatIsNotWholeAndWorkingChangesNothing) {
  const std::string padding(200000, '#');  // a comment: the script still runs when whole
  // The body is over 200000 bytes, so the cut-offs at 100000 bytes fall mid-file.
  const std::string long_copy = std::string(kNewCopy) + padding + "\n";
  // A plain-http server holding the same file: it must never be asked, so any followed redirect to
  // http would show up in its log.
  test_http::Server plain;
  plain.http().Get(asset_path(), [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(long_copy, "application/octet-stream");
  });
  plain.start();
  // Sends only the given number of bytes of the long file, declares the given Content-Length, and
  // ends the connection as end says.
  auto broken = [&](size_t sent, long long declared, Answer::End end) {
    Answer a = file(long_copy);
    a.body_bytes_sent = sent;
    a.declared_length = declared;
    a.end = end;
    return a;
  };
  // An error status with an HTML body, which must never be installed as the copy.
  auto status = [](int code) {
    Answer a;
    a.status = code;
    a.body = "<html>error</html>";
    return a;
  };
  // A file that came whole and does not run is refused: its tag is noted. A transfer
  // that failed notes nothing, to be tried again at the next start.
  constexpr auto failed = YtdlpUpdateOutcome::download_failed;
  constexpr auto refused = YtdlpUpdateOutcome::refused;
  struct Case {
    const char* name;
    Answer answer;
    YtdlpUpdateOutcome outcome;
  };
  const Case cases[] = {
      {"broken mid-file", broken(100000, -1, Answer::End::reset), failed},
      {"a body short of its length", broken(100000, -1, Answer::End::complete), failed},
      {"a length past the body", broken(long_copy.size(), long_copy.size() + 10, Answer::End::complete), failed},
      {"an empty 200", file(""), failed},
      {"a file that fails --version", file("#!/bin/sh\necho 'Error: broken'\nexit 1\n"), refused},
      {"a file that prints no version", file("#!/bin/sh\nexit 0\n"), refused},
      {"a file that is no program", file(std::string("\x7f" "ELF\x02\x01\x01\0garbage", 16)), refused},
      {"not found", status(404), failed},
      {"a server error", status(500), failed},
      {"a redirect to http", test_tls::redirect_to(plain.base() + asset_path()), failed},
      {"a redirect to ftp", test_tls::redirect_to("ftp://127.0.0.1/yt-dlp"), failed},
      {"a redirect without a location", status(302), failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings file and the old copy are reset per case, so a refusal noted in one case cannot
    // carry into the next.
    std::ofstream(ini) << "[Playback]\nVolume=40\n";
    install_old_copy();
    host.answer(asset_path(), c.answer);
    EXPECT_EQ(run(), c.outcome);
    EXPECT_EQ(read_all(copy), kOldCopy);
    EXPECT_EQ(stored_tag(), kOldTag);
    // Only a refusal notes the latest tag under YtdlpRefused; every failed transfer leaves that
    // key empty.
    EXPECT_EQ(refused_tag(), c.outcome == refused ? kLatestTag : "");
    EXPECT_FALSE(part_left());
  }
  // No redirect led the updater to plain http.
  EXPECT_TRUE(plain.seen().empty());

  // The same long file sent whole replaces the copy.
  host.answer(asset_path(), file(long_copy));
  EXPECT_EQ(run(), YtdlpUpdateOutcome::installed);
  EXPECT_EQ(read_all(copy), long_copy);
}

TEST_F(YtdlpUpdate, ThreeRedirectsAreFollowedAndAFourthFails) {
  struct Case {
    const char* name;
    int hops;
    bool relative;
    YtdlpUpdateOutcome outcome;
  };
  const Case cases[] = {
      {"three", 3, false, YtdlpUpdateOutcome::installed},
      {"three, by paths on the same host", 3, true, YtdlpUpdateOutcome::installed},
      {"four", 4, false, YtdlpUpdateOutcome::download_failed},
  };
  // A second TLS server on a port of its own, so an absolute redirect to it crosses to another
  // host.
  test_tls::Server storage;  // where the file really is, as the code host sends it on
  storage.answer("/file", file(kNewCopy));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install_old_copy();
    // The file's address -> /hop/1 -> ... -> the file, with every kind of redirect.
    const int statuses[] = {302, 301, 303, 308, 307};
    // An absolute https address on the host, or a bare path resolved against the current address
    // when the case is relative.
    auto hop = [&](int i) { return (c.relative ? "" : host.base()) + "/hop/" + std::to_string(i); };
    host.answer(asset_path(), test_tls::redirect_to(hop(1), statuses[0]));
    // Trace for three hops: the file's address 302 to /hop/1, /hop/1 301 to /hop/2, /hop/2 307 to
    // the file, three redirects; with four, /hop/2 sends 303 to /hop/3, which sends the final 307,
    // a fourth.
    for (int i = 1; i <= c.hops - 2; ++i) host.answer("/hop/" + std::to_string(i), test_tls::redirect_to(hop(i + 1), statuses[i]));
    host.answer("/hop/" + std::to_string(c.hops - 1),
                test_tls::redirect_to(c.relative ? "/here" : storage.base() + "/file", statuses[4]));
    // /here is registered in every case but is reached only by the relative chain.
    host.answer("/here", file(kNewCopy));
    // Both logs are cleared, so the count below sees this case's fetch alone.
    host.forget();
    storage.forget();
    EXPECT_EQ(run(), c.outcome);
    EXPECT_EQ(read_all(copy), c.outcome == YtdlpUpdateOutcome::installed ? kNewCopy : kOldCopy);
    EXPECT_FALSE(part_left());
    // The fourth redirect is refused, not followed.
    EXPECT_EQ(host.count("/here") + storage.count("/file"), c.outcome == YtdlpUpdateOutcome::installed ? 1 : 0);
  }
}

TEST_F(YtdlpUpdate, OnlyHttpsAddressesAreAsked) {
  test_http::Server plain;
  // The plain server would answer with a valid record, so any request to it could lead to an
  // install.
  plain.http().Get(kReleasePath, [](const httplib::Request&, httplib::Response& res) {
    res.set_content(record_with("\"tag_name\": \"2024.08.06\""), "application/json");
  });
  plain.start();
  const std::string plain_base = plain.base();
  install_old_copy();
  // Plain http takes one address slot, then the other, with the test's https host in the remaining
  // slot.
  for (const YtdlpUpdatePlaces& p :
       {YtdlpUpdatePlaces{ini.wstring(), wide(plain_base), wide(host.base())},
        YtdlpUpdatePlaces{ini.wstring(), wide(host.base()), wide(plain_base)}}) {
    std::atomic<LONG> cancel{0};
    std::wstring path;
    // Any outcome but installed passes; what counts is that the old copy stays and plain http is
    // never asked.
    EXPECT_NE(update_ytdlp_once(p, cancel, path), YtdlpUpdateOutcome::installed);
    EXPECT_EQ(read_all(copy), kOldCopy);
  }
  EXPECT_TRUE(plain.seen().empty());
  // The file is not fetched from the https host either once one address is plain http.
  EXPECT_EQ(host.count(asset_path()), 0);
}

TEST_F(YtdlpUpdate, ACancelDuringTheDownloadEndsItSoonAndLeavesNoPart) {
  install_old_copy();
  // 100000 bytes of padding follow the script; the host sends half of it and then holds the
  // connection open.
  Answer held = file(std::string(kNewCopy) + std::string(100000, '#'));
  held.body_bytes_sent = 50000;
  held.end = Answer::End::hold;
  host.answer(asset_path(), held);
  std::atomic<LONG> cancel{0};
  auto outcome = std::async(std::launch::async, [&] {
    std::wstring path;
    return update_ytdlp_once(places(), cancel, path);
  });
  // Waits until the host has sent its 50000 bytes and is holding, so the cancel lands mid-body.
  ASSERT_TRUE(host.wait_for_hold(std::chrono::seconds(30)));
  const auto asked = std::chrono::steady_clock::now();
  cancel = 1;
  // The download must notice the flag within two seconds, though the server sends nothing more.
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
  EXPECT_EQ(outcome.get(), YtdlpUpdateOutcome::cancelled);
  EXPECT_EQ(read_all(copy), kOldCopy);
  EXPECT_EQ(stored_tag(), kOldTag);
  EXPECT_FALSE(part_left());
}

using test_support::wait_until;

// Running, not merely a zombie nobody has collected yet.
bool alive(pid_t pid) {
  // Signal 0 only checks that the pid exists and may be signalled; a zombie passes this check.
  if (kill(pid, 0) != 0) return false;
  const std::string stat = read_all("/proc/" + std::to_string(pid) + "/stat");
  // The state letter follows the last closing parenthesis and a space, searched from the end since
  // the command name in parentheses may hold one; a missing or short stat line counts as alive.
  const size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] != 'Z';
}

// A new file whose --version never comes back: asked past its limit, or cancelled while
// it is asked, it is killed with what it started, and nothing of it stays.
TEST_F(YtdlpUpdate, AFileThatNeverAnswersItsVersionIsKilledAndLeavesNothing) {
  const fs::path marker = root / "pids";
  // The script starts a background sleep, writes its own pid and the sleep's pid to the marker,
  // then waits, so the marker holds the pair only once the file is being run.
  host.answer(asset_path(), file("#!/bin/sh\nsleep 60 &\necho \"$$ $!\" > '" + marker.string() + "'\nwait\n"));
  // The global version limit is saved here and restored after the loop.
  const unsigned wait = g_ytdlp_version_wait_ms;
  const struct {
    const char* name;
    unsigned version_wait_ms;
    bool cancel;
    YtdlpUpdateOutcome outcome;
  } cases[] = {
      {"its time runs out", 500, false, YtdlpUpdateOutcome::refused},
      {"the run is cancelled", 60000, true, YtdlpUpdateOutcome::cancelled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(ini) << "[Playback]\nVolume=40\n";  // no tag refused before
    install_old_copy();
    fs::remove(marker);
    // 500 ms lets the limit end the first case; 60 s leaves only the cancel to end the second.
    g_ytdlp_version_wait_ms = c.version_wait_ms;
    std::atomic<LONG> cancel{0};
    auto outcome = std::async(std::launch::async, [&] {
      std::wstring path;
      return update_ytdlp_once(places(), cancel, path);
    });
    std::vector<pid_t> pids;
    // Polls for up to 30 s until the marker holds both pids; a marker not yet written reads as
    // empty.
    ASSERT_TRUE(wait_until([&] {
      std::istringstream in(read_all(marker));
      pids.clear();
      for (long pid; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
      return pids.size() == 2;
    }, std::chrono::milliseconds(30000)));
    // Timed from here: the 500 ms limit or the cancel must end the run within 2 s.
    const auto asked = std::chrono::steady_clock::now();
    if (c.cancel) cancel = 1;
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
    EXPECT_EQ(outcome.get(), c.outcome);
    // A kill reaches a process of the group a moment later under load.
    for (pid_t pid : pids) EXPECT_TRUE(wait_until([&] { return !alive(pid); }, std::chrono::milliseconds(2000))) << pid;
    EXPECT_EQ(read_all(copy), kOldCopy);
    EXPECT_EQ(stored_tag(), kOldTag);
    EXPECT_FALSE(part_left());
  }
  g_ytdlp_version_wait_ms = wait;
}

// A file that came whole and did not run is not fetched again while the latest tag is
// the same: a start with a new tag fetches it again, and one that installs forgets the
// refusal.
TEST_F(YtdlpUpdate, ARefusedFileIsFetchedAgainOnlyUnderANewTag) {
  const unsigned wait = g_ytdlp_version_wait_ms;
  // A 500 ms limit makes the hanging file fail fast.
  g_ytdlp_version_wait_ms = 500;
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"no program", std::string("\x7f" "ELF\x02\x01\x01\0garbage", 16)},
      {"text, not a program", "plain text, no interpreter line\n"},
      {"exits with an error", "#!/bin/sh\necho 'Error: broken' >&2\nexit 2\n"},
      {"hangs at --version", "#!/bin/sh\nexec sleep 60\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(ini) << "[Playback]\nVolume=40\n";
    // Each body starts from the old copy, with nothing noted as refused.
    install_old_copy();
    serve_tag(kLatestTag);
    host.answer(asset_path(), file(c.body));
    host.forget();
    struct Run {
      const char* tag;
      YtdlpUpdateOutcome outcome;
      int file_requests;
      const char* refused;  // the tag noted after it
    };
    // The first run fetches and refuses, noting the tag; the second, same tag, gives
    // refused_before without a fetch; the third, a new tag, fetches and refuses again, noting the
    // new tag.
    const Run runs[] = {
        {kLatestTag, YtdlpUpdateOutcome::refused, 1, kLatestTag},
        {kLatestTag, YtdlpUpdateOutcome::refused_before, 0, kLatestTag},
        {"2024.09.01", YtdlpUpdateOutcome::refused, 1, "2024.09.01"},
    };
    for (const Run& r : runs) {
      SCOPED_TRACE(r.tag);
      serve_tag(r.tag);
      host.forget();
      // The path starts non-empty to show that a refusal clears it.
      std::wstring path = L"unchanged";
      EXPECT_EQ(run(&path), r.outcome);
      EXPECT_EQ(path, L"");
      EXPECT_EQ(host.count(kReleasePath), 1);
      EXPECT_EQ(host.count(asset_path()), r.file_requests);
      EXPECT_EQ(read_all(copy), kOldCopy);
      EXPECT_EQ(stored_tag(), kOldTag);
      EXPECT_EQ(refused_tag(), r.refused);
      EXPECT_FALSE(part_left());
    }
    // The next release runs: installed, and nothing is noted as refused any more.
    serve_tag("2024.10.01");
    host.answer(asset_path(), file(kNewCopy));
    EXPECT_EQ(run(), YtdlpUpdateOutcome::installed);
    EXPECT_EQ(read_all(copy), kNewCopy);
    EXPECT_EQ(stored_tag(), "2024.10.01");
    EXPECT_EQ(refused_tag(), "");
    // The refusal key is removed from the settings file, not merely emptied.
    EXPECT_EQ(read_all(ini).find("YtdlpRefused"), std::string::npos);
  }
  g_ytdlp_version_wait_ms = wait;
}

// A part that a killed run left goes at the next run; one another run may still be
// writing stays.
TEST_F(YtdlpUpdate, APartAKilledRunLeftGoesAtTheNextRun) {
  install_old_copy();
  // Two parts: one aged ten minutes, one just written; only the aged one is removed.
  const fs::path old_part = copy.string() + ".new", fresh_part = copy.string() + ".1.new";
  std::ofstream(old_part) << "left behind";
  fs::last_write_time(old_part, fs::file_time_type::clock::now() - std::chrono::minutes(10));
  std::ofstream(fresh_part) << "being written";
  ini_write_text(L"YouTube", L"YtdlpVersion", wide(kLatestTag), ini.wstring());  // nothing to fetch
  // Leftover parts are cleared even on a run that fetches nothing.
  EXPECT_EQ(run(), YtdlpUpdateOutcome::up_to_date);
  EXPECT_FALSE(fs::exists(old_part));
  EXPECT_TRUE(fs::exists(fresh_part));
}

TEST(YtdlpTagScanner, ReadsTheStringValueOfTheKey) {
  struct Case {
    std::string json, value;
  };
  // A key found as a value is skipped, a key with a prefix does not match, null and an
  // unterminated string give "", and the value ends at the first quote with escapes kept raw, so
  // a\"b reads as a and a backslash.
  const Case cases[] = {
      {R"({"tag_name":"2024.08.06"})", "2024.08.06"},
      {R"({"tag_name" : "2024.08.06"})", "2024.08.06"},
      {"{\"tag_name\"\r\n:\n\t\"2024.08.06\"}", "2024.08.06"},
      {R"({"name": "tag_name", "tag_name": "v2"})", "v2"},
      {R"({"old_tag_name": "x"})", ""},
      {R"({"tag_name": null})", ""},
      {R"({"tag_name": "cut)", ""},
      {R"({"name": "x"})", ""},
      {R"({"tag_name": "a\"b"})", "a\\"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(json_quick_string(c.json, "tag_name"), c.value);
  }
}

}  // namespace
