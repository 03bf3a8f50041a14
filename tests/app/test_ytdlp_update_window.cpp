// The yt-dlp updater as the main window starts it: against a code host on 127.0.0.1 over
// TLS, the copy it installs reaches the UI thread, and the YouTube search then runs that
// copy, not the yt-dlp found before; nothing is said or shown meanwhile. A file that
// does not run is said once, in the interface's language, and not fetched at the next
// run. A stop that cannot wait for the thread still leaves no part behind.
#include "youtube_dialog_fixture.h"

#include "core/localisation.h"
#include "core/settings_ini.h"
#include "support/tls_server.h"
#include "youtube/ytdlp_update.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using youtube_dialog_test::Call;
using youtube_dialog_test::Lines;

// The release's file: answers --version, records every other run beside itself and
// prints one search result.
const char kDownloadedCopy[] = R"SH(#!/bin/sh
if [ "$1" = --version ]; then printf '2024.08.06\n'; exit 0; fi
here="$(dirname "$0")"
{ for a in "$@"; do printf '%s\n' "$a"; done; printf '%s\n' '----'; } >> "$here/calls"
printf '%s\n' '{"id": "d1", "title": "From The Copy", "channel": "New"}'
)SH";

class YtdlpUpdateWindow : public youtube_dialog_test::YouTubeDialogTest {
 protected:
  void before_window() override {
    YouTubeDialogTest::before_window();
    setenv("SSL_CERT_FILE", host.ca_file().c_str(), 1);
    test_tls::Answer record;
    record.body = R"({"tag_name" : "2024.08.06", "name": "yt-dlp 2024.08.06"})";
    host.answer("/repos/yt-dlp/yt-dlp/releases/latest", record);
    test_tls::Answer file;
    file.body = kDownloadedCopy;
    host.answer("/yt-dlp/yt-dlp/releases/latest/download/" + win32::wstring_to_utf8(ytdlp_asset_name()), file);
    std::ofstream(fs::path(g_ini_path)) << "[Services]\nYouTubeApi=" << youtube_test::narrow(api.wbase())
                                        << "\nGitHubApi=" << host.base() << "\nGitHubWeb=" << host.base() << "\n";
    load_service_settings();
    g_ytdlp_update_delay_ms = 0;
    win32_test::clear_message_boxes();
  }
  void TearDown() override {
    YouTubeDialogTest::TearDown();
    g_ytdlp_update_delay_ms = 5000;
    unsetenv("SSL_CERT_FILE");
  }
  test_tls::Server host;
};

TEST_F(YtdlpUpdateWindow, TheInstalledCopyIsTheOneTheSearchRuns) {
  const fs::path copy = root / "Sorvelin" / "yt-dlp";
  ASSERT_EQ(g_ytdlp_path, fake->wpath());  // another yt-dlp was found at start
  ASSERT_TRUE(win32_test::pump_until([&] { return g_ytdlp_path == copy.wstring(); }, 30000)) << host.seen().size();
  EXPECT_EQ(ini_read_text(L"YouTube", L"YtdlpVersion", L"", g_ini_path), L"2024.08.06");
  EXPECT_TRUE(said().empty()) << "the updater says nothing";
  EXPECT_TRUE(win32_test::message_boxes().empty()) << "and shows nothing";

  HWND d = open_dialog();
  ASSERT_NE(d, nullptr);
  enter_query(d, L"news");
  EXPECT_EQ(lines(d), (Lines{L"From The Copy - New"}));
  EXPECT_EQ(youtube_test::read_all(copy.parent_path() / "calls"),
            "--flat-playlist\n--dump-json\nytsearch25:news\n----\n");
  EXPECT_TRUE(fake->calls().empty()) << "the yt-dlp found at start is not run any more";
}

// The release's file comes in part and then nothing more: the thread is inside the
// download, its part half written.
class YtdlpUpdateHeld : public YtdlpUpdateWindow {
 protected:
  void before_window() override {
    YtdlpUpdateWindow::before_window();
    test_tls::Answer held;
    held.body = std::string(kDownloadedCopy) + std::string(1 << 20, '#');
    held.body_bytes_sent = 200000;
    held.end = test_tls::Answer::End::hold;
    host.answer("/yt-dlp/yt-dlp/releases/latest/download/" + win32::wstring_to_utf8(ytdlp_asset_name()), held);
  }
};

TEST_F(YtdlpUpdateHeld, AStopWithNoTimeLeftRemovesThePartAtOnceAndTheThreadAddsNothing) {
  const fs::path copy = root / "Sorvelin" / "yt-dlp";
  const fs::path part = copy.string() + ".new";
  ASSERT_TRUE(host.wait_for_hold(std::chrono::seconds(30)));
  ASSERT_TRUE(win32_test::pump_until([&] { return fs::exists(part); }, 30000)) << "the part is being written";
  // The close's deadline has passed (the signal came while the UI thread was busy): the
  // thread is left, not waited for.
  stop_ytdlp_update(0);
  EXPECT_FALSE(fs::exists(part)) << "the part went with the stop";
  // A part of another run of the program, under the same name meanwhile, is not the
  // left thread's to remove as it sees its stop.
  std::ofstream(part) << "another run's";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(youtube_test::read_all(part), "another run's");
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(ini_read_text(L"YouTube", L"YtdlpVersion", L"", g_ini_path), L"");
  EXPECT_EQ(g_ytdlp_path, fake->wpath());
  fs::remove(part);
}

// The release's file is no program.
struct RefusedTold {
  const char* language;
  const char* text;
};

void PrintTo(const RefusedTold& told, std::ostream* out) { *out << told.language; }

class YtdlpRefusedWindow : public YtdlpUpdateWindow, public testing::WithParamInterface<RefusedTold> {
 protected:
  void before_window() override {
    YtdlpUpdateWindow::before_window();
    set_language(GetParam().language);
    test_tls::Answer file;
    file.body = std::string("\x7f" "ELF\x02\x01\x01\0garbage", 16);
    host.answer(asset(), file);
  }
  static std::string asset() {
    return "/yt-dlp/yt-dlp/releases/latest/download/" + win32::wstring_to_utf8(ytdlp_asset_name());
  }
  // How often the refusal was said since the window came, in the speech kit's whole log:
  // the fixture's own reads may have taken it already.
  int times_told() const {
    int times = 0;
    std::stringstream all(spoken());
    for (std::string line; std::getline(all, line);)
      if (line.rfind("say", 0) == 0 && line.substr(line.find('\t') + 1) == GetParam().text) ++times;
    return times;
  }
};

TEST_P(YtdlpRefusedWindow, TheRunThatRefusesTheFileSaysItOnceAndTheNextFetchesNothing) {
  const fs::path copy = root / "Sorvelin" / "yt-dlp";
  ASSERT_TRUE(win32_test::pump_until([&] { return times_told() > 0; }, 30000)) << spoken();
  EXPECT_EQ(times_told(), 1);
  EXPECT_EQ(ini_read_text(L"YouTube", L"YtdlpRefused", L"", g_ini_path), L"2024.08.06");
  EXPECT_EQ(ini_read_text(L"YouTube", L"YtdlpVersion", L"", g_ini_path), L"");
  EXPECT_EQ(g_ytdlp_path, fake->wpath());
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(win32_test::message_boxes().empty());

  // The next start's run, under the same tag.
  stop_ytdlp_update(10000);
  start_ytdlp_update(main);
  ASSERT_TRUE(win32_test::pump_until([&] { return host.count("/repos/yt-dlp/yt-dlp/releases/latest") == 2; }, 30000));
  EXPECT_FALSE(win32_test::pump_until([&] { return host.count(asset()) > 1; }, 1000)) << "fetched again";
  stop_ytdlp_update(10000);
  run_loop();
  EXPECT_EQ(times_told(), 1) << "said again";
  EXPECT_EQ(g_ytdlp_path, fake->wpath());
}

INSTANTIATE_TEST_SUITE_P(
    Languages, YtdlpRefusedWindow,
    testing::Values(RefusedTold{"en", "The downloaded yt-dlp update does not run; it was not installed."},
                    RefusedTold{"fr", "La mise à jour de yt-dlp téléchargée ne fonctionne pas ; elle n'a pas été installée."}),
    [](const testing::TestParamInfo<RefusedTold>& info) { return std::string(info.param.language); });

}  // namespace
