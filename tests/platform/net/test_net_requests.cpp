// The internet layer against servers on 127.0.0.1: what a request sends, what comes
// back, and every bound (time-outs, schemes, redirects, the size cap).
#include "platform/net/net_internet.h"
#include "platform/win32/win32_system.h"
#include "support/local_http.h"
#include "support/silent_name_server.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using test_http::ms_since;

std::wstring to_wide(const std::string& s) { return win32::utf8_to_wstring(s); }

struct Limits {
  DWORD connect_ms = 0, receive_ms = 0, total_ms = 0, max_bytes = 0;  // 0: the layer's default
};

// Outcome of one fetch. opened and open_error describe InternetOpenUrlW, and read_failed and
// read_error describe the first failing InternetReadFile. body holds every byte read before that
// failure, so tests can check what arrived before a time-out or the cap.
struct Fetch {
  bool opened = false;
  DWORD open_error = 0;
  std::string body;
  bool read_failed = false;
  DWORD read_error = 0;
  long long ms = 0;
};

// One GET as the program makes it, reading 4096 bytes at a time.
Fetch fetch(const std::wstring& url, const std::wstring& headers = L"", DWORD flags = 0, Limits limits = {}) {
  Fetch f;
  // Timing starts before the session opens, so f.ms covers the connect, any handshake or
  // redirects, the whole read loop and both closes.
  const auto start = std::chrono::steady_clock::now();
  HINTERNET session = InternetOpenW(L"NetTest/2.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  EXPECT_NE(session, nullptr);
  // Only nonzero values are applied, so a field left at zero in Limits never reaches
  // InternetSetOptionW and the session keeps whatever it had. For example, setting receive_ms =
  // 1500 alone makes exactly one option call.
  auto set = [&](DWORD option, DWORD value) {
    if (value) {
      EXPECT_TRUE(InternetSetOptionW(session, option, &value, sizeof value));
    }
  };
  set(INTERNET_OPTION_CONNECT_TIMEOUT, limits.connect_ms);
  set(INTERNET_OPTION_RECEIVE_TIMEOUT, limits.receive_ms);
  set(INTERNET_OPTION_TOTAL_TIMEOUT, limits.total_ms);
  set(INTERNET_OPTION_MAX_RESPONSE_SIZE, limits.max_bytes);
  // With no extra lines a null pointer and a length of 0 are passed; otherwise the length is
  // headers.size(), a count of wide characters.
  HINTERNET request = InternetOpenUrlW(session, url.c_str(), headers.empty() ? nullptr : headers.c_str(),
                                       static_cast<DWORD>(headers.size()), flags, 0);
  if (!request) {
    // The error is taken at once, before any close call could replace it.
    f.open_error = GetLastError();
  } else {
    f.opened = true;
    char buffer[4096];
    // The loop ends on a failed read or on a read of zero bytes, which it treats as the end of the
    // body; bytes from earlier successful reads stay in f.body.
    for (;;) {
      DWORD n = 0;
      if (!InternetReadFile(request, buffer, sizeof buffer, &n)) {
        f.read_failed = true;
        f.read_error = GetLastError();
        break;
      }
      if (n == 0) break;
      f.body.append(buffer, n);
    }
    // The request is closed before its session; the session close is checked even when the open
    // failed.
    EXPECT_TRUE(InternetCloseHandle(request));
  }
  EXPECT_TRUE(InternetCloseHandle(session));
  f.ms = ms_since(start);
  return f;
}

// One local server per test, with every route registered in SetUp. released_, guarded by
// release_lock_ and signalled through release_, lets the stalling, trickling and flooding handlers
// stop once TearDown runs.
class NetRequests : public testing::Test {
 protected:
  void SetUp() override {
    auto& http = server_.http();
    http.Get("/text", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello", "text/plain");
    });
    // The number in the path is both the status and the body text: /status/404 answers 404 with
    // "page 404", so bodies of error answers can be checked.
    http.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("page " + std::string(req.matches[1]), "text/html");
    });
    http.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    http.Get("/echo", [](const httplib::Request&, httplib::Response& res) { res.set_content("seen", "text/plain"); });
    // Redirects to whatever the to parameter holds, so a test can point it at another server or
    // another scheme.
    http.Get("/redirect", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(req.get_param_value("to"));
    });
    // Each hop redirects to the number one lower: /hop/5 takes five redirects to reach /hop/0,
    // which answers "landed".
    http.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      if (n == 0) res.set_content("landed", "text/plain");
      else res.set_redirect("/hop/" + std::to_string(n - 1));
    });
    // Redirects to itself, so a client that follows redirects can only stop by a bound of its own.
    http.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    // N bytes of 'x' whose length is set before sending, so the size is known from the answer's
    // header.
    http.Get(R"(/sized/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "application/octet-stream");
    });
    // The same size streamed in pieces of at most 65536 bytes. For 100000 the provider writes
    // 65536 bytes, then 34464, then at offset 100000 calls done.
    http.Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const size_t total = std::stoul(req.matches[1]);
      res.set_chunked_content_provider("application/octet-stream", [total](size_t offset, httplib::DataSink& sink) {
        if (offset >= total) {
          sink.done();
          return true;
        }
        const std::string chunk(std::min<size_t>(65536, total - offset), 'y');
        return sink.write(chunk.data(), chunk.size());
      });
    });
    http.Get("/random", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(random_body_, "application/octet-stream");
    });
    // Some bytes, then nothing until the test ends.
    http.Get("/stall-body", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
        // The first call writes 10 bytes. Any later call waits until TearDown sets released_ or 30
        // s pass, then returns false to end the stream.
        if (offset == 0) return sink.write("first part", 10);
        std::unique_lock<std::mutex> g(release_lock_);
        release_.wait_for(g, std::chrono::seconds(30), [this] { return released_; });
        return false;
      });
    });
    // A byte at a time, for ever, never silent for long.
    http.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
        std::unique_lock<std::mutex> g(release_lock_);
        // Each call waits up to 100 ms. Once released it returns false; otherwise it writes one
        // byte, so a byte arrives about every 100 ms.
        if (release_.wait_for(g, std::chrono::milliseconds(100), [this] { return released_; })) return false;
        return sink.write("z", 1);
      });
    });
    // As fast as it goes, for ever: more of the body waits whenever the client looks.
    http.Get("/flood", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
        // Shared by all flood requests. released_ is checked under the lock before each 16384-byte
        // write, so TearDown stops the stream.
        static const std::string block(16384, 'f');
        {
          std::lock_guard<std::mutex> g(release_lock_);
          if (released_) return false;
        }
        return sink.write(block.data(), block.size());
      });
    });
    // A fixed seed gives the same body every run. 3 << 20 is 3145728 bytes, filled before
    // server_.start() so the /random handler never serves it half-built.
    std::mt19937 random(7);
    random_body_.resize(3 << 20);
    for (char& c : random_body_) c = static_cast<char>(random());
    server_.start();
  }
  void TearDown() override {
    {
      // The flag is set under the lock and every waiter is woken before server_.stop(). The stall,
      // trickle and flood handlers then return false instead of waiting out their own timers.
      std::lock_guard<std::mutex> g(release_lock_);
      released_ = true;
    }
    release_.notify_all();
    server_.stop();
  }

  // Joins the server's base string and the path, then widens the result for the wide-character
  // calls.
  std::wstring url(const std::string& path) const { return to_wide(server_.base() + path); }

  test_http::Server server_;
  std::string random_body_;
  std::mutex release_lock_;
  std::condition_variable release_;
  bool released_ = false;
};

TEST_F(NetRequests, EveryStatusGivesItsBody) {
  struct Case {
    std::string path;
    std::string body;
  };
  // Error statuses must still yield their bodies without a failed read, and an empty body must
  // read as empty rather than as a failure.
  const Case cases[] = {
      {"/text", "hello"}, {"/status/404", "page 404"}, {"/status/500", "page 500"}, {"/empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Fetch f = fetch(url(c.path));
    EXPECT_TRUE(f.opened);
    EXPECT_FALSE(f.read_failed);
    EXPECT_EQ(f.body, c.body);
  }
}

TEST_F(NetRequests, TheAgentAndTheExtraLinesReachTheServerInOrder) {
  const Fetch f = fetch(url("/echo"), L"Accept: */*\r\nAccept: application/json\r\nX-Caf\u00e9: 1\r\n");
  ASSERT_TRUE(f.opened);
  const auto seen = server_.seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().target, "/echo");
  EXPECT_EQ(seen.back().values("Accept"), (std::vector<std::string>{"*/*", "application/json"}));
  EXPECT_EQ(seen.back().values("User-Agent"), (std::vector<std::string>{"NetTest/2.0"}));
  EXPECT_EQ(seen.back().values("X-Caf\xc3\xa9"), (std::vector<std::string>{"1"}));
}

TEST_F(NetRequests, HeaderLengthCountsCharacters) {
  // Only the first line is inside the given length.
  const std::wstring headers = L"X-One: 1\r\nX-Two: 2\r\n";
  HINTERNET session = InternetOpenW(L"NetTest/2.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  // A length of 10 covers exactly the ten characters of "X-One: 1\r\n", so only the first line may
  // be sent.
  HINTERNET request = InternetOpenUrlW(session, url("/echo").c_str(), headers.c_str(), 10, 0, 0);
  ASSERT_NE(request, nullptr);
  // The closes are left unchecked here; the test looks only at what the server saw.
  InternetCloseHandle(request);
  InternetCloseHandle(session);
  const auto seen = server_.seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().values("X-One"), (std::vector<std::string>{"1"}));
  EXPECT_TRUE(seen.back().values("X-Two").empty());
}

TEST_F(NetRequests, RedirectsStayWithinHttpAndAreBounded) {
  // A second server on its own port, so the first case redirects to a different port.
  test_http::Server other;
  other.http().Get("/there", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("other server", "text/plain");
  });
  other.start();
  struct Case {
    const char* name;
    std::string path;
    DWORD flags;
    bool opened;
    DWORD error;
    std::string body;
  };
  // Redirects to ftp or file schemes fail with ERROR_HTTP_REDIRECT_FAILED rather than being
  // followed, and /loop must end by the layer's redirect bound. With
  // INTERNET_FLAG_NO_AUTO_REDIRECT the first answer is handed back as it is, with an empty body.
  const Case cases[] = {
      {"to another server", "/redirect?to=" + other.base() + "/there", 0, true, 0, "other server"},
      {"five hops", "/hop/5", 0, true, 0, "landed"},
      {"to ftp", "/redirect?to=ftp://127.0.0.1/file", 0, false, ERROR_HTTP_REDIRECT_FAILED, ""},
      {"to a file", "/redirect?to=file:///etc/passwd", 0, false, ERROR_HTTP_REDIRECT_FAILED, ""},
      {"for ever", "/loop", 0, false, ERROR_HTTP_REDIRECT_FAILED, ""},
      {"not followed when asked", "/hop/1", INTERNET_FLAG_NO_AUTO_REDIRECT, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Fetch f = fetch(url(c.path), L"", c.flags);
    EXPECT_EQ(f.opened, c.opened);
    if (!c.opened) {
      EXPECT_EQ(f.open_error, c.error);
    }
    // The body is checked in every case; after a failed open fetch leaves it empty.
    EXPECT_EQ(f.body, c.body);
  }
}

TEST_F(NetRequests, OnlyHttpAndHttpsAreRequestedWhateverTheirCase) {
  struct Case {
    std::wstring url;
    bool opened;
  };
  // base() begins with "http", so substr(4) keeps "://host:port/text". Below, rest.substr(3) also
  // drops "://", leaving a URL with no scheme at all.
  const std::wstring rest = to_wide(server_.base().substr(4) + "/text");  // "://127.0.0.1:port/text"
  const Case cases[] = {
      {L"http" + rest, true},
      {L"HTTP" + rest, true},
      {L"hTtP" + rest, true},
      {L"ftp" + rest, false},
      {L"file:///etc/passwd", false},
      {L"gopher" + rest, false},
      {rest.substr(3), false},  // no scheme
      {L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(win32::wstring_to_utf8(c.url));
    // The record is cleared before each case, so seen().size() counts only this case's requests. A
    // refused scheme must send nothing.
    server_.forget();
    const Fetch f = fetch(c.url);
    EXPECT_EQ(f.opened, c.opened);
    if (c.opened) {
      EXPECT_EQ(f.body, "hello");
    } else {
      EXPECT_EQ(f.open_error, DWORD(ERROR_INTERNET_UNRECOGNIZED_SCHEME));
    }
    EXPECT_EQ(server_.seen().size(), c.opened ? 1u : 0u);
  }
}

TEST_F(NetRequests, BlanksAndLineEndsInAUrlCannotAddRequestLines) {
  // A space and a CR LF in the query must reach the server percent-encoded inside the target, so
  // no extra header line appears.
  const Fetch f = fetch(url("/echo?a=b c\r\nX-Injected: 1"));
  ASSERT_TRUE(f.opened);
  const auto seen = server_.seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().target, "/echo?a=b%20c%0D%0AX-Injected:%201");
  EXPECT_TRUE(seen.back().values("X-Injected").empty());
}

TEST_F(NetRequests, TheSecureFlagAndAnHttpsSchemeSpeakTls) {
  struct Case {
    const char* name;
    std::string scheme;
    DWORD flags;
  };
  const Case cases[] = {
      {"https", "https", 0}, {"HTTPS", "HTTPS", 0}, {"http with the secure flag", "http", INTERNET_FLAG_SECURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh silent server per case records the first bytes the client sends and never answers.
    // The handshake therefore never completes, and the open fails once connect_ms has passed.
    test_http::SilentServer silent;
    Limits quick;  // the handshake is part of connecting
    quick.connect_ms = 500;
    const Fetch f = fetch(to_wide(c.scheme + "://127.0.0.1:" + std::to_string(silent.port()) + "/x"), L"", c.flags, quick);
    EXPECT_FALSE(f.opened);
    // A TLS handshake record (0x16) of version 3.x opens the connection.
    const std::string hello = silent.first_bytes();
    // Only the first two bytes are checked.
    ASSERT_GE(hello.size(), 2u);
    EXPECT_EQ(hello[0], '\x16');
    EXPECT_EQ(hello[1], '\x03');
  }
}

TEST_F(NetRequests, ALongBodyComesThroughWhole) {
  const Fetch f = fetch(url("/random"));
  ASSERT_TRUE(f.opened);
  EXPECT_FALSE(f.read_failed);
  // EXPECT_TRUE on == rather than EXPECT_EQ keeps a failure from printing both 3 MiB strings.
  EXPECT_TRUE(f.body == random_body_);
}

TEST_F(NetRequests, BodiesPastTheCapFail) {
  Limits small;
  // With a cap of 100000, a body of exactly 100000 bytes passes. An announced 100001 bytes is
  // refused at the open, since the size is known from the header. A chunked body has no announced
  // size, so it opens and then fails during the reads.
  small.max_bytes = 100000;
  struct Case {
    const char* name;
    std::string path;
    bool opened;
    bool read_failed;
    size_t body;
  };
  const Case cases[] = {
      {"announced, at the cap", "/sized/100000", true, false, 100000},
      {"announced, one byte more", "/sized/100001", false, false, 0},
      {"chunked, at the cap", "/chunked/100000", true, false, 100000},
      {"chunked, past it", "/chunked/5000000", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Fetch f = fetch(url(c.path), L"", 0, small);
    EXPECT_EQ(f.opened, c.opened);
    if (!c.opened) {
      EXPECT_EQ(f.open_error, DWORD(ERROR_FILE_TOO_LARGE));
    }
    EXPECT_EQ(f.read_failed, c.read_failed);
    if (c.read_failed) {
      EXPECT_EQ(f.read_error, DWORD(ERROR_FILE_TOO_LARGE));
    }
    // What was handed out before the cap was hit never passes it.
    if (c.read_failed) {
      // Only an upper bound holds here: how much was handed out before the failure is not fixed.
      EXPECT_LE(f.body.size(), 100000u);
    } else {
      EXPECT_EQ(f.body.size(), c.body);
    }
  }
}

// A body is whole or the request failed: one cut short of its announced length, or by
// a broken chunk, fails its last read; an answer whose header line passes curl's bound
// is an invalid answer, not a lack of memory.
TEST(NetAnswers, ABodyCutShortFailsAndAnOverlongHeaderIsAnInvalidAnswer) {
  // 108 bytes is 6c in hex, the chunk size written in the chunked case. There the next chunk
  // announces fff bytes, but only "abc" follows before the close, so the reads hand out part +
  // "abc" and then fail.
  const std::string part(108, 'p');
  struct Case {
    const char* name;
    std::string answer;
    bool opened;
    DWORD error;  // of the open, or of the last read; 0: whole
    std::string body;
  };
  const Case cases[] = {
      {"announced and whole", "HTTP/1.1 200 OK\r\nContent-Length: 108\r\n\r\n" + part, true, 0, part},
      {"no length, ended by the close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + part, true, 0, part},
      {"108 of 100,000 announced bytes",
       "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + part, true, ERROR_INTERNET_CONNECTION_ABORTED, part},
      {"chunked, closed inside a chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6c\r\n" + part + "\r\nfff\r\nabc", true,
       ERROR_INTERNET_CONNECTION_ABORTED, part + "abc"},
      {"a header line of 200,000 bytes",
       "HTTP/1.1 200 OK\r\nX-Long: " + std::string(200000, 'h') + "\r\nContent-Length: 2\r\n\r\nok", false,
       ERROR_HTTP_INVALID_SERVER_RESPONSE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own server built from that case's raw answer.
    test_http::CannedServer server(c.answer);
    const Fetch f = fetch(server.wbase() + L"/x");
    EXPECT_EQ(f.opened, c.opened);
    if (!c.opened) {
      EXPECT_EQ(f.open_error, c.error);
      // After a failed open there is no body to check.
      continue;
    }
    // read_error stays 0 when no read failed, so comparing it with c.error also covers the whole
    // cases.
    EXPECT_EQ(f.read_failed, c.error != 0);
    EXPECT_EQ(f.read_error, c.error);
    EXPECT_EQ(f.body, c.body);
  }
}

TEST_F(NetRequests, TheDefaultCapStopsAFloodSoon) {
  // 52428800 bytes is 50 MiB. Announced, it is refused at the open under the default cap. Chunked,
  // it fails during the reads with no more than the default cap handed out.
  const Fetch announced = fetch(url("/sized/52428800"));
  EXPECT_FALSE(announced.opened);
  EXPECT_EQ(announced.open_error, DWORD(ERROR_FILE_TOO_LARGE));
  const Fetch chunked = fetch(url("/chunked/52428800"));
  EXPECT_TRUE(chunked.read_failed);
  EXPECT_EQ(chunked.read_error, DWORD(ERROR_FILE_TOO_LARGE));
  EXPECT_LE(chunked.body.size(), size_t(INTERNET_DEFAULT_MAX_RESPONSE_SIZE));
}

TEST_F(NetRequests, SilenceEndsARequestAfterTheReceiveTimeOut) {
  Limits quick;
  // Bounds of 1400 to 10000 ms leave room for scheduling around the 1500 ms time-out.
  quick.receive_ms = 1500;
  {
    SCOPED_TRACE("no answer at all");
    test_http::SilentServer silent;
    const Fetch f = fetch(silent.wbase() + L"/x", L"", 0, quick);
    EXPECT_FALSE(f.opened);
    EXPECT_EQ(f.open_error, DWORD(ERROR_INTERNET_TIMEOUT));
    EXPECT_GE(f.ms, 1400);
    EXPECT_LT(f.ms, 10000);
    // One connection shows the time-out was not followed by a retry.
    EXPECT_EQ(silent.connections(), 1);
  }
  {
    SCOPED_TRACE("silent in the middle of the body");
    const Fetch f = fetch(url("/stall-body"), L"", 0, quick);
    EXPECT_TRUE(f.opened);
    EXPECT_TRUE(f.read_failed);
    EXPECT_EQ(f.read_error, DWORD(ERROR_INTERNET_TIMEOUT));
    // The 10 bytes written before the stall stay in the body.
    EXPECT_EQ(f.body, "first part");
    EXPECT_GE(f.ms, 1400);
    EXPECT_LT(f.ms, 10000);
  }
}

TEST_F(NetRequests, ATrickleEndsAtTheTotalTimeOut) {
  Limits quick;
  // /trickle is never silent for the 1000 ms receive time-out, so only the 2000 ms total can end
  // it. The lower bound of 1900 ms shows the request did not end early.
  quick.receive_ms = 1000;
  quick.total_ms = 2000;
  const Fetch f = fetch(url("/trickle"), L"", 0, quick);
  EXPECT_TRUE(f.opened);
  EXPECT_TRUE(f.read_failed);
  EXPECT_EQ(f.read_error, DWORD(ERROR_INTERNET_TIMEOUT));
  EXPECT_FALSE(f.body.empty());
  EXPECT_GE(f.ms, 1900);
  EXPECT_LT(f.ms, 10000);
}

// Another thread's flag ends a request that waits, whether for the answer or in the body.
TEST_F(NetRequests, ACancelFlagEndsAWaitingRequestSoon) {
  const struct {
    const char* name;
    bool silent_server;  // else the body stalls after its first part
  } cases[] = {{"waiting for the answer", true}, {"waiting in the body", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_http::SilentServer silent;
    // The option takes the address of a pointer to this atomic, so &flag and sizeof flag below are
    // the pointer's.
    std::atomic<LONG> cancel{0};
    HINTERNET session = InternetOpenW(L"NetTest/2.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    const std::atomic<LONG>* flag = &cancel;
    ASSERT_TRUE(InternetSetOptionW(session, INTERNET_OPTION_CANCEL_FLAG, &flag, sizeof flag));
    DWORD wrong = 1;
    // A value of DWORD size is refused as a cancel flag.
    EXPECT_FALSE(InternetSetOptionW(session, INTERNET_OPTION_CANCEL_FLAG, &wrong, sizeof wrong));
    const auto start = std::chrono::steady_clock::now();
    std::thread setter;
    HINTERNET request = nullptr;
    DWORD error = 0;
    if (c.silent_server) {
      setter = std::thread([&] {
        while (silent.connections() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancel = 1;
      });
      request = InternetOpenUrlW(session, (silent.wbase() + L"/x").c_str(), nullptr, 0, 0, 0);
      EXPECT_EQ(request, nullptr);
      error = GetLastError();
    } else {
      request = InternetOpenUrlW(session, url("/stall-body").c_str(), nullptr, 0, 0, 0);
      ASSERT_NE(request, nullptr);
      char buffer[64];
      DWORD n = 0;
      // The first read takes the 10 bytes written before the stall. The flag is set after it, and
      // the loop reads until a read fails.
      ASSERT_TRUE(InternetReadFile(request, buffer, sizeof buffer, &n));
      setter = std::thread([&] { cancel = 1; });
      while (InternetReadFile(request, buffer, sizeof buffer, &n) && n > 0) {
      }
      error = GetLastError();
    }
    // The thread is joined before the checks, so it never outlives cancel or silent.
    setter.join();
    EXPECT_EQ(error, DWORD(ERROR_INTERNET_OPERATION_CANCELLED));
    EXPECT_LT(ms_since(start), 5000);  // the layer's default stall time-out is 10 s
    if (request) InternetCloseHandle(request);
    InternetCloseHandle(session);
  }
}

// A name whose server never answers: the lookup goes on for half a minute, and neither
// a cancel nor the connect time-out waits for it.
TEST(NetLookups, ACancelOrATimeOutDuringALookupThatNeverEndsEndsTheRequestAtOnce) {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the XXXXXX in pattern in place and returns the folder it created.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/net-lookup-XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern.data());
  test_dns::SilentNameServer names;
  const std::string why = names.start(folder);
  // start returns an empty string on success and a reason otherwise; the test is skipped with that
  // reason.
  if (!why.empty()) {
    std::filesystem::remove_all(folder);
    GTEST_SKIP() << why;
  }
  const struct {
    const char* name;
    bool by_cancel;  // else by the connect time-out
    DWORD error;
  } cases[] = {{"a cancel", true, ERROR_INTERNET_OPERATION_CANCELLED},
               {"the connect time-out", false, ERROR_INTERNET_TIMEOUT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A different host per case lets names.asked(host) tell the two lookups apart.
    const std::string host = std::string(c.by_cancel ? "cancel" : "timeout") + ".lookup.sorvelin.test";
    HINTERNET session = InternetOpenW(L"NetTest/2.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    std::atomic<LONG> cancel{0};
    const std::atomic<LONG>* flag = &cancel;
    ASSERT_TRUE(InternetSetOptionW(session, INTERNET_OPTION_CANCEL_FLAG, &flag, sizeof flag));
    DWORD connect_ms = 1000;
    // Only the time-out case sets a connect time-out; the cancel case relies on the flag alone.
    if (!c.by_cancel) ASSERT_TRUE(InternetSetOptionW(session, INTERNET_OPTION_CONNECT_TIMEOUT, &connect_ms, sizeof connect_ms));
    std::thread setter;
    std::atomic<long long> cancelled_at{0};
    const auto start = std::chrono::steady_clock::now();
    if (c.by_cancel)
      setter = std::thread([&] {
        while (!names.asked(host)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancelled_at = ms_since(start);
        cancel = 1;
      });
    HINTERNET request = InternetOpenUrlW(session, to_wide("http://" + host + "/x").c_str(), nullptr, 0, 0, 0);
    // The error is read at once, before the join or anything else can change it.
    const DWORD error = GetLastError();
    const long long took = ms_since(start);
    if (setter.joinable()) setter.join();
    EXPECT_EQ(request, nullptr);
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(names.asked(host));
    if (c.by_cancel) EXPECT_LT(took - cancelled_at, 500);
    else EXPECT_LT(took, 2500);
    if (request) InternetCloseHandle(request);
    InternetCloseHandle(session);
  }
  names.stop();
  std::filesystem::remove_all(folder);
}

// A body that always has more waiting, for a reader slower than the server, still ends
// at a cancel and at the total time-out.
TEST_F(NetRequests, AFloodEndsAtACancelAndAtTheTotalTimeOut) {
  const struct {
    const char* name;
    DWORD total_ms;  // 0: none; the flag is set after the first read instead
    DWORD error;
  } cases[] = {{"a cancel", 0, ERROR_INTERNET_OPERATION_CANCELLED}, {"the total time-out", 1000, ERROR_INTERNET_TIMEOUT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<LONG> cancel{0};
    HINTERNET session = InternetOpenW(L"NetTest/2.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    const std::atomic<LONG>* flag = &cancel;
    ASSERT_TRUE(InternetSetOptionW(session, INTERNET_OPTION_CANCEL_FLAG, &flag, sizeof flag));
    // In the cancel case the total is 600000 ms, so only the flag can end the flood. The cap is
    // set to the largest DWORD, so the size cap cannot end it first.
    DWORD total = c.total_ms ? c.total_ms : 600000;
    ASSERT_TRUE(InternetSetOptionW(session, INTERNET_OPTION_TOTAL_TIMEOUT, &total, sizeof total));
    DWORD cap = 0xFFFFFFFFu;
    ASSERT_TRUE(InternetSetOptionW(session, INTERNET_OPTION_MAX_RESPONSE_SIZE, &cap, sizeof cap));
    HINTERNET request = InternetOpenUrlW(session, url("/flood").c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(request, nullptr);
    const auto start = std::chrono::steady_clock::now();
    char buffer[65536];
    DWORD n = 0;
    ASSERT_TRUE(InternetReadFile(request, buffer, sizeof buffer, &n));
    // In the cancel case the flag is set after the first successful read, while the body is still
    // flowing.
    if (!c.total_ms) cancel = 1;
    // A reader slower than the server, as one writing to a slow disk is.
    while (InternetReadFile(request, buffer, sizeof buffer, &n) && n > 0 && ms_since(start) < 20000)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_LT(ms_since(start), 3000);
    InternetCloseHandle(request);
    InternetCloseHandle(session);
  }
}

TEST_F(NetRequests, ARefusedConnectionFailsAtOnce) {
  // The request goes to closed_port(), which the test expects to refuse the connection. It must
  // fail with ERROR_INTERNET_CANNOT_CONNECT well inside 5 s.
  const Fetch f = fetch(to_wide("http://127.0.0.1:" + std::to_string(test_http::closed_port()) + "/x"));
  EXPECT_FALSE(f.opened);
  EXPECT_EQ(f.open_error, DWORD(ERROR_INTERNET_CANNOT_CONNECT));
  EXPECT_LT(f.ms, 5000);
}

TEST_F(NetRequests, HandlesAreCheckedAndASessionTakesItsRequestsAlong) {
  DWORD n = 0;
  char buffer[16];
  int not_a_handle = 0;
  // The address of a local int is not a handle the layer gave out, so both the read and the close
  // reject it with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(InternetReadFile(&not_a_handle, buffer, sizeof buffer, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(InternetCloseHandle(&not_a_handle));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

  HINTERNET session = InternetOpenW(L"NetTest/2.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  // A session handle cannot be read, and a request handle cannot open a URL; each gives the
  // incorrect-type error.
  EXPECT_FALSE(InternetReadFile(session, buffer, sizeof buffer, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
  HINTERNET request = InternetOpenUrlW(session, url("/text").c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(InternetOpenUrlW(request, url("/text").c_str(), nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
  // Only the session is closed. The request handle is invalid afterwards, so closing the session
  // closed its request too, and closing the request again fails.
  EXPECT_TRUE(InternetCloseHandle(session));
  EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(InternetCloseHandle(request));
}

TEST_F(NetRequests, RequestsOnSeveralThreadsAreIndependent) {
  std::vector<std::thread> threads;
  std::atomic<int> whole{0};
  // Four threads each fetch /random five times, so 20 whole bodies are expected.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i)
        if (fetch(url("/random")).body == random_body_) ++whole;
    });
  test_http::SilentServer silent;
  Limits quick;
  quick.receive_ms = 1000;
  // Meanwhile one request waits for a server that never answers.
  EXPECT_FALSE(fetch(silent.wbase() + L"/x", L"", 0, quick).opened);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(whole, 20);
}

// The threads leave their requests and end as the exit goes on: each end is a chance
// for the exit and a thread to free the same thing.
TEST(NetExit, ExitingWhileAnotherThreadIsInsideARequestIsClean) {
  constexpr int kThreads = 8;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    test_http::SilentServer silent;
    // The in pipe carries the go signal to the helper's standard input, and the err pipe carries
    // the helper's error output back.
    int in[2], err[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(err), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // In the child, the pipe ends become standard input and standard error, and the unused ends
      // are closed. The helper is then exec'd with the port and the thread count, and the child
      // exits with 127 if execl fails.
      dup2(in[0], 0);
      dup2(err[1], 2);
      close(in[1]);
      close(err[0]);
      const std::string port = std::to_string(silent.port());
      const std::string threads = std::to_string(kThreads);
      execl(NET_EXIT_HELPER, NET_EXIT_HELPER, port.c_str(), threads.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // The parent closes the child's ends. Otherwise err[1] would stay open here and the read loop
    // below would never see end of file.
    close(in[0]);
    close(err[1]);
    // Waits until the helper's requests are connected and in their handshakes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits up to 30 s for the first bytes and for all kThreads connections.
    while ((silent.first_bytes().empty() || silent.connections() < kThreads) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(silent.first_bytes().empty());
    EXPECT_EQ(silent.connections(), kThreads);
    // Writes "go\n" to the helper's standard input, then closes the pipe.
    ASSERT_EQ(write(in[1], "go\n", 3), 3);
    close(in[1]);
    std::string errors;
    char buffer[512];
    // The error output is drained to end of file before waitpid, so a helper writing a lot cannot
    // block on a full pipe.
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) errors.append(buffer, size_t(n));
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A clean exit means the helper exited rather than died by a signal, returned 0, and wrote
    // nothing to standard error.
    EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(errors, "");
  }
}

}  // namespace
