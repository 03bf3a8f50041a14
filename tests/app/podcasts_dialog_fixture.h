// The Podcasts dialog opened from the real main window (Ctrl+Shift+P) over the real
// database, with feeds, episodes and the iTunes search answered from 127.0.0.1, and
// what it says read back from the speech kit's log.
#pragma once

#include "main_window_fixture.h"

#include "core/player_state.h"
#include "core/settings.h"
#include "core/settings_services.h"
#include "data/database.h"
#include "platform/audiolib/bass.h"
#include "platform/win32/win32_test.h"
#include "podcasts/podcast_http.h"
#include "podcasts/podcast_state.h"
#include "resources/dialog_podcasts.h"

#include "podcasts/podcast_test_support.h"
#include "support/saved_environment.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace podcasts_dialog_test {

using Lines = std::vector<std::wstring>;
using Said = std::vector<std::string>;
using podcast_test::narrow;
using podcast_test::wide;

struct Item {
  std::string title;
  std::string url;
  std::string date;
  std::string description;
};

inline std::string xml_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// An RSS feed; an empty channel title leaves the element out.
inline std::string rss(const std::string& channel, const std::vector<Item>& items) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>\n";
  if (!channel.empty()) text += "<title>" + xml_escaped(channel) + "</title>\n";
  for (const Item& i : items) {
    text += "<item><title>" + xml_escaped(i.title) + "</title>";
    if (!i.date.empty()) text += "<pubDate>" + i.date + "</pubDate>";
    if (!i.description.empty()) text += "<description>" + xml_escaped(i.description) + "</description>";
    text += "<enclosure url=\"" + xml_escaped(i.url) + "\" type=\"audio/mpeg\"/></item>\n";
  }
  return text + "</channel></rss>\n";
}

class PodcastsDialogTest : public main_window_test::MainWindowTest {
 protected:
  void before_window() override {
    offline.emplace();
    std::ofstream(std::filesystem::path(g_ini_path)) << "[Services]\niTunes=" << server.base() << "\n";
    load_service_settings();
    saved_limits = g_podcast_http_limits;
    g_podcast_http_limits.connect_ms = 5000;
    g_podcast_http_limits.stall_ms = 5000;
    downloads = root / "downloads";
    std::filesystem::create_directories(downloads);
    g_downloads_path = downloads.wstring();
    g_organize_by_feed = false;
  }
  void SetUp() override {
    MainWindowTest::SetUp();
    said();
  }
  void TearDown() override {
    set_language("en");
    g_podcast_http_limits = saved_limits;
    MainWindowTest::TearDown();
    g_downloads_path.clear();
    g_organize_by_feed = false;
    offline.reset();
  }

  // Opens the dialog with Ctrl+Shift+P and runs `steps` inside it; closes it after them
  // when they left it open. Returns once the dialog is gone.
  void in_podcasts_dialog(const std::function<void(HWND)>& steps) {
    bool ran = false;
    win32_test::on_next_dialog([&](HWND dialog) {
      ran = true;
      steps(dialog);
      if (IsWindow(dialog) && IsWindowVisible(dialog)) SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    win32_test::press_key('P', win32_test::CTRL | win32_test::SHIFT, main);
    win32_test::pump(0, main, accelerators);
    EXPECT_TRUE(ran) << "the dialog did not open";
  }

  static void press(int key, int modifiers = win32_test::NONE) {
    win32_test::press_key(key, modifiers);
    win32_test::pump();
  }
  static void click(HWND dialog, int id) {
    SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
    win32_test::pump();
  }

  // Waits until `text` was said (everything said meanwhile is kept in `heard`). What is
  // queued before the queue is said comes as one utterance, joined with ", ".
  bool hears(const std::string& text, int timeout_ms = 30000) {
    return win32_test::pump_until(
        [&] {
          for (const std::string& t : said()) heard.push_back(t);
          for (const std::string& t : heard)
            if (t == text || t.rfind(text + ", ", 0) == 0 ||
                (t.size() > text.size() && t.compare(t.size() - text.size() - 2, std::string::npos, ", " + text) == 0))
              return true;
          return false;
        },
        timeout_ms);
  }

  static HWND item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
  static Lines lines(HWND dialog, int id) { return win32_test::list_items(GetDlgItem(dialog, id)); }
  static int selected(HWND dialog, int id) {
    return static_cast<int>(SendDlgItemMessageW(dialog, id, LB_GETCURSEL, 0, 0));
  }
  static void select(HWND dialog, int id, int line) {
    SetFocus(GetDlgItem(dialog, id));
    SendDlgItemMessageW(dialog, id, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
  }
  static std::vector<int> selected_lines(HWND dialog) {
    std::vector<int> out;
    const int count = static_cast<int>(SendDlgItemMessageW(dialog, IDC_PODCAST_EPISODES, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
      if (SendDlgItemMessageW(dialog, IDC_PODCAST_EPISODES, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0)
        out.push_back(i);
    return out;
  }

  // "name = url" of every subscription, in the database's order.
  static std::vector<std::string> stored() {
    std::vector<std::string> out;
    for (const PodcastSubscription& s : db_podcast_subscriptions_load())
      out.push_back(narrow(s.name) + " = " + narrow(s.feed_url));
    return out;
  }

  // Waits until the player holds `urls` and plays the first.
  bool plays(const std::vector<std::wstring>& urls) {
    return win32_test::pump_until(
        [&] {
          return g_playlist == urls && g_current_index == 0 && g_output_stream != 0 &&
                 BASS_ChannelIsActive(g_output_stream) == BASS_ACTIVE_PLAYING;
        },
        30000);
  }

  podcast_test::FeedServer server;
  std::filesystem::path downloads;
  std::optional<test_env::ProxyToNowhere> offline;
  PodcastHttpLimits saved_limits;
  Said heard;
};

}  // namespace podcasts_dialog_test
