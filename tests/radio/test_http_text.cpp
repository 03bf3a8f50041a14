// The radio subsystem's GET: what it sends, how the body becomes text, and how every
// failure becomes an empty text.
#include "radio/radio_http.h"
#include "radio_test_support.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

using namespace radio_test;

class HttpText : public RadioTest {
 protected:
  AnswerServer server_;
};

// Each case sets the body as raw bytes and the expected text as UTF-16 or UTF-32 code units. The
// two bytes C3 A9 give U+00E9, and the four bytes F0 9F 8E B5 give U+1F3B5. A lone FF and a lead
// byte C3 cut off at the end each give one U+FFFD. A NUL ends the text, so "ab\0cd" reads as "ab".
// A leading byte-order mark is kept as U+FEFF.
TEST_F(HttpText, BodiesAreDecodedFromUtf8UpToTheFirstNul) {
  struct Case {
    const char* name;
    std::string body;
    std::wstring text;
  };
  // The NUL cases use the std::string(pointer, length) constructor because a plain literal would
  // stop at its first NUL, and the body would never contain one.
  const Case cases[] = {
      {"ASCII", "plain", L"plain"},
      {"accents", "caf\xc3\xa9 \xe6\x97\xa5", L"caf\u00e9 \u65e5"},
      {"outside the BMP", "\xf0\x9f\x8e\xb5", L"\U0001F3B5"},
      {"invalid bytes", "a\xff" "b\xc3", L"a\ufffdb\ufffd"},
      {"a NUL ends it", std::string("ab\0cd", 5), L"ab"},
      {"a NUL first", std::string("\0abc", 4), L""},
      {"a byte-order mark stays", "\xef\xbb\xbfx", L"\ufeffx"},
      {"empty", "", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same path is answered anew before each request, and SCOPED_TRACE names the failing case.
    server_.answer("/body", c.body, 200, "text/plain");
    EXPECT_EQ(http_get_text(server_.url("/body")), c.text);
  }
}

// The body of an error status still comes back as text, so the text alone does not tell a failure
// apart. The reached flag in the next test does. The 301 case has no Location header, so its page
// is the answer.
TEST_F(HttpText, ErrorPagesAreText) {
  struct Case {
    int status;
    std::string page;
  };
  const Case cases[] = {{404, "<h1>Not Found</h1>"}, {500, "oops"}, {301, "moved, but nowhere"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    server_.answer("/page", c.page, c.status, "text/html");
    EXPECT_EQ(http_get_text(server_.url("/page")), wide(c.page));
  }
}

// Whether the server answered, told apart from what it said: a directory that is down
// (refused, hung up, an error status, a body broken off) is not an empty one.
TEST_F(HttpText, ItTellsWhetherTheServerAnswered) {
  // The 34 characters of JSON plus 74 spaces make 108 bytes. The canned server announces 100000
  // bytes but sends only these.
  const std::string part = "[{\"name\":\"Half\",\"url\":\"http://x/\"}" + std::string(74, ' ');
  // hangs_up serves as the "it hangs up" case below.
  test_http::SilentServer hangs_up(true);
  test_http::CannedServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + part);
  const struct {
    const char* name;
    int status;  // 0: not this server's
    std::string body;
    std::wstring url;
    bool reached;
  } cases[] = {
      {"a list", 200, "[]", L"", true},
      {"an empty body", 200, "", L"", true},
      {"no content", 204, "", L"", true},
      {"not found", 404, "<h1>Not Found</h1>", L"", false},
      {"a server error", 500, "oops", L"", false},
      {"unavailable", 503, "try later", L"", false},
      {"nothing listens", 0, "", wide("http://127.0.0.1:" + std::to_string(test_http::closed_port()) + "/"), false},
      {"it hangs up", 0, "", hangs_up.wbase() + L"/", false},
      {"a body broken off", 0, "", cut.wbase() + L"/json/stations", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.status) server_.answer("/page", c.body, c.status, "text/plain");
    // reached starts as the opposite of the expected value. A call that never writes the flag
    // therefore fails every case.
    bool reached = !c.reached;
    // Cases with status 0 use their own URL. The second argument, which carries extra header
    // lines, is empty here.
    http_get_text(c.status ? server_.url("/page") : c.url, nullptr, &reached);
    EXPECT_EQ(reached, c.reached);
  }
}

TEST_F(HttpText, EveryRequestSendsTheAgentAndTheGenericAcceptLineFirst) {
  server_.answer("/x", "ok");
  http_get_text(server_.url("/x"));
  http_get_text(server_.url("/x"), kAcceptJsonHeader);
  http_get_text(server_.url("/x"), L"X-Extra: yes\r\n");
  const auto seen = server_.seen();
  // Three calls to the same URL must give three requests at the server.
  ASSERT_EQ(seen.size(), 3u);  // nothing comes from a cache
  for (const auto& s : seen) EXPECT_EQ(s.values("User-Agent"), std::vector<std::string>{"Sorvelin/1.0"});
  EXPECT_EQ(seen[0].values("Accept"), std::vector<std::string>{"*/*"});
  EXPECT_EQ(seen[1].values("Accept"), (std::vector<std::string>{"*/*", "application/json"}));
  EXPECT_EQ(seen[2].values("Accept"), std::vector<std::string>{"*/*"});
  EXPECT_EQ(seen[2].values("X-Extra"), std::vector<std::string>{"yes"});
}

// A TLS handshake record starts with content type 0x16 and major version 3. A server that hears
// those two bytes first was sent a ClientHello, not a plain "GET". The scheme must match in any
// letter case. The text is empty because the server hangs up.
TEST_F(HttpText, AnHttpsSchemeInAnyCaseIsRequestedOverTls) {
  for (const char* scheme : {"https", "HTTPS", "hTtPs"}) {
    SCOPED_TRACE(scheme);
    test_http::SilentServer hangs_up(true);
    EXPECT_EQ(http_get_text(wide(std::string(scheme) + "://127.0.0.1:" + std::to_string(hangs_up.port()) + "/")),
              L"");
    const std::string hello = hangs_up.first_bytes();
    ASSERT_GE(hello.size(), 2u);
    EXPECT_EQ(hello.substr(0, 2), std::string("\x16\x03"));
  }
}

// 50u << 20 is 52,428,800 bytes, 50 MiB. "/announced" sends it with a Content-Length and
// "/chunked" streams it without one. Both must give empty text within 10 s, so reading has to stop
// at the cap instead of taking in the whole stream.
TEST_F(HttpText, AnswersPastTheCapAreNoAnswer) {
  test_http::Server flood;
  flood.http().Get("/announced", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(50u << 20, '['), "application/json");
  });
  flood.http().Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
      // Once 50 MiB have gone out, done() ends the chunked body.
      if (offset >= (50u << 20)) {
        sink.done();
        return true;
      }
      // Each chunk is 65536 bytes. The first is "[" plus 65535 spaces, and each later one is a
      // 23-character object plus 65513 spaces. The offset therefore reaches 50 MiB after 800
      // chunks.
      const std::string chunk = offset == 0 ? "[" + std::string(65535, ' ') : "{\"name\":\"x\",\"url\":\"y\"}," + std::string(65513, ' ');
      return sink.write(chunk.data(), chunk.size());
    });
  });
  flood.start();
  for (const char* path : {"/announced", "/chunked"}) {
    SCOPED_TRACE(path);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http_get_text(wide(flood.base() + path)), L"");
    EXPECT_LT(test_http::ms_since(start), 10000);
  }
}

// Half an answer is none: a station list or play list cut short would pass for whole.
TEST_F(HttpText, ABodyCutShortIsNoAnswer) {
  const std::string part = "[{\"name\":\"Half\",\"url\":\"http://x/\"}" + std::string(74, ' ');
  // Pinning 108 keeps "Content-Length: 108" in the whole case exact. It also matches the chunk
  // size 6c, which is 108 in hex.
  ASSERT_EQ(part.size(), 108u);
  const struct {
    const char* name;
    std::string answer;
    std::wstring text;
  } cases[] = {
      {"whole", "HTTP/1.1 200 OK\r\nContent-Length: 108\r\n\r\n" + part, wide(part)},
      {"108 of 100,000 announced bytes", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + part, L""},
      {"chunked, broken off", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6c\r\n" + part + "\r\n400\r\n", L""},
  };
  // In the chunked case, the 108-byte chunk is complete. Then a size of 400 hex (1024 bytes) is
  // announced, but those bytes and the final zero chunk never arrive.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_http::CannedServer server(c.answer);
    EXPECT_EQ(http_get_text(server.wbase() + L"/json/stations"), c.text);
  }
}

// The provider writes 16 bytes, then blocks for up to 60 s. http_get_text must give up on the
// silent body and return empty text in under 20 s.
TEST_F(HttpText, ABodyThatStallsIsNoAnswer) {
  test_http::Server stalls;
  std::mutex lock;
  std::condition_variable released;
  bool done = false;
  stalls.http().Get("/part", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
      // 16 is the length of [{"name":"Half"}.
      if (offset == 0) return sink.write("[{\"name\":\"Half\"}", 16);
      std::unique_lock<std::mutex> g(lock);
      // The wait ends when done is set or 60 s pass. Returning false then ends the response.
      released.wait_for(g, std::chrono::seconds(60), [&] { return done; });
      return false;
    });
  });
  stalls.start();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(http_get_text(wide(stalls.base() + "/part")), L"");
  // ms is taken before the server is released, so it counts only the client's own wait.
  const long long ms = test_http::ms_since(start);
  {
    // done is set under the lock and then notified, so the blocked server thread wakes at once.
    // This lets stalls shut down without sitting out the 60 s.
    std::lock_guard<std::mutex> g(lock);
    done = true;
  }
  released.notify_all();
  EXPECT_LT(ms, 20000);
  std::printf("a body silent after its first bytes ends after %lld ms\n", ms);
}

}  // namespace
