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
#include "support/local_http.h"
#include "support/saved_environment.h"
#include "support/speaking_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace podcast_test {

inline std::string narrow(const std::wstring& text) { return win32::wstring_to_utf8(text); }
inline std::wstring wide(const std::string& text) { return win32::utf8_to_wstring(text); }

inline std::string base64(const std::string& in) {
  static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const unsigned char c : in) {
    bits = (bits << 8) | c;
    count += 8;
    while (count >= 6) out += table[(bits >> (count -= 6)) & 63];
  }
  if (count > 0) out += table[(bits << (6 - count)) & 63];
  while (out.size() % 4) out += '=';
  return out;
}

// Answers each path (query left out) with what the test set; anything else with a 404
// page, as a web server does.
class FeedServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    std::string type = "application/rss+xml";
    std::string redirect_to;                // a 302 to there
    std::string user, password;             // Basic authentication first, when set
  };

  FeedServer() {
    server_.http().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      Answer a;
      {
        std::lock_guard<std::mutex> g(lock_);
        auto it = answers_.find(req.path);
        if (it != answers_.end()) {
          a = it->second;
        } else {
          a.status = 404;
          a.body = "<html><body><h1>404 Not Found</h1></body></html>";
          a.type = "text/html";
        }
      }
      if (!a.user.empty() || !a.password.empty()) {
        if (req.get_header_value("Authorization") != "Basic " + base64(a.user + ":" + a.password)) {
          res.status = 401;
          res.set_header("WWW-Authenticate", "Basic realm=\"Members\"");
          res.set_content("<html><body><h1>401 Unauthorized</h1></body></html>", "text/html");
          return;
        }
      }
      if (!a.redirect_to.empty()) {
        res.set_redirect(a.redirect_to);
        return;
      }
      res.status = a.status;
      res.set_content(a.body, a.type.c_str());
    });
    server_.start();
  }

  void answer(const std::string& path, std::string body, int status = 200,
              std::string type = "application/rss+xml") {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    a.type = std::move(type);
    set(path, std::move(a));
  }
  void redirect(const std::string& path, std::string to) {
    Answer a;
    a.redirect_to = std::move(to);
    set(path, std::move(a));
  }
  void guard(const std::string& path, std::string body, std::string user, std::string password) {
    Answer a;
    a.body = std::move(body);
    a.user = std::move(user);
    a.password = std::move(password);
    set(path, std::move(a));
  }

  void set(const std::string& path, Answer a) {
    std::lock_guard<std::mutex> g(lock_);
    answers_[path] = std::move(a);
  }

  int port() const { return server_.port(); }
  std::string base() const { return server_.base(); }
  std::wstring wbase() const { return server_.wbase(); }
  std::wstring url(const std::string& path) const { return wide(base() + path); }
  std::vector<test_http::SeenRequest> seen() const { return server_.seen(); }
  std::vector<std::string> targets() const { return server_.targets(); }
  void forget() { server_.forget(); }

 private:
  test_http::Server server_;
  std::mutex lock_;
  std::map<std::string, Answer> answers_;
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
  std::vector<std::string> said() {
    win32_test::pump();
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove(log_);
    return lines;
  }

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
