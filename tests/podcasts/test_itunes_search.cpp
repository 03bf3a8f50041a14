// The iTunes search through the real HTTP stack against a local service: the request
// it makes for a term, and the results read from real-shaped answers, each from its own
// object.
#include "podcast_test_support.h"
#include "podcasts/itunes_search.h"

#include <gtest/gtest.h>

namespace {

using namespace podcast_test;

// url_encode_utf8 turns the text into UTF-8 and writes each byte as %XX in upper-case hex.
// Letters, digits and "-._~" are the only characters kept, and a space becomes '+'. For example, é
// (U+00E9) is the bytes C3 A9 and comes out as "%C3%A9". A character beyond the BMP takes four
// bytes.
TEST(ItunesTerms, TermsAreEncodedByteByByte) {
  struct Case {
    std::wstring text;
    std::wstring encoded;
  };
  const Case cases[] = {
      {L"rock & roll \u00e9~", L"rock+%26+roll+%C3%A9~"},
      {L"AZaz09-._~", L"AZaz09-._~"},
      {L"a+b=c/d?e#f%", L"a%2Bb%3Dc%2Fd%3Fe%23f%25"},
      {L"\u65e5\u672c", L"%E6%97%A5%E6%9C%AC"},
      {L"\U0001F3B5", L"%F0%9F%8E%B5"},
      {L"tab\there", L"tab%09here"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.text));
    EXPECT_EQ(url_encode_utf8(c.text), c.encoded);
  }
}

// An answer as the service gives it, with the fields it sends around the three read.
std::string result(const std::string& members) {
  // members has to be one or more JSON members with no leading or trailing comma, because the
  // fields around it supply the commas.
  return R"({"wrapperType":"track","kind":"podcast","collectionId":1535809341,"trackId":1535809341,)" + members +
         R"(,"artworkUrl600":"https://is1-ssl.example.com/image/600x600bb.jpg","collectionExplicitness":"notExplicit",)"
         R"("trackCount":120,"country":"USA","primaryGenreName":"Music","genreIds":["1310","26"],)"
         R"("genres":["Music","Podcasts"],"releaseDate":"2024-01-02T08:00:00Z"})";
}

std::string answer(const std::vector<std::string>& results) {
  // resultCount always equals the number of results, and objects are joined by ",\n". Two results
  // give "r0,\nr1". The surrounding blank lines test that leading and trailing whitespace is
  // tolerated.
  std::string text = "\n\n\n{\n \"resultCount\":" + std::to_string(results.size()) + ",\n \"results\": [\n";
  for (size_t i = 0; i < results.size(); ++i) text += (i ? ",\n" : "") + results[i];
  return text + "]\n}\n\n\n";
}

// read_itunes_results reads collectionName, feedUrl and artistName from each top-level result
// object on its own. A result with no feed, an empty feed or an empty name is dropped, and its
// fields never leak into a neighbour. Keys in nested objects and key-like text inside strings are
// ignored. A cut-off answer keeps only the complete objects, and non-JSON or extremely deep
// nesting gives nothing.
TEST(ItunesAnswers, EachResultIsReadFromItsOwnObject) {
  struct Expected {
    std::wstring name, feed, artist;
  };
  struct Case {
    const char* name;
    std::string answer;
    std::vector<Expected> results;
  };
  const Case cases[] = {
      {"three whole results",
       answer({result(R"("artistName":"Ann Lee","collectionName":"Rock Hour","feedUrl":"https://f.example/rock.xml")"),
               result(R"("collectionName":"Jazz","feedUrl":"http://f.example/jazz.xml","artistName":"Bob")"),
               result(R"("feedUrl":"https://f.example/blues.xml","collectionName":"Blues","artistName":"Cy")")}),
       {{L"Rock Hour", L"https://f.example/rock.xml", L"Ann Lee"},
        {L"Jazz", L"http://f.example/jazz.xml", L"Bob"},
        {L"Blues", L"https://f.example/blues.xml", L"Cy"}}},
      {"a result without a feed takes none from its neighbours",
       answer({result(R"("collectionName":"First","feedUrl":"https://f.example/1.xml")"),
               result(R"("collectionName":"No Feed","artistName":"Nobody")"),
               result(R"("collectionName":"Third","feedUrl":"https://f.example/3.xml")")}),
       {{L"First", L"https://f.example/1.xml", L""}, {L"Third", L"https://f.example/3.xml", L""}}},
      {"an empty feed or name",
       answer({result(R"("collectionName":"Empty","feedUrl":"")"), result(R"("collectionName":"","feedUrl":"u")")}),
       {}},
      {"escapes are decoded",
       answer({result(R"("collectionName":"Say \"Hi\" \u0026 Caf\u00e9 \ud83c\udfb5 a\\b","artistName":"A\/B",)"
                      R"("feedUrl":"https:\/\/f.example\/x.xml?a=1\u0026b=2")")}),
       {{L"Say \"Hi\" & Caf\u00e9 \U0001F3B5 a\\b", L"https://f.example/x.xml?a=1&b=2", L"A/B"}}},
      {"far apart keys of one object",
       answer({R"({"collectionName":"Long","description":")" + std::string(3000, 'x') +
               R"(","feedUrl":"https://f.example/long.xml"})"}),
       {{L"Long", L"https://f.example/long.xml", L""}}},
      {"keys inside a nested object are not the result's",
       answer({R"({"collectionName":"Outer","extra":{"feedUrl":"https://f.example/inner.xml"}})"}), {}},
      {"text that only looks like a key",
       answer({result(R"("collectionName":"Q","note":"\"feedUrl\":\"https://f.example/fake.xml\"")")}), {}},
      {"a cut answer keeps the whole objects",
       R"({"resultCount":2,"results":[)" + result(R"("collectionName":"Whole","feedUrl":"https://f.example/w.xml")") +
           R"(,{"collectionName":"Cut","feedUrl":"https://f.example/c.xml","artistName":"Sam)",
       {{L"Whole", L"https://f.example/w.xml", L""}}},
      {"no results", answer({}), {}},
      {"an error page", "<html><body>Service Unavailable</body></html>", {}},
      {"nesting past any answer",
       std::string(100000, '[') + answer({result(R"("collectionName":"Deep","feedUrl":"u")")}),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Expected> got;
    // The answer is widened before parsing, the same way a body is handed to the parser.
    for (const ItunesPodcastResult& r : read_itunes_results(wide(c.answer)))
      got.push_back({r.collection_name, r.feed_url, r.artist_name});
    // The size is asserted first so the indexed comparisons below stay within range.
    ASSERT_EQ(got.size(), c.results.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.results[i].name);
      EXPECT_EQ(got[i].feed, c.results[i].feed);
      EXPECT_EQ(got[i].artist, c.results[i].artist);
    }
  }
}

// This fixture's server_ stands in for the search service.
class ItunesSearch : public PodcastTest {};

// The request path carries the encoded term together with the fixed media=podcast and limit=25
// parameters and sends one User-Agent header. The stale result shows that the list is replaced.
TEST_F(ItunesSearch, TheRequestCarriesTheEncodedTermAndTheWindow) {
  server_.answer("/search", answer({result(R"("collectionName":"Rock & Roll Radio","artistName":"DJ",)"
                                           R"("feedUrl":"https://f.example/rr.xml")")}),
                 200, "text/javascript; charset=utf-8");
  std::vector<ItunesPodcastResult> results{ItunesPodcastResult{L"stale", L"x", L""}};
  ASSERT_TRUE(itunes_search(L"rock & roll \u00e9~", results));
  EXPECT_EQ(server_.targets(), std::vector<std::string>{"/search?term=rock+%26+roll+%C3%A9~&media=podcast&limit=25"});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].collection_name, L"Rock & Roll Radio");
  EXPECT_EQ(results[0].feed_url, L"https://f.example/rr.xml");
  EXPECT_EQ(itunes_result_line(results[0]), L"Rock & Roll Radio - DJ");
  EXPECT_EQ(server_.seen()[0].values("User-Agent"), std::vector<std::string>{"Sorvelin/1.0"});
}

// itunes_result_line appends " - artist" only when the artist is present and not empty.
TEST_F(ItunesSearch, ResultsAreListedByNameAndArtist) {
  server_.answer("/search", answer({result(R"("collectionName":"One","artistName":"A","feedUrl":"u1")"),
                                    result(R"("collectionName":"Two","feedUrl":"u2")"),
                                    result(R"("collectionName":"Three","artistName":"","feedUrl":"u3")")}));
  std::vector<ItunesPodcastResult> results;
  ASSERT_TRUE(itunes_search(L"numbers", results));
  std::vector<std::wstring> lines;
  for (const ItunesPodcastResult& r : results) lines.push_back(itunes_result_line(r));
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"One - A", L"Two", L"Three"}));
}

// Nothing usable is no result; an error status, or no server at all, is also a service
// that could not be reached.
TEST_F(ItunesSearch, NothingUsableIsNoResult) {
  // reached reports whether the service answered with a success status. A 200 answer with nothing
  // usable returns false but counts as reached. An error status counts as unreached even when the
  // body holds valid results.
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool reached;
  };
  const Case cases[] = {
      {"no results", 200, answer({}), true},
      {"only results without feeds", 200, answer({result(R"("collectionName":"Radio Show")")}), true},
      {"an error page", 503, "<html><body>Service Unavailable</body></html>", false},
      {"an error status over results", 500,
       answer({result(R"("collectionName":"One","artistName":"A","feedUrl":"u1")")}), false},
      {"an empty answer", 200, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.answer("/search", c.body, c.status, "text/javascript");
    std::vector<ItunesPodcastResult> results{ItunesPodcastResult{L"stale", L"x", L""}};
    // reached starts opposite to the expected value, which proves itunes_search wrote it.
    bool reached = !c.reached;
    EXPECT_FALSE(itunes_search(L"anything", results, &reached));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(reached, c.reached);
  }
}

// No server, one that hangs up and one that never answers (past the stall time-out):
// each is a service that could not be reached.
TEST_F(ItunesSearch, AServiceThatDoesNotAnswerIsNotReached) {
  // Following the case names, hangs_up (built with true) closes connections and silent never
  // replies.
  test_http::SilentServer hangs_up(true), silent;
  const struct {
    const char* name;
    std::wstring base;
  } cases[] = {
      {"nothing listens", wide("http://127.0.0.1:" + std::to_string(test_http::closed_port()))},
      {"it hangs up", hangs_up.wbase()},
      {"it never answers", silent.wbase()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The service base is written to the ini file before load_resolved_settings runs, because that
    // call is what makes itunes_search use the new base. Reversing the two steps would search the
    // previous base.
    std::ofstream(std::filesystem::path(g_ini_path)) << "[Services]\niTunes=" << narrow(c.base) << "\n";
    load_resolved_settings();
    std::vector<ItunesPodcastResult> results;
    // reached starts true, so it must be written to false for the check to pass.
    bool reached = true;
    EXPECT_FALSE(itunes_search(L"anything", results, &reached));
    EXPECT_FALSE(reached);
  }
}

}  // namespace
