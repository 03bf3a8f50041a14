// The YouTube dialog opened from the real main window (Ctrl+Y) and driven through the
// program's own message loop, with the fake yt-dlp, a Data API on 127.0.0.1 and the
// real players; what it says is read back from the speech kit's log.
#pragma once

#include "video_fixture.h"

#include "app/start_up.h"
#include "core/settings.h"
#include "core/settings_services.h"
#include "resources/dialog_youtube.h"
#include "app/youtube_dialog.h"
#include "youtube/youtube_play.h"
#include "youtube/youtube_search.h"

#include "support/local_http.h"
#include "support/saved_environment.h"
#include "youtube/fake_ytdlp.h"
#include "youtube/youtube_test_support.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace youtube_dialog_test {

using Lines = std::vector<std::wstring>;
using youtube_test::Call;
using youtube_test::FakeYtdlp;

class YouTubeDialogTest : public video_test::VideoWindowTest {
 protected:
  void before_window() override {
    VideoWindowTest::before_window();
    offline.emplace();
    // The tone is made where the clips are; the player's temporary files go in this
    // test's folder.
    webm = youtube_test::shared_webm_tone();
    const char* tmp = std::getenv("TMPDIR");
    old_tmpdir = tmp ? tmp : "";
    setenv("TMPDIR", root.c_str(), 1);
    fake = std::make_unique<FakeYtdlp>(root / "bin");
    g_ytdlp_path = fake->wpath();
    g_youtube_api_key.clear();
    point_services_at(api.wbase(), L"https://www.youtube.com");
  }
  void SetUp() override {
    VideoWindowTest::SetUp();
    said();
  }
  void TearDown() override {
    set_youtube_video_mode(false);
    g_youtube_api_key.clear();
    VideoWindowTest::TearDown();
    // The next window would play what a test left in the play list.
    g_playlist.clear();
    g_current_index = -1;
    g_ytdlp_path.clear();
    if (old_tmpdir.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", old_tmpdir.c_str(), 1);
    offline.reset();
  }
  void point_services_at(const std::wstring& data_api, const std::wstring& web) {
    std::ofstream(std::filesystem::path(g_ini_path)) << "[Services]\nYouTubeApi=" << youtube_test::narrow(data_api)
                                                     << "\nYouTubeWeb=" << youtube_test::narrow(web) << "\n";
    load_service_settings();
  }

  // Runs what is queued through the program's own loop, then lets the rest settle.
  void run_loop() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) dispatch_loop_message(msg, main, accelerators);
    win32_test::pump();
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) dispatch_loop_message(msg, main, accelerators);
  }
  // A key on the window with the focus (or `target`), through the program's loop.
  void key(int virtual_key, int modifiers = win32_test::NONE, HWND target = nullptr) {
    win32_test::press_key(virtual_key, modifiers, target);
    run_loop();
  }
  // Ctrl+Y on the main window: the dialog, or null when none opened.
  HWND open_dialog() {
    SetForegroundWindow(main);
    SetFocus(main);
    key('Y', win32_test::CTRL, main);
    return youtube_dialog_window();
  }
  // Types `text` into the query line and presses Enter there.
  void enter_query(HWND dialog, const std::wstring& text) {
    HWND edit = GetDlgItem(dialog, IDC_YOUTUBE_QUERY);
    SetFocus(edit);
    SetWindowTextW(edit, text.c_str());
    key(VK_RETURN);
  }
  static Lines lines(HWND dialog) { return win32_test::list_items(GetDlgItem(dialog, IDC_YOUTUBE_RESULTS)); }
  static bool load_more_enabled(HWND dialog) { return IsWindowEnabled(GetDlgItem(dialog, IDC_YOUTUBE_LOAD_MORE)); }
  // The texts spoken since the last call, one utterance a line.
  std::vector<std::string> said_lines() {
    std::vector<std::string> out;
    std::stringstream all(said());
    for (std::string line; std::getline(all, line);)
      if (line.rfind("say", 0) == 0) out.push_back(line.substr(line.find('\t') + 1));
    return out;
  }

  youtube_test::DataApi api;
  std::unique_ptr<FakeYtdlp> fake;
  std::filesystem::path webm;
  std::string old_tmpdir;
  std::optional<test_env::ProxyToNowhere> offline;
};

}  // namespace youtube_dialog_test
