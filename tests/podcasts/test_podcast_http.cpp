// The podcast GET and its diagnostics through the real HTTP stack: where a feed URL
// leads, what the record notes for every kind of answer and failure, and the report the
// Podcasts dialog shows of it, line by line.
#include "podcast_test_support.h"
#include "podcasts/feed_reader.h"
#include "podcasts/podcast_http.h"

#include <gtest/gtest.h>

namespace {

using namespace podcast_test;

// Fixture over PodcastTest, whose server_ answers chosen paths on 127.0.0.1. report_of runs the
// same fetch and the same formatting the dialog uses after a failed load.
class PodcastHttp : public PodcastTest {
 protected:
  // The report of fetching the feed as the dialog makes it after a failed load.
  std::wstring report_of(const std::wstring& url, const std::wstring& user = L"", const std::wstring& password = L"") {
    // fetch_feed fills this record through its last pointer argument, and format_feed_diagnostics
    // then turns it into the report text. The test therefore sees exactly what the dialog would
    // show.
    FeedDiagnostics d;
    std::wstring title;
    std::vector<PodcastEpisode> episodes;
    // Every caller expects the load to fail. If the load succeeds, the test fails, but the report
    // is still returned and compared.
    EXPECT_FALSE(fetch_feed(url, title, episodes, user, password, &d));
    return format_feed_diagnostics(url, d);
  }
};

// The page server_ sends for a path it was never told to answer. Tests use its size and text as
// the expected byte count, preview and body.
const std::string kNotFound = "<html><body><h1>404 Not Found</h1></body></html>";

TEST_F(PodcastHttp, TheReportOfAMissingFeed) {
  // /gone/feed.xml was never registered, so the answer is a 404 carrying kNotFound. The report
  // shows that status, the page's byte count and zero items and episodes. Because the page is
  // shorter than 400 characters, the whole page is the preview.
  const std::wstring url = server_.url("/gone/feed.xml");
  EXPECT_EQ(report_of(url), L"Feed URL:\r\n" + url +
                                L"\r\n\r\n"
                                L"HTTP status: 404\r\n"
                                L"Bytes received: " +
                                std::to_wstring(kNotFound.size()) +
                                L"\r\n"
                                L"<item> tags in XML: 0\r\n"
                                L"Episodes extracted (had audio URL + title): 0\r\n"
                                L"\r\nResponse preview (first 400 chars):\r\n" +
                                wide(kNotFound));
}

TEST_F(PodcastHttp, TheReportOfAHostThatCannotBeReached) {
  // silent never answers. hangs_up, built with true, is the target of the https case, whose
  // expected line is the secure-channel error.
  test_http::SilentServer silent;
  test_http::SilentServer hangs_up(true);
  // A short stall limit makes the silent server's case end in the 12002 timeout after about 700
  // ms.
  g_podcast_http_limits.stall_ms = 700;
  struct Case {
    const char* name;
    std::string url;
    std::wstring error_line;
  };
  // Each case is a URL that never yields an HTTP answer, paired with the network-error line its
  // report must carry. Status reads "(not reached)", the byte count is 0, and no preview section
  // follows.
  const Case cases[] = {
      {"nobody listens", "http://127.0.0.1:" + std::to_string(test_http::closed_port()) + "/feed.xml",
       L"Network error: 12029 - A connection with the server could not be established"},
      {"no such name", "http://" + unresolvable_host() + "/feed.xml",
       L"Network error: 12007 - The server name or address could not be resolved"},
      {"no answer", "http://127.0.0.1:" + std::to_string(silent.port()) + "/feed.xml",
       L"Network error: 12002 - The operation timed out"},
      {"no TLS", "https://127.0.0.1:" + std::to_string(hangs_up.port()) + "/feed.xml",
       L"Network error: 12157 - An error occurred in the secure channel (TLS) with the server"},
      {"user information is no host", "http://user:pw@127.0.0.1:" + std::to_string(server_.port()) + "/feed.xml",
       L"Network error: 12007 - The server name or address could not be resolved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(report_of(wide(c.url)), L"Feed URL:\r\n" + wide(c.url) +
                                          L"\r\n\r\n"
                                          L"HTTP status: (not reached)\r\n" +
                                          c.error_line +
                                          L"\r\n"
                                          L"Bytes received: 0\r\n"
                                          L"<item> tags in XML: 0\r\n"
                                          L"Episodes extracted (had audio URL + title): 0\r\n");
  }
  // None of the five cases may reach server_. This includes the one that names server_'s own port
  // after user information.
  EXPECT_TRUE(server_.seen().empty());
}

TEST_F(PodcastHttp, OnlyLowerCaseHttpAndHttpsSchemesAreRequested) {
  const std::string rest = "://127.0.0.1:" + std::to_string(server_.port()) + "/feed.xml";
  for (const std::string scheme : {"HTTPS", "HTTP", "Http", "ftp", "feed", ""}) {
    SCOPED_TRACE(scheme);
    const std::wstring url = wide(scheme + rest);
    EXPECT_EQ(report_of(url), L"Feed URL:\r\n" + url +
                                  L"\r\n\r\n"
                                  L"HTTP status: (not reached)\r\n"
                                  L"Error: Unsupported URL scheme (expected http:// or https://)\r\n"
                                  L"Bytes received: 0\r\n"
                                  L"<item> tags in XML: 0\r\n"
                                  L"Episodes extracted (had audio URL + title): 0\r\n");
    // The lower-level GET returns an empty body for a refused scheme. It leaves network_error at
    // 0, so the report describes the refusal with an "Error:" line rather than a "Network error:"
    // line.
    FeedDiagnostics d;
    EXPECT_EQ(http_get_diag(url, &d), L"");
    EXPECT_EQ(d.network_error, 0u);
  }
  EXPECT_TRUE(server_.seen().empty());
}

// Neither item has an audio URL: one has only a link, the other an enclosure without url. So the
// item count is 2 but no episode is extracted. The 300-character description pushes the feed past
// 400 bytes, so the preview is cut.
TEST_F(PodcastHttp, TheReportOfAFeedWhoseItemsHaveNoAudio) {
  std::string feed =
      "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Talk Without Sound</title>"
      "<description>" +
      std::string(300, 'd') +
      "</description>"
      "<item><title>One</title><link>https://example.org/1</link></item>"
      "<item><title>Two</title><enclosure length=\"0\" type=\"audio/mpeg\"/></item>"
      "</channel></rss>\n";
  server_.answer("/silent.xml", feed);
  const std::wstring url = server_.url("/silent.xml");
  // The preview is the feed's first 400 bytes. Every byte here is ASCII, so bytes and wide
  // characters line up.
  EXPECT_EQ(report_of(url), L"Feed URL:\r\n" + url +
                                L"\r\n\r\n"
                                L"HTTP status: 200\r\n"
                                L"Bytes received: " +
                                std::to_wstring(feed.size()) +
                                L"\r\n"
                                L"<item> tags in XML: 2\r\n"
                                L"Episodes extracted (had audio URL + title): 0\r\n"
                                L"\r\nResponse preview (first 400 chars):\r\n" +
                                wide(feed.substr(0, 400)));
}

// format_feed_diagnostics works on the record alone, with no fetch. Counts left at their defaults
// print as 0.
TEST_F(PodcastHttp, AReportFromARecordAsGiven) {
  FeedDiagnostics d;
  d.http_status = 200;
  d.bytes_received = 5000;
  d.response_preview = L"<rss>";
  EXPECT_EQ(format_feed_diagnostics(L"http://host/feed", d),
            L"Feed URL:\r\nhttp://host/feed\r\n\r\nHTTP status: 200\r\nBytes received: 5000\r\n"
            L"<item> tags in XML: 0\r\nEpisodes extracted (had audio URL + title): 0\r\n"
            L"\r\nResponse preview (first 400 chars):\r\n<rss>");
  // The record is reused. With status 0 the status reads "(not reached)", and the code prints with
  // no " - text" after it. The empty preview drops the whole preview section, while bytes_received
  // still shows 5000.
  d.network_error = 12031;
  d.error_text.clear();  // a code without a text still says its number
  d.response_preview.clear();
  d.http_status = 0;
  EXPECT_EQ(format_feed_diagnostics(L"u", d),
            L"Feed URL:\r\nu\r\n\r\nHTTP status: (not reached)\r\nNetwork error: 12031\r\nBytes received: 5000\r\n"
            L"<item> tags in XML: 0\r\nEpisodes extracted (had audio URL + title): 0\r\n");
}

// The URL's path and query must reach the server as the request target. A missing path becomes
// "/", and an existing %20 is kept as written. Raw UTF-8 bytes and spaces are percent-encoded,
// e.g. "caf\xc3\xa9 feed" becomes "/caf%C3%A9%20feed".
TEST_F(PodcastHttp, TheUrlsHostPortAndPathAreWhatIsRequested) {
  server_.answer("/feed", "one");
  server_.answer("/", "root");
  const std::string host_port = "127.0.0.1:" + std::to_string(server_.port());
  struct Case {
    std::string url;
    std::string target;
    std::wstring body;
  };
  // The last two targets are not registered, so their returned body is the 404 page's text.
  const Case cases[] = {
      {"http://" + host_port + "/feed", "/feed", L"one"},
      {"http://" + host_port + "/feed?page=2&sort=new", "/feed?page=2&sort=new", L"one"},
      {"http://" + host_port, "/", L"root"},
      {"http://" + host_port + "?x=1", "/?x=1", L"root"},
      {"http://" + host_port + "/a%20b", "/a%20b", wide(kNotFound)},
      {"http://" + host_port + "/caf\xc3\xa9 feed", "/caf%C3%A9%20feed", wide(kNotFound)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Empties the server's log so that targets() lists only this case's request.
    server_.forget();
    // A null record is accepted; only the body and the target are checked.
    EXPECT_EQ(http_get_diag(wide(c.url), nullptr), c.body);
    EXPECT_EQ(server_.targets(), std::vector<std::string>{c.target});
  }
}

// Two GETs of the same URL must both arrive at the server, so no response cache may answer the
// second one.
TEST_F(PodcastHttp, EveryRequestIsFreshAndSaysWhoAsks) {
  server_.answer("/feed", "x");
  http_get_diag(server_.url("/feed"), nullptr);
  http_get_diag(server_.url("/feed"), nullptr);
  const auto seen = server_.seen();
  ASSERT_EQ(seen.size(), 2u);  // nothing from a cache
  for (const auto& s : seen) {
    // Each request carries exactly one User-Agent value, the string shown. With no credentials
    // given, it sends no Authorization header.
    EXPECT_EQ(s.values("User-Agent"), std::vector<std::string>{"Sorvelin/1.0"});
    EXPECT_TRUE(s.values("Authorization").empty());
  }
}

TEST_F(PodcastHttp, TheRecordHoldsTheSizeAndTheFirst400Bytes) {
  // The 399 ASCII bytes put the two bytes of the accented letter at positions 400 and 401. A
  // 400-byte preview therefore ends in the first half of a character.
  const std::string accents = std::string(399, 'a') + "\xc3\xa9tail";  // the 400th byte starts a character
  struct Case {
    const char* name;
    std::string body;
    std::wstring text;
    std::wstring preview;
  };
  // The returned text decodes the whole body, and the preview decodes at most its first 400 bytes.
  // In the accents case, the split character becomes U+FFFD. An embedded NUL ends both text and
  // preview, while bytes_received still counts all 5 bytes.
  const Case cases[] = {
      {"short", std::string(300, 'x'), std::wstring(300, L'x'), std::wstring(300, L'x')},
      {"long", std::string(10000, 'y'), std::wstring(10000, L'y'), std::wstring(400, L'y')},
      {"a character cut in two", accents, std::wstring(399, L'a') + L"\u00e9tail", std::wstring(399, L'a') + L"\ufffd"},
      {"a NUL ends the text", std::string("ab\0cd", 5), L"ab", L"ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Answering the same path again replaces the previous case's body.
    server_.answer("/body", c.body, 200, "text/plain");
    FeedDiagnostics d;
    EXPECT_EQ(http_get_diag(server_.url("/body"), &d), c.text);
    EXPECT_EQ(d.http_status, 200u);
    // bytes_received counts the raw bytes of the body, not the characters of the decoded text.
    EXPECT_EQ(d.bytes_received, c.body.size());
    EXPECT_EQ(d.response_preview, c.preview);
    EXPECT_EQ(d.network_error, 0u);
    EXPECT_EQ(d.error_text, L"");
  }
}

TEST_F(PodcastHttp, ErrorPagesAreBodiesAndAnEmptyAnswerIsNone) {
  struct Case {
    int status;
    std::string body;
  };
  // Error statuses still return their page as the body with the status recorded. A 200 or 204 with
  // nothing in it gives an empty string, a zero byte count and an empty preview.
  const Case cases[] = {{500, "<h1>Internal Server Error</h1>"}, {403, "forbidden"}, {200, ""}, {204, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    server_.answer("/page", c.body, c.status, "text/html");
    FeedDiagnostics d;
    EXPECT_EQ(http_get_diag(server_.url("/page"), &d), wide(c.body));
    EXPECT_EQ(d.http_status, static_cast<uint32_t>(c.status));
    EXPECT_EQ(d.bytes_received, c.body.size());
    EXPECT_EQ(d.response_preview, wide(c.body));
  }
}

TEST_F(PodcastHttp, ABodyPastTheCapOrCutOffSaysSo) {
  // With a cap of 50000 and a body one byte larger, the GET returns nothing. It records code 223
  // with its own text and leaves http_status at 0, even though the server did answer.
  g_podcast_http_limits.max_bytes = 50000;
  server_.answer("/huge", std::string(50001, 'z'), 200, "text/plain");
  FeedDiagnostics d;
  EXPECT_EQ(http_get_diag(server_.url("/huge"), &d), L"");
  EXPECT_EQ(d.network_error, 223u);
  EXPECT_EQ(d.error_text, L"The answer is larger than the size allowed");
  EXPECT_EQ(d.http_status, 0u);

  // A server that stops sending halfway: what came is the answer, and the record says why
  // the rest did not.
  g_podcast_http_limits.stall_ms = 700;
  test_http::Server stalling;
  stalling.http().Get("/feed", [&](const httplib::Request&, httplib::Response& res) {
    // The first call writes 14 bytes. The next call waits up to 3 seconds (300 sleeps of 10 ms)
    // unless the server is stopping, and then returns false to end the response. The client's 700
    // ms stall limit therefore runs out first.
    res.set_chunked_content_provider("application/rss+xml", [&](size_t offset, httplib::DataSink& sink) {
      if (offset == 0) return sink.write("<rss><channel>", 14);
      for (int i = 0; i < 300 && !stalling.stopping(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return false;
    });
  });
  stalling.start();
  FeedDiagnostics cut;
  // The partial body is returned as the answer, with status 200 and its 14 bytes. The record notes
  // the timeout that cut it short.
  EXPECT_EQ(http_get_diag(wide(stalling.base() + "/feed"), &cut), L"<rss><channel>");
  EXPECT_EQ(cut.http_status, 200u);
  EXPECT_EQ(cut.bytes_received, 14u);
  EXPECT_EQ(cut.network_error, 12002u);
  EXPECT_EQ(cut.error_text, L"The operation timed out");
}

TEST_F(PodcastHttp, CredentialsAnswerTheChallengeOfTheirServerOnly) {
  // The password holds a non-ASCII letter, a space and a colon, all of which must survive encoding
  // to match.
  server_.guard("/members.xml", "<rss>members</rss>", "ann", "p\u00e4ss word:1");
  const std::wstring url = server_.url("/members.xml");
  struct Case {
    const char* name;
    std::wstring user, password;
    std::wstring body;
    uint32_t status;
  };
  // A wrong or absent password does not fail the GET: the 401 page comes back as the body, with
  // status 401 recorded.
  const Case cases[] = {
      {"right", L"ann", L"p\u00e4ss word:1", L"<rss>members</rss>", 200},
      {"wrong password", L"ann", L"guess", L"<html><body><h1>401 Unauthorized</h1></body></html>", 401},
      {"none", L"", L"", L"<html><body><h1>401 Unauthorized</h1></body></html>", 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FeedDiagnostics d;
    EXPECT_EQ(http_get_auth(url, c.user, c.password, &d), c.body);
    EXPECT_EQ(d.http_status, c.status);
  }

  // Only a password: an empty user name goes with it.
  server_.guard("/pin.xml", "<rss>pin</rss>", "", "1234");
  // Empties the log so that seen() holds only the requests for /pin.xml; the last of them is the
  // one answered with credentials.
  server_.forget();
  EXPECT_EQ(http_get_auth(server_.url("/pin.xml"), L"", L"1234", nullptr), L"<rss>pin</rss>");
  const auto seen = server_.seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().values("Authorization"), std::vector<std::string>{"Basic " + base64(":1234")});

  // Sent to the host they were typed for, never on to the one a redirect names.
  FeedServer elsewhere;
  elsewhere.answer("/feed.xml", "<rss>moved</rss>");
  // /moving.xml asks for ann/secret and then redirects to an absolute URL on another server.
  FeedServer::Answer moving;
  moving.user = "ann";
  moving.password = "secret";
  moving.redirect_to = elsewhere.base() + "/feed.xml";
  server_.set("/moving.xml", moving);
  // The redirect is followed to elsewhere, which needs no credentials, and its feed is the body
  // returned.
  EXPECT_EQ(http_get_auth(server_.url("/moving.xml"), L"ann", L"secret", nullptr), L"<rss>moved</rss>");
  ASSERT_FALSE(elsewhere.seen().empty());
  // Every request elsewhere received must be free of Authorization.
  for (const auto& s : elsewhere.seen()) EXPECT_TRUE(s.values("Authorization").empty());
}

TEST_F(PodcastHttp, RedirectsAreFollowedWithinHttpOnly) {
  server_.answer("/new.xml", "<rss>here</rss>");
  // A relative redirect within the same server is followed to the body it names.
  server_.redirect("/old.xml", "/new.xml");
  server_.redirect("/to-ftp.xml", "ftp://127.0.0.1/feed.xml");
  server_.redirect("/loop.xml", "/loop.xml");
  EXPECT_EQ(http_get_diag(server_.url("/old.xml"), nullptr), L"<rss>here</rss>");
  // A redirect to ftp and a redirect back to the same path both end with an empty body and code
  // 12156.
  for (const char* path : {"/to-ftp.xml", "/loop.xml"}) {
    SCOPED_TRACE(path);
    FeedDiagnostics d;
    EXPECT_EQ(http_get_diag(server_.url(path), &d), L"");
    EXPECT_EQ(d.network_error, 12156u);
  }
}

// wininet_error_text gives a code's message without its trailing full stop and line end. Code 0
// and an unknown code such as 99999 give an empty string.
TEST_F(PodcastHttp, ErrorTextsComeWithoutTheirFullStopAndLineEnd) {
  struct Case {
    uint32_t code;
    std::wstring text;
  };
  const Case cases[] = {
      {0, L""},
      {12002, L"The operation timed out"},
      {12007, L"The server name or address could not be resolved"},
      {12029, L"A connection with the server could not be established"},
      {99999, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(wininet_error_text(c.code), c.text);
  }
}

}  // namespace
