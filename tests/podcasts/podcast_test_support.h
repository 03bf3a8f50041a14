// What the podcast tests share: a local server that answers like feed hosts and the
// iTunes search service (answers by path, redirects, pages behind Basic
// authentication), and a fixture with the settings file pointing [Services] iTunes at
// it, short time-outs, the database in a folder of the test's own and the speech queue
// on a stand-in main window (what it says is read back from the speech kit's log).
#pragma once

#include "core/app_messages.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/settings.h"
#include "core/speech_queue.h"
#include "data/database.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"
#include "podcasts/podcast_http.h"
#include "support/answer_server.h"
#include "support/saved_environment.h"
#include "support/speaking_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace podcast_test {

inline std::string narrow(const std::wstring& text) { return win32::wstring_to_utf8(text); }
inline std::wstring wide(const std::string& text) { return win32::utf8_to_wstring(text); }

using test_http::base64;

// Answers like feed hosts and the iTunes search service: an RSS feed unless told otherwise.
class FeedServer : public test_http::AnswerServer {
 public:
  FeedServer() : AnswerServer("application/rss+xml") {}
};

// A host name the resolver refuses without asking anyone (a label of 64 characters).
inline const std::string& unresolvable_host() {
  static const std::string host = std::string(64, 'a') + ".example";
  return host;
}

class PodcastTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvelin-podcasts-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    offline_.emplace("127.0.0.1," + unresolvable_host());

    std::filesystem::create_directories(folder_ / "bin");
    set_module_path_for_tests(wide((folder_ / "bin" / "sorvelin").string()));
    const std::filesystem::path ini = folder_ / "bin" / "Sorvelin.ini";
    std::ofstream(ini) << "[Services]\niTunes=" << server_.base() << "\n";
    g_ini_path = wide(ini.string());
    load_resolved_settings();
    ASSERT_TRUE(db_open());

    saved_limits_ = g_podcast_http_limits;
    g_podcast_http_limits.connect_ms = 3000;
    g_podcast_http_limits.stall_ms = 3000;
    g_podcast_http_limits.total_ms = 20000;

    init_translations();
    set_language("en");
    log_ = folder_ / "speech.log";
    test_speech::open_speaking_main_window(log_.string());
  }

  void TearDown() override {
    test_speech::close_speaking_main_window();
    set_language("en");
    db_close();
    set_module_path_for_tests(L"");
    g_podcast_http_limits = saved_limits_;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    offline_.reset();
  }

  // Every line the speech kit was given since the last call.
  std::vector<std::string> said() { return test_speech::logged_since_last(log_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  void write_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read_file(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path folder_;
  std::filesystem::path log_;
  FeedServer server_;
  PodcastHttpLimits saved_limits_;
  std::optional<test_env::ProxyToNowhere> offline_;
};

}  // namespace podcast_test
