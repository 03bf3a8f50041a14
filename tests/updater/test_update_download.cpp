// The update's download against a local TLS server with a CA of the test's own: only a
// complete body over https counts, and nothing is left behind otherwise.
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_system.h"
#include "support/local_http.h"
#include "support/tls_server.h"
#include "updater/release_check.h"
#include "updater/update_download.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using test_tls::Answer;

// Each test gets a fresh TLS server whose CA file is named by SSL_CERT_FILE, and an empty private
// folder holding the download target. Every failed download must leave that folder empty.
class UpdateDownloadTest : public testing::Test {
 protected:
  void SetUp() override {
    // Overwrite flag 1 replaces any inherited value, so the test's CA is the one consulted;
    // TearDown unsets it again.
    setenv("SSL_CERT_FILE", server.ca_file().c_str(), 1);
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's own writable buffer.
    std::string pattern = fs::temp_directory_path() / "sorvelin-download-XXXXXX";
    folder = mkdtemp(pattern.data());
    target = folder / "Sorvelin-update-test.tar.gz";
  }
  void TearDown() override {
    unsetenv("SSL_CERT_FILE");
    fs::remove_all(folder);
  }
  // base() is the server's https origin, so each path must begin with '/'.
  std::string url(const std::string& path) const { return server.base() + path; }
  // The cancel flag is never raised here, so only a progress callback returning false can stop a
  // download. redirects caps the hops followed.
  bool download(const std::string& path, int redirects = 5, const DownloadProgress& progress = nullptr) {
    std::atomic<LONG> cancel{0};
    return download_to_file(url(path), target.wstring(), progress, redirects, &cancel);
  }
  std::string target_bytes() const {
    std::ifstream in(target, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Nothing at the target, and no part file beside it.
  bool folder_empty() const { return fs::is_empty(folder); }
  // /final answers `last`; /hop1 -> /hop2 -> ... -> /hop6 -> /final with `status`;
  // /relative names /final by its path, /to-http sends to `plain_url`, /nowhere names
  // no place at all.
  void serve_redirects(const Answer& last, int status, const std::string& plain_url) {
    server.answer("/final", last);
    // The hops chain toward /final: starting at /hop2 takes five redirects (hop2 to hop6, then
    // /final), and starting at /hop1 takes six.
    for (int i = 1; i <= 6; ++i)
      server.answer("/hop" + std::to_string(i),
                    test_tls::redirect_to(i == 6 ? url("/final") : url("/hop" + std::to_string(i + 1)), status));
    server.answer("/relative", test_tls::redirect_to("/final", 308));
    server.answer("/to-http", test_tls::redirect_to(plain_url, status));
    // Only the status is set, so the redirect status arrives with nothing to follow.
    Answer nowhere;
    nowhere.status = status;
    server.answer("/nowhere", nowhere);
  }

  test_tls::Server server;
  fs::path folder, target;
};

// The places serve_redirects makes, and whether each leads to the answer.
struct RedirectCase {
  const char* what;
  const char* path;
  bool followed;
};
// download() passes 5 as the limit, so /hop2 sits exactly at the cap and /hop1 is one over it.
// /to-http would reach a working plain server if it were followed.
const RedirectCase kRedirectCases[] = {
    {"five redirects", "/hop2", true},
    {"six redirects", "/hop1", false},
    {"a path on the same server", "/relative", true},
    {"a redirect to plain http", "/to-http", false},
    {"a redirect without a location", "/nowhere", false},
};

std::string pattern_body(size_t size) {
  std::string body(size, '\0');
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return body;
}

// Byte i of the body is (i*7+3) mod 256, so i=0 gives 3, i=1 gives 10 and i=37 gives 262 mod 256 =
// 6; the body changes from byte to byte, so a wrong or shifted file never compares equal to it.
TEST_F(UpdateDownloadTest, OnlyACompleteBodyIsKept) {
  const std::string body = pattern_body(300000);
  struct Case {
    const char* what;
    int status;
    bool send_length;
    long long declared;
    size_t sent;
    Answer::End end;
    std::string body;
    bool kept;
  };
  // Only the two whole 200 answers are kept. A body of 300000 cut at 150000 fails whether the
  // connection closes or resets, and whether or not a length was sent.
  const Case cases[] = {
      {"whole, with its length", 200, true, -1, body.size(), Answer::End::complete, body, true},
      {"whole, without a length", 200, false, -1, body.size(), Answer::End::complete, body, true},
      {"closed before its length", 200, true, -1, 150000, Answer::End::complete, body, false},
      {"broken mid-body", 200, true, -1, 150000, Answer::End::reset, body, false},
      {"broken mid-body without a length", 200, false, -1, 150000, Answer::End::reset, body, false},
      {"an empty 200", 200, true, -1, 0, Answer::End::complete, "", false},
      {"not found", 404, true, -1, body.size(), Answer::End::complete, "Not Found", false},
      {"a server error", 500, true, -1, body.size(), Answer::End::complete, body, false},
  };
  for (const Case& c : cases) {
    Answer a;
    a.status = c.status;
    a.body = c.body;
    a.send_length = c.send_length;
    a.declared_length = c.declared;
    a.body_bytes_sent = c.sent;
    a.end = c.end;
    server.answer("/file.tar.gz", a);
    EXPECT_EQ(download("/file.tar.gz"), c.kept) << c.what;
    if (c.kept) {
      EXPECT_EQ(target_bytes(), c.body) << c.what;
      // Removed so the emptiness check below and the next case both start from nothing.
      fs::remove(target);
    }
    // Checked after every case, so no target or partial file may outlive a failed download.
    EXPECT_TRUE(folder_empty()) << c.what;
  }
}

// The plain server would hand out the same body, so only the https rule keeps /to-http from
// succeeding. Its empty request log at the end proves it was never contacted.
TEST_F(UpdateDownloadTest, RedirectsAreFollowedToHttpsOnlyAndAtMostFive) {
  const std::string body = pattern_body(1000);
  Answer file;
  file.body = body;
  test_http::Server plain;
  plain.http().Get("/final", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  plain.start();
  serve_redirects(file, 302, plain.base() + "/final");
  for (const RedirectCase& c : kRedirectCases) {
    EXPECT_EQ(download(c.path), c.followed) << c.what;
    if (c.followed) {
      EXPECT_EQ(target_bytes(), body) << c.what;
    }
    // Removed in every case; removing a missing file just returns false.
    fs::remove(target);
    EXPECT_TRUE(folder_empty()) << c.what;
  }
  EXPECT_TRUE(plain.seen().empty()) << "a plain http server was asked";
}

TEST_F(UpdateDownloadTest, PlainHttpIsNeverAsked) {
  // A server that would answer plain http: it must never be asked.
  test_http::Server plain;
  plain.http().Get("/file", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("program", "application/octet-stream");
  });
  plain.start();
  std::atomic<LONG> cancel{0};
  // Both a plain http URL and an empty URL must fail before any request or file appears.
  EXPECT_FALSE(download_to_file(plain.base() + "/file", target.wstring(), nullptr, 5, &cancel));
  EXPECT_FALSE(download_to_file("", target.wstring(), nullptr, 5, &cancel));
  EXPECT_TRUE(plain.seen().empty());
  EXPECT_TRUE(folder_empty());
}

TEST_F(UpdateDownloadTest, ACertificateOfAnotherCaIsRefused) {
  // make_authority gives this server a CA outside SSL_CERT_FILE, so the handshake has to fail.
  test_tls::Server stranger(test_tls::make_authority());
  Answer a;
  a.body = "program";
  stranger.answer("/file", a);
  std::atomic<LONG> cancel{0};
  EXPECT_FALSE(download_to_file(stranger.base() + "/file", target.wstring(), nullptr, 5, &cancel));
  EXPECT_TRUE(folder_empty());
}

TEST_F(UpdateDownloadTest, ProgressIsToldAndAStopLeavesNoFile) {
  Answer a;
  a.body = pattern_body(200000);
  server.answer("/file", a);
  uint64_t last_done = 0, last_total = 0;
  int calls = 0;
  EXPECT_TRUE(download("/file", 5, [&](uint64_t done, uint64_t total) {
    // done must grow strictly on each call, and the last call must report 200000 of 200000.
    EXPECT_GT(done, last_done);
    last_done = done;
    last_total = total;
    ++calls;
    return true;
  }));
  EXPECT_EQ(last_done, 200000u);
  EXPECT_EQ(last_total, 200000u);
  EXPECT_GE(calls, 1);
  fs::remove(target);

  // A callback that returns false stops the download at once: the call fails and nothing stays in
  // the folder.
  EXPECT_FALSE(download("/file", 5, [](uint64_t, uint64_t) { return false; }));
  EXPECT_TRUE(folder_empty());
}

TEST_F(UpdateDownloadTest, TheFeedIsOneHttpsGetWithItsHeaders) {
  Answer feed;
  // The feed carries an embedded NUL; release_api_get's result ends at it, so the text after the
  // NUL must not appear.
  feed.body = std::string("[{\"tag_name\": \"v2\"}]") + '\0' + "after the NUL";
  server.answer(kReleaseFeedPath, feed);
  EXPECT_EQ(release_api_get(win32::utf8_to_wstring(server.base()), kReleaseFeedPath), "[{\"tag_name\": \"v2\"}]");
  // Exactly one request reaches the server, carrying both expected headers.
  ASSERT_EQ(server.seen().size(), 1u);
  EXPECT_EQ(server.seen()[0].value("Accept"), "application/vnd.github.v3+json");
  EXPECT_EQ(server.seen()[0].value("User-Agent"), "Sorvelin/1.0");

  // Over plain http nothing is asked, of a server that would answer it.
  test_http::Server plain;
  plain.http().Get(kReleaseFeedPath, [](const httplib::Request&, httplib::Response& res) {
    res.set_content("[{\"tag_name\": \"v9\"}]", "application/json");
  });
  plain.start();
  // An empty result is how refusal shows; the plain server's log must stay empty.
  EXPECT_EQ(release_api_get(plain.wbase(), kReleaseFeedPath), "");
  EXPECT_TRUE(plain.seen().empty());
}

// The same redirect table, with 301. Success is judged by "v3" appearing in the body, and the body
// is printed on mismatch.
TEST_F(UpdateDownloadTest, AMovedFeedIsFollowedOverHttpsAtMostFiveHops) {
  const std::string feed = "[{\"tag_name\": \"v3\"}]";
  Answer record;
  record.body = feed;
  test_http::Server plain;
  plain.http().Get("/final", [&](const httplib::Request&, httplib::Response& res) { res.set_content(feed, "text/plain"); });
  plain.start();
  serve_redirects(record, 301, plain.base() + "/final");
  for (const RedirectCase& c : kRedirectCases) {
    const std::string body = release_api_get(win32::utf8_to_wstring(server.base()), c.path);
    EXPECT_EQ(body.find("v3") != std::string::npos, c.followed) << c.what << ": " << body;
  }
  EXPECT_TRUE(plain.seen().empty());
}

TEST(UpdateTempNames, TheArchiveKeepsItsKindInThePrivateTemporaryFolder) {
  wchar_t temp[MAX_PATH + 1] = {};
  // GetTempPathW's result ends with a separator, so the expected name is appended directly.
  GetTempPathW(MAX_PATH + 1, temp);
  struct Case {
    std::string url;
    std::wstring suffix;
  };
  // The suffix comes from the URL's last name, lower-cased, with any query or fragment dropped:
  // ".TAR.XZ?x=1" gives ".tar.xz".
  const Case cases[] = {
      {"https://x/a/sorvelin-1.0.8-linux-x86_64.tar.gz", L".tar.gz"},
      {"https://x/a/sorvelin-1.0.8-linux-x86_64.TAR.XZ?x=1", L".tar.xz"},
      {"https://x/a/sorvelin.zip#top", L".zip"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(archive_temp_path(L"abc", c.url), std::wstring(temp) + L"Sorvelin-update-abc" + c.suffix) << c.url;
  const std::wstring token = temp_name_token();
  EXPECT_FALSE(token.empty());
  // The token must be non-empty and made only of lowercase hex digits.
  EXPECT_EQ(token.find_first_not_of(L"0123456789abcdef"), std::wstring::npos);
}

}  // namespace
