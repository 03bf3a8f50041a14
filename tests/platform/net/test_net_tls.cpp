// Requests over TLS against a local server with a CA of the test's own: which CAs are
// trusted, where a secure request may be redirected, the lines an answer's caller reads,
// and bodies that end early.
#include "platform/net/net_internet.h"
#include "platform/win32/win32_system.h"
#include "support/local_http.h"
#include "support/tls_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The wide-character calls below need wide URLs, so UTF-8 test URLs are converted with
// win32::utf8_to_wstring.
std::wstring widen(const std::string& s) { return win32::utf8_to_wstring(s); }

// The CA variables as a case sets them, put back afterwards.
class CaVariables {
 public:
  // An empty argument unsets the variable rather than setting it to an empty value, so "" in a
  // case means that variable is absent.
  CaVariables(const std::string& cert_file, const std::string& bundle) {
    set("SSL_CERT_FILE", cert_file);
    set("CURL_CA_BUNDLE", bundle);
  }
  // Both variables are removed whatever they held before construction, so the next case starts
  // with neither of them set.
  ~CaVariables() {
    unsetenv("SSL_CERT_FILE");
    unsetenv("CURL_CA_BUNDLE");
  }

 private:
  static void set(const char* name, const std::string& value) {
    if (value.empty()) unsetenv(name);
    else setenv(name, value.c_str(), 1);
  }
};

// When opening fails, opened stays false and error holds GetLastError. When opening succeeds but a
// read fails, read_failed is true, error holds the read's error, and body keeps the bytes read so
// far.
struct Result {
  bool opened = false;
  DWORD error = 0;
  DWORD status = 0;
  std::string body;
  bool read_failed = false;
};

// Opens a direct session, opens the URL with the given flags, takes the status, and reads until a
// zero-byte read or a failure. The request handle is closed before the session handle.
Result get(const std::string& url, DWORD flags = 0) {
  Result result;
  HINTERNET session = InternetOpenW(L"TlsTest/1.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET request = InternetOpenUrlW(session, widen(url).c_str(), nullptr, 0, flags, 0);
  if (!request) {
    result.error = GetLastError();
  } else {
    result.opened = true;
    DWORD size = sizeof result.status;
    // The return value is not checked, so status stays 0 if the status code cannot be read.
    HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &result.status, &size, nullptr);
    char buffer[4096];
    for (;;) {
      DWORD n = 0;
      // A failed read ends the loop without discarding what body already holds, so early-ending
      // bodies can be compared by size.
      if (!InternetReadFile(request, buffer, sizeof buffer, &n)) {
        result.read_failed = true;
        result.error = GetLastError();
        break;
      }
      // A successful read of zero bytes is the end of the body.
      if (n == 0) break;
      result.body.append(buffer, n);
    }
    InternetCloseHandle(request);
  }
  InternetCloseHandle(session);
  return result;
}

test_tls::Answer text(const std::string& body) {
  test_tls::Answer a;
  a.body = body;
  return a;
}

TEST(NetTls, TheCertificateIsCheckedAgainstTheCasNamedByTheEnvironment) {
  test_tls::Server server;
  server.answer("/hello", text("over TLS"));
  const auto stranger = test_tls::make_authority();
  struct Case {
    const char* name;
    std::string cert_file, bundle;
    bool opened;
  };
  // With no variable set, only the system's CAs are trusted, and they do not include the server's
  // CA, so the request fails. When SSL_CERT_FILE names a different CA, the failure shows that
  // CURL_CA_BUNDLE is not used as well, even though it names the right CA.
  const Case cases[] = {
      {"the system's CAs only", "", "", false},
      {"SSL_CERT_FILE", server.ca_file(), "", true},
      {"CURL_CA_BUNDLE", "", server.ca_file(), true},
      {"SSL_CERT_FILE before CURL_CA_BUNDLE", stranger->ca_file, server.ca_file(), false},
      {"another CA", stranger->ca_file, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaVariables variables(c.cert_file, c.bundle);
    // Each case is tried by address and by name, so the result must not depend on how the host is
    // written.
    for (const char* host : {"127.0.0.1", "localhost"}) {
      SCOPED_TRACE(host);
      const Result r = get("https://" + std::string(host) + ":" + std::to_string(server.port()) + "/hello");
      EXPECT_EQ(r.opened, c.opened);
      if (c.opened) {
        EXPECT_EQ(r.body, "over TLS");
      } else {
        // A failed open must report an untrusted CA specifically, not some other connection error.
        EXPECT_EQ(r.error, DWORD(ERROR_INTERNET_INVALID_CA));
      }
    }
  }
}

TEST(NetTls, ASecureRequestIsRedirectedToHttpsOnly) {
  test_tls::Server server;
  test_tls::Server other;
  test_http::Server plain;
  plain.http().Get("/plain", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("plain", "text/plain");
  });
  plain.start();
  // Only the server's CA file is trusted. The https to https case still expects the answer from
  // other to be accepted.
  CaVariables variables(server.ca_file(), "");
  other.answer("/there", text("other server"));
  server.answer("/to-https", test_tls::redirect_to(other.base() + "/there"));
  server.answer("/to-http", test_tls::redirect_to(plain.base() + "/plain"));
  server.answer("/to-http-307", test_tls::redirect_to(plain.base() + "/plain", 307));
  server.answer("/to-ftp", test_tls::redirect_to("ftp://127.0.0.1/file"));
  struct Case {
    const char* name;
    std::string url;
    bool opened;
    std::string body;
  };
  const Case cases[] = {
      {"https to https", server.base() + "/to-https", true, "other server"},
      {"https to http", server.base() + "/to-http", false, ""},
      {"https to http by 307", server.base() + "/to-http-307", false, ""},
      {"https to ftp", server.base() + "/to-ftp", false, ""},
      {"http with the secure flag to http", "http" + server.base().substr(5) + "/to-http", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // rfind with position 0 tests whether the URL starts with "http:", so only the plain-scheme
    // URL gets the secure flag.
    const DWORD flags = c.url.rfind("http:", 0) == 0 ? INTERNET_FLAG_SECURE : 0;
    const Result r = get(c.url, flags);
    EXPECT_EQ(r.opened, c.opened);
    if (c.opened) {
      EXPECT_EQ(r.body, c.body);
    } else {
      EXPECT_EQ(r.error, DWORD(ERROR_HTTP_REDIRECT_FAILED));
    }
  }
  // Refused redirects must not reach the plain server at all; it is not enough for its answer to
  // be thrown away.
  EXPECT_TRUE(plain.seen().empty());
  // A plain request may still go to https.
  const std::string plain_to_secure = "/redirect-up";
  plain.stop();
  test_http::Server up;
  up.http().Get(plain_to_secure, [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(other.base() + "/there");
  });
  up.start();
  // No flags are passed here, so a plain request that is redirected to https is expected to be
  // followed.
  const Result r = get(up.base() + plain_to_secure);
  EXPECT_TRUE(r.opened);
  EXPECT_EQ(r.body, "other server");
}

// INTERNET_FLAG_NO_AUTO_REDIRECT makes the 301 itself the answer, so its headers can be read.
TEST(NetTls, TheLengthAndLocationOfAnAnswerCanBeRead) {
  test_tls::Server server;
  CaVariables variables(server.ca_file(), "");
  test_tls::Answer chunked = text("no length");
  chunked.send_length = false;
  server.answer("/sized", text("twelve bytes"));
  server.answer("/unsized", chunked);
  server.answer("/moved", test_tls::redirect_to("https://example.invalid/a/b?c=d", 301));
  struct Case {
    const char* path;
    bool has_length;
    DWORD length;
    std::wstring location;  // empty: none
  };
  const Case cases[] = {
      {"/sized", true, 12, L""},
      {"/unsized", false, 0, L""},
      {"/moved", true, 0, L"https://example.invalid/a/b?c=d"},
  };
  HINTERNET session = InternetOpenW(L"TlsTest/1.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HINTERNET request = InternetOpenUrlW(session, widen(server.base() + c.path).c_str(), nullptr, 0,
                                         INTERNET_FLAG_NO_AUTO_REDIRECT, 0);
    ASSERT_NE(request, nullptr);
    DWORD length = 0, size = sizeof length;
    EXPECT_EQ(HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr) !=
                  FALSE,
              c.has_length);
    if (c.has_length) {
      EXPECT_EQ(length, c.length);
    } else {
      // A missing header shows up as ERROR_HTTP_HEADER_NOT_FOUND, not as a length of 0.
      EXPECT_EQ(GetLastError(), DWORD(ERROR_HTTP_HEADER_NOT_FOUND));
    }
    wchar_t location[256] = {};
    // size is given in bytes and was overwritten by the previous query, so it is reset before this
    // call.
    size = sizeof location;
    const BOOL has_location = HttpQueryInfoW(request, HTTP_QUERY_LOCATION, location, &size, nullptr);
    EXPECT_EQ(has_location != FALSE, !c.location.empty());
    if (has_location) {
      EXPECT_EQ(std::wstring(location), c.location);
      // On success, size is the byte count without the terminator: the 31 characters of the
      // location times sizeof(wchar_t).
      EXPECT_EQ(size, c.location.size() * sizeof(wchar_t));
    }
    InternetCloseHandle(request);
  }
  InternetCloseHandle(session);
}

TEST(NetTls, ABodyThatEndsEarlyFailsTheRead) {
  test_tls::Server server;
  CaVariables variables(server.ca_file(), "");
  // 100000 bytes is well over get's 4096-byte buffer, so a body takes many reads and can end
  // partway through.
  const std::string body(100000, 'b');
  struct Case {
    const char* name;
    long long declared;
    size_t sent;
    test_tls::Answer::End end;
    bool fails;
  };
  const Case cases[] = {
      {"whole", -1, body.size(), test_tls::Answer::End::complete, false},
      {"closed before its length", -1, 60000, test_tls::Answer::End::complete, true},
      {"longer length declared", 200000, body.size(), test_tls::Answer::End::complete, true},
      {"broken mid-body", -1, 60000, test_tls::Answer::End::reset, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_tls::Answer a = text(body);
    a.declared_length = c.declared;
    a.body_bytes_sent = c.sent;
    a.end = c.end;
    server.answer("/body", a);
    const Result r = get(server.base() + "/body");
    // Every case's headers arrive intact, so a short body must show up as a failed read, not as a
    // failed open.
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.read_failed, c.fails);
    if (!c.fails) {
      EXPECT_EQ(r.body, body);
    } else {
      // The bound allows at most the full body; a failure may keep any part of it.
      EXPECT_LT(r.body.size(), body.size() + 1);
    }
  }
}

}  // namespace
