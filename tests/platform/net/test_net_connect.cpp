// The connection path of the internet layer against servers on 127.0.0.1: a connection
// to a host and port, requests for paths on it, the answer's status, credentials that
// answer a server's challenge and go to that server only, and the errors a failed
// transfer gives with their texts.
#include "platform/net/net_internet.h"
#include "platform/win32/win32_system.h"
#include "support/local_http.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::wstring wide(const std::string& s) { return win32::utf8_to_wstring(s); }

using test_http::base64;

// Holds the outcome of one GET made by get: each error field keeps the GetLastError value of the
// step that failed, and zero means that step did not fail. At most one of connect_error,
// open_error and send_error is set, because get stops at the first of them. status and body are
// filled only after a successful send, and body keeps whatever was read before any read_error.
struct Get {
  DWORD connect_error = 0;  // InternetConnectW failed with it
  DWORD open_error = 0;     // HttpOpenRequestW failed with it
  DWORD send_error = 0;     // HttpSendRequestW failed with it
  DWORD status = 0;
  std::string body;
  DWORD read_error = 0;
};

// Both members start as null pointers and go straight to InternetConnectW. The cases below tell
// null ({}) apart from empty strings ({L"", L""}).
struct Credentials {
  const wchar_t* user = nullptr;
  const wchar_t* password = nullptr;
};

// One GET on the connection path, as the podcast client makes it.
Get get(const std::wstring& host, INTERNET_PORT port, const std::wstring& object, Credentials credentials = {},
        DWORD flags = 0, DWORD receive_ms = 0) {
  // Every field starts at zero, so a caller can check any error field whatever step was reached.
  Get g;
  HINTERNET session = InternetOpenW(L"NetTest/2.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  EXPECT_NE(session, nullptr);
  HINTERNET connection = InternetConnectW(session, host.c_str(), port, credentials.user, credentials.password,
                                          INTERNET_SERVICE_HTTP, 0, 0);
  // When the connection fails, only connect_error is set and the session is closed before
  // returning, so status stays 0 and body stays empty.
  if (!connection) {
    g.connect_error = GetLastError();
    InternetCloseHandle(session);
    return g;
  }
  // A receive_ms of zero leaves the receive timeout as it is. The failure cases pass 800 so that a
  // server that never answers times out quickly.
  if (receive_ms) {
    EXPECT_TRUE(InternetSetOptionW(connection, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive_ms, sizeof receive_ms));
  }
  // INTERNET_FLAG_RELOAD and INTERNET_FLAG_NO_CACHE_WRITE are always added; flags only adds to
  // them, for example INTERNET_FLAG_SECURE in the TLS case.
  HINTERNET request = HttpOpenRequestW(connection, L"GET", object.c_str(), nullptr, nullptr, nullptr,
                                       INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | flags, 0);
  if (!request) {
    g.open_error = GetLastError();
  } else if (!HttpSendRequestW(request, nullptr, 0, nullptr, 0)) {
    g.send_error = GetLastError();
  } else {
    // With HTTP_QUERY_FLAG_NUMBER the status is written as a DWORD, so size is the DWORD's byte
    // size.
    DWORD size = sizeof g.status;
    EXPECT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &g.status, &size, nullptr));
    char buffer[4096];
    // Reading stops at the first read that returns zero bytes, which is the end of the body, or at
    // the first failure, which keeps the bytes already appended.
    for (DWORD n = 0;;) {
      if (!InternetReadFile(request, buffer, sizeof buffer, &n)) {
        g.read_error = GetLastError();
        break;
      }
      if (n == 0) break;
      g.body.append(buffer, n);
    }
  }
  // Handles close from the innermost outward. The request exists only when HttpOpenRequestW
  // succeeded.
  if (request) InternetCloseHandle(request);
  InternetCloseHandle(connection);
  InternetCloseHandle(session);
  return g;
}

const std::string kUser = "listener";
// The password holds a colon and a space. Basic joins user and password with a colon, and the
// route compares against base64 of the joined text, so both characters must survive unchanged.
const std::string kPassword = "s3cret:with colon";

class NetConnect : public testing::Test {
 protected:
  void SetUp() override {
    auto& http = server_.http();
    http.Get("/text", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    // The digits in the path become the status, so /status/503 answers 503 with the body "page
    // 503".
    http.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("page " + std::string(req.matches[1]), "text/html");
    });
    // Echoes the request target exactly as it arrived, query included, so a test can see what path
    // the client put on the wire.
    http.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.target, "text/plain");
    });
    // Behind Basic authentication: the right Authorization line gets the page, any
    // other a challenge with an HTML page of its own.
    auto guarded = [](const std::string& expected_user, const std::string& expected_password) {
      // Captures the expected user and password by copy, so each route keeps its own pair after
      // guarded returns.
      return [=](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Authorization") == "Basic " + base64(expected_user + ":" + expected_password)) {
          res.set_content("members only", "text/plain");
          return;
        }
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"feeds\"");
        res.set_content("<html><body>Authorization required</body></html>", "text/html");
      };
    };
    http.Get("/private", guarded(kUser, kPassword));
    // The user is empty, so the header this route accepts is "Basic " plus base64 of ":only a
    // password".
    http.Get("/private-no-user", guarded("", "only a password"));
    // Sends a challenge with no body, so reading the answer must give an empty body without an
    // error.
    http.Get("/private-empty-page", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 401;
      res.set_header("WWW-Authenticate", "Basic realm=\"feeds\"");
    });
    http.Get("/refused-plainly", [](const httplib::Request&, httplib::Response& res) {
      res.status = 401;  // no challenge: nothing to answer
      res.set_content("go away", "text/plain");
    });
    // Redirects to the "to" query parameter, which may be a full URL on another server or a path
    // on this one.
    http.Get("/redirect", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(req.get_param_value("to"));
    });
    // Every route is registered before the server starts.
    server_.start();
  }

  INTERNET_PORT port() const { return static_cast<INTERNET_PORT>(server_.port()); }

  test_http::Server server_;
};

// Each object is sent with a leading slash, and an empty object becomes "/". Non-ASCII text goes
// out as percent-encoded UTF-8 and a space as %20: é (U+00E9) becomes the bytes C3 A9, giving
// %C3%A9.
TEST_F(NetConnect, APathOnTheConnectionIsRequestedFromThatHostAndPort) {
  struct Case {
    std::wstring object;
    std::string target;
  };
  const Case cases[] = {
      {L"/echo", "/echo"},
      {L"/echo?q=a&b=c", "/echo?q=a&b=c"},
      {L"echo", "/echo"},
      {L"/echo?x=caf\u00e9 1", "/echo?x=caf%C3%A9%201"},
      {L"", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // Clears what the server recorded, so targets() holds only this case's request.
    server_.forget();
    const Get g = get(L"127.0.0.1", port(), c.object);
    EXPECT_EQ(g.send_error, 0u);
    EXPECT_EQ(server_.targets(), std::vector<std::string>{c.target});
  }
}

TEST_F(NetConnect, TheStatusOfEveryAnswerIsGivenAndItsBodyRead) {
  struct Case {
    std::wstring object;
    DWORD status;
    std::string body;
  };
  // Statuses other than 200 still give their body, with no read error.
  const Case cases[] = {{L"/text", 200, "hello"}, {L"/status/404", 404, "page 404"}, {L"/status/503", 503, "page 503"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const Get g = get(L"127.0.0.1", port(), c.object);
    EXPECT_EQ(g.status, c.status);
    EXPECT_EQ(g.body, c.body);
    EXPECT_EQ(g.read_error, 0u);
  }
}

TEST_F(NetConnect, TheStatusAsTextAndTheQueriesThatCannotBeAnswered) {
  HINTERNET session = InternetOpenW(L"NetTest/2.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET connection =
      InternetConnectW(session, L"127.0.0.1", port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  // A null verb is accepted here, while OnlyAGetWithoutABodyIsMade shows that POST is refused.
  HINTERNET request = HttpOpenRequestW(connection, nullptr, L"/status/404", nullptr, nullptr, nullptr, 0, 0);
  ASSERT_NE(request, nullptr);
  DWORD status = 0, size = sizeof status;
  char buffer[8];
  DWORD n = 0;
  // Before HttpSendRequestW, both status queries and reads fail with
  // ERROR_INTERNET_INCORRECT_HANDLE_STATE.
  EXPECT_FALSE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
  EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
  EXPECT_TRUE(server_.seen().empty());  // nothing is sent before HttpSendRequestW

  ASSERT_TRUE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
  // A request can be sent only once; the second send fails.
  EXPECT_FALSE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INCORRECT_HANDLE_STATE));

  wchar_t text[8];
  // There is room for two wide characters, but "404" needs three plus a terminator. The failure
  // reports 4 wchar_t as the size needed, and the success reports 3, without the terminator.
  size = 2 * sizeof(wchar_t);
  EXPECT_FALSE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE, text, &size, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 4 * sizeof(wchar_t));
  ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE, text, &size, nullptr));
  EXPECT_EQ(std::wstring(text), L"404");
  EXPECT_EQ(size, 3 * sizeof(wchar_t));
  size = sizeof status;
  EXPECT_FALSE(HttpQueryInfoW(request, 1 /* content type */, &status, &size, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_HTTP_HEADER_NOT_FOUND));
  InternetCloseHandle(request);

  // A request of InternetOpenUrlW answers the same query.
  HINTERNET by_url = InternetOpenUrlW(session, wide(server_.base() + "/status/500").c_str(), nullptr, 0, 0, 0);
  ASSERT_NE(by_url, nullptr);
  size = sizeof status;
  ASSERT_TRUE(HttpQueryInfoW(by_url, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr));
  EXPECT_EQ(status, 500u);
  // Closing the session also closes the connection and by_url, as
  // ClosingAConnectionOrItsSessionClosesWhatWasOpenedInIt shows.
  InternetCloseHandle(session);
}

// POST is refused when the request is opened, a body is refused at send, and a non-HTTP service is
// refused at connect, each with ERROR_INVALID_PARAMETER. Because of that, the server sees no
// request at all.
TEST_F(NetConnect, OnlyAGetWithoutABodyIsMade) {
  HINTERNET session = InternetOpenW(L"NetTest/2.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET connection =
      InternetConnectW(session, L"127.0.0.1", port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  EXPECT_EQ(HttpOpenRequestW(connection, L"POST", L"/text", nullptr, nullptr, nullptr, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  HINTERNET request = HttpOpenRequestW(connection, L"GET", L"/text", nullptr, nullptr, nullptr, 0, 0);
  char body[] = "x=1";
  EXPECT_FALSE(HttpSendRequestW(request, nullptr, 0, body, 3));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(InternetConnectW(session, L"127.0.0.1", port(), nullptr, nullptr, 1 /* ftp */, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  InternetCloseHandle(session);
  EXPECT_TRUE(server_.seen().empty());
}

TEST_F(NetConnect, AcceptTypesRefererAndTheCallersLinesAreSent) {
  HINTERNET session = InternetOpenW(L"NetTest/2.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET connection =
      InternetConnectW(session, L"127.0.0.1", port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  LPCWSTR types[] = {L"application/rss+xml", L"text/xml", nullptr};
  // The null-terminated accept types are joined into one Accept line with ", " between them.
  HINTERNET request = HttpOpenRequestW(connection, L"GET", L"/echo", nullptr, L"http://example.org/", types, 0, 0);
  const std::wstring lines = L"X-One: 1\r\n";
  // A header length of -1 makes the call take the lines up to their terminating null.
  ASSERT_TRUE(HttpSendRequestW(request, lines.c_str(), static_cast<DWORD>(-1), nullptr, 0));
  InternetCloseHandle(session);
  const auto seen = server_.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].values("Accept"), std::vector<std::string>{"application/rss+xml, text/xml"});
  EXPECT_EQ(seen[0].values("Referer"), std::vector<std::string>{"http://example.org/"});
  EXPECT_EQ(seen[0].values("X-One"), std::vector<std::string>{"1"});
  // The User-Agent comes from the agent name given to InternetOpenW.
  EXPECT_EQ(seen[0].values("User-Agent"), std::vector<std::string>{"NetTest/2.0"});
}

TEST_F(NetConnect, AHostThatIsNoNameIsNeverRequested) {
  const std::string port_text = std::to_string(server_.port());
  // None of these is a bare name or address: a port, user info, a path, a space, non-ASCII text or
  // brackets. Each one opens a request, but its send fails with ERROR_INTERNET_NAME_NOT_RESOLVED,
  // and nothing reaches the server.
  const std::wstring hosts[] = {
      wide("127.0.0.1:" + port_text),  // a port is no part of a host
      L"user:pw@127.0.0.1",
      L"127.0.0.1/echo",
      L"127.0.0.1 ",
      L"exa mple.org",
      L"caf\u00e9.example",
      L"[127.0.0.1]",
  };
  for (const std::wstring& host : hosts) {
    SCOPED_TRACE(win32::wstring_to_utf8(host));
    const Get g = get(host, port(), L"/echo");
    EXPECT_EQ(g.open_error, 0u);
    EXPECT_EQ(g.send_error, DWORD(ERROR_INTERNET_NAME_NOT_RESOLVED));
  }
  EXPECT_TRUE(server_.seen().empty());
  // An empty host already fails at InternetConnectW.
  EXPECT_EQ(get(L"", port(), L"/echo").connect_error, DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(NetConnect, CredentialsAnswerTheChallengeOnly) {
  const std::wstring user = wide(kUser), password = wide(kPassword);
  struct Case {
    const char* name;
    std::wstring object;
    Credentials credentials;
    DWORD status;
    std::string body;
    // One entry for each request, where "" means no Authorization line. {"", right} is a plain
    // first request, a 401 challenge, then one retry with the credentials. A second 401 is
    // returned as it stands, with no further retry. Empty or absent credentials, a 401 without
    // WWW-Authenticate, and a 200 all stop after the first request.
    std::vector<std::string> authorizations;  // what each request that came carried
  };
  const std::string right = "Basic " + base64(kUser + ":" + kPassword);
  const Case cases[] = {
      {"right password", L"/private", {user.c_str(), password.c_str()}, 200, "members only", {"", right}},
      {"wrong password",
       L"/private",
       {user.c_str(), L"guess"},
       401,
       "<html><body>Authorization required</body></html>",
       {"", "Basic " + base64(kUser + ":guess")}},
      {"none", L"/private", {}, 401, "<html><body>Authorization required</body></html>", {""}},
      {"both empty", L"/private", {L"", L""}, 401, "<html><body>Authorization required</body></html>", {""}},
      {"only a password",
       L"/private-no-user",
       {L"", L"only a password"},
       200,
       "members only",
       {"", "Basic " + base64(":only a password")}},
      {"a challenge with no page", L"/private-empty-page", {user.c_str(), L"guess"}, 401, "",
       {"", "Basic " + base64(kUser + ":guess")}},
      {"a refusal without a challenge", L"/refused-plainly", {user.c_str(), password.c_str()}, 401, "go away", {""}},
      {"a server that asks nothing", L"/text", {user.c_str(), password.c_str()}, 200, "hello", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.forget();
    const Get g = get(L"127.0.0.1", port(), c.object, c.credentials);
    EXPECT_EQ(g.send_error, 0u);
    EXPECT_EQ(g.status, c.status);
    EXPECT_EQ(g.body, c.body);
    std::vector<std::string> authorizations;
    for (const auto& s : server_.seen()) {
      const auto values = s.values("Authorization");
      authorizations.push_back(values.empty() ? "" : values.front());
    }
    EXPECT_EQ(authorizations, c.authorizations);
  }
}

// Credentials go only to the server the connection was made to. localhost counts as another server
// even though it is this machine, because its name differs from 127.0.0.1.
TEST_F(NetConnect, CredentialsNeverFollowARedirectToAnotherServer) {
  test_http::Server other;
  other.http().Get("/feed", [](const httplib::Request& req, httplib::Response& res) {
    if (req.has_header("Authorization")) {
      res.set_content("given the password", "text/plain");
      return;
    }
    res.status = 401;
    res.set_header("WWW-Authenticate", "Basic realm=\"elsewhere\"");
    res.set_content("who are you", "text/plain");
  });
  other.start();
  const std::wstring user = wide(kUser), password = wide(kPassword);
  struct Case {
    const char* name;
    std::string to;
    DWORD status;
    std::string body;
  };
  const Case cases[] = {
      {"another port", other.base() + "/feed", 401, "who are you"},
      {"another name for this machine", "http://localhost:" + std::to_string(other.port()) + "/feed", 401,
       "who are you"},
      {"the same server", "/private", 200, "members only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the other server's record is cleared, because only its requests are checked.
    other.forget();
    const Get g = get(L"127.0.0.1", port(), wide("/redirect?to=" + c.to), {user.c_str(), password.c_str()});
    EXPECT_EQ(g.status, c.status);
    EXPECT_EQ(g.body, c.body);
    // Any request that reached the other server, whether first or retried, carries no
    // Authorization line.
    for (const auto& s : other.seen()) EXPECT_TRUE(s.values("Authorization").empty());
  }
}

TEST_F(NetConnect, ClosingAConnectionOrItsSessionClosesWhatWasOpenedInIt) {
  HINTERNET session = InternetOpenW(L"NetTest/2.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET first = InternetConnectW(session, L"127.0.0.1", port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET second = InternetConnectW(session, L"127.0.0.1", port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET in_first = HttpOpenRequestW(first, nullptr, L"/text", nullptr, nullptr, nullptr, 0, 0);
  HINTERNET in_second = HttpOpenRequestW(second, nullptr, L"/text", nullptr, nullptr, nullptr, 0, 0);
  ASSERT_TRUE(HttpSendRequestW(in_first, nullptr, 0, nullptr, 0));
  ASSERT_TRUE(HttpSendRequestW(in_second, nullptr, 0, nullptr, 0));
  // Requests open only on connection handles; a session handle gives
  // ERROR_INTERNET_INCORRECT_HANDLE_TYPE.
  EXPECT_EQ(HttpOpenRequestW(session, nullptr, L"/text", nullptr, nullptr, nullptr, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));

  EXPECT_TRUE(InternetCloseHandle(first));
  char buffer[16];
  DWORD n = 0;
  // Closing first made its request invalid. in_second, on another connection, still reads its
  // whole body "hello" in one call.
  EXPECT_FALSE(InternetReadFile(in_first, buffer, sizeof buffer, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(InternetReadFile(in_second, buffer, sizeof buffer, &n));
  EXPECT_EQ(std::string(buffer, n), "hello");

  EXPECT_TRUE(InternetCloseHandle(session));
  // Closing the session closed second and in_second too, so closing them again fails.
  EXPECT_FALSE(InternetCloseHandle(second));
  EXPECT_FALSE(InternetCloseHandle(in_second));
}

TEST(NetConnectFailures, EachFailureGivesItsCodeAndText) {
  // SilentServer never answers, so the 800 ms receive timeout gives ERROR_INTERNET_TIMEOUT. The
  // hangs_up server, built with true, makes a secure request fail with the TLS channel error.
  test_http::SilentServer silent;
  test_http::SilentServer hangs_up(true);
  // A label longer than 63 characters: the resolver refuses it without asking anyone.
  const std::wstring unresolvable = std::wstring(64, L'a') + L".example";
  struct Case {
    const char* name;
    std::wstring host;
    int port;
    DWORD flags;
    DWORD error;
    std::wstring text;
  };
  const Case cases[] = {
      {"nobody listens", L"127.0.0.1", test_http::closed_port(), 0, ERROR_INTERNET_CANNOT_CONNECT,
       L"A connection with the server could not be established.\r\n"},
      {"no answer", L"127.0.0.1", silent.port(), 0, ERROR_INTERNET_TIMEOUT, L"The operation timed out.\r\n"},
      {"no TLS", L"127.0.0.1", hangs_up.port(), INTERNET_FLAG_SECURE, ERROR_INTERNET_SECURITY_CHANNEL_ERROR,
       L"An error occurred in the secure channel (TLS) with the server.\r\n"},
      {"no such name", unresolvable, 80, 0, ERROR_INTERNET_NAME_NOT_RESOLVED,
       L"The server name or address could not be resolved.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Get g = get(c.host, static_cast<INTERNET_PORT>(c.port), L"/feed", {}, c.flags, 800);
    EXPECT_EQ(g.send_error, c.error);
    // Each text ends with CRLF. Zero and codes the layer does not know give an empty text.
    EXPECT_EQ(net::error_message(g.send_error), c.text);
  }
  EXPECT_EQ(net::error_message(0), L"");
  EXPECT_EQ(net::error_message(12345), L"");
}

}  // namespace
