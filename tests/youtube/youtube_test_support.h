// What the YouTube tests share: a folder of the test's own (settings file, temporary
// folder, the fake yt-dlp) and the settings pointing the client at it.
#pragma once

#include "core/settings.h"
#include "core/settings_services.h"
#include "platform/win32/win32_system.h"
#include "youtube/youtube_search.h"
#include "youtube/ytdlp_runner.h"

#include "fake_ytdlp.h"
#include "support/local_http.h"
#include "support/saved_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace youtube_test {

// UTF-8 and wide text conversions, through the platform layer.
inline std::string narrow(const std::wstring& text) { return win32::wstring_to_utf8(text); }
inline std::wstring wide(const std::string& text) { return win32::utf8_to_wstring(text); }

// Reads a whole file as bytes; a file that is missing or cannot be opened reads as an empty
// string, which tests that poll for a file rely on.
inline std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The Data API's search on 127.0.0.1: one answer per page token ("" the first page);
// an unknown token gets the API's error answer.
class DataApi {
 public:
  DataApi() {
    // The handler runs on the server's thread, so it reads the page map under the same lock page()
    // takes; a request without pageToken is the first page.
    server_.http().Get("/youtube/v3/search", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string token = req.has_param("pageToken") ? req.get_param_value("pageToken") : "";
      std::lock_guard<std::mutex> g(lock_);
      const auto it = pages_.find(token);
      if (it == pages_.end()) {
        res.status = 400;
        res.set_content(R"({"error": {"code": 400, "message": "Invalid page token"}})", "application/json");
      } else {
        res.set_content(it->second, "application/json");
      }
    });
    server_.start();
  }
  // A page can be added or replaced while the server runs.
  void page(const std::string& token, std::string body) {
    std::lock_guard<std::mutex> g(lock_);
    pages_[token] = std::move(body);
  }
  std::wstring wbase() const { return server_.wbase(); }
  std::vector<std::string> targets() const { return server_.targets(); }
  void forget() { server_.forget(); }

 private:
  test_http::Server server_;
  std::mutex lock_;
  std::map<std::string, std::string> pages_;
};

class YouTubeTest : public testing::Test {
 protected:
  void SetUp() override {
    // The folder goes under /tmp, not TMPDIR, since TMPDIR is then pointed at this folder and its
    // old value is restored at TearDown.
    std::string pattern = "/tmp/sorvelin-yt-XXXXXX";
    root = mkdtemp(pattern.data());
    const char* tmp = std::getenv("TMPDIR");
    old_tmpdir = tmp ? tmp : "";
    setenv("TMPDIR", root.c_str(), 1);
    saved_proxy_bypass.emplace(std::vector<std::string>{"no_proxy"});
    setenv("no_proxy", "127.0.0.1", 1);
    trace_log = root / "trace.log";
    // Trace output goes to a file in the folder, which trace() reads back.
    setenv("SORVELIN_DEBUG_OUTPUT", trace_log.c_str(), 1);
    fake = std::make_unique<FakeYtdlp>(root / "bin");
    g_ytdlp_path = fake->wpath();
    g_youtube_api_key.clear();
    g_ini_path = (root / "Sorvelin.ini").wstring();
    // This writes a fresh settings file: the Data API points at a local address and the web host
    // at the real one until a test points them elsewhere.
    point_services_at(L"http://127.0.0.1:9", L"https://www.youtube.com");
  }
  void TearDown() override {
    g_ytdlp_path.clear();
    g_youtube_api_key.clear();
    // Puts back the exit wait that a test may have lowered.
    g_ytdlp_exit_wait_ms = 30000;
    g_youtube_results.clear();
    g_youtube_query.clear();
    g_youtube_next_page_token.clear();
    unsetenv("SORVELIN_DEBUG_OUTPUT");
    // An old TMPDIR that was empty is unset, not restored as empty.
    if (old_tmpdir.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", old_tmpdir.c_str(), 1);
    saved_proxy_bypass.reset();
    std::filesystem::remove_all(root);
  }
  // The Data API and the web host the client uses.
  void point_services_at(const std::wstring& api, const std::wstring& web) {
    // The settings file is overwritten whole, holding only the Services section, then loaded so
    // the client sees the new addresses.
    std::ofstream(std::filesystem::path(g_ini_path))
        << "[Services]\nYouTubeApi=" << narrow(api) << "\nYouTubeWeb=" << narrow(web) << "\n";
    load_service_settings();
  }
  std::string trace() const { return read_all(trace_log); }

  std::filesystem::path root, trace_log;
  std::string old_tmpdir;
  std::unique_ptr<FakeYtdlp> fake;
  std::optional<test_env::SavedEnvironment> saved_proxy_bypass;
};

}  // namespace youtube_test
