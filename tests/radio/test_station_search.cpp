// The three directory searches against local servers that answer as the directories
// do: the requests they send and the stations they take from the answers.
#include "directory_answers.h"
#include "radio/radio_search.h"
#include "radio_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace radio_test;

// The fixture adds nothing; the servers radio_browser_, tunein_ and iheart_ and use_services come
// from RadioTest.
class StationSearch : public RadioTest {};

// A list left over from an earlier search: every search empties it first.
std::vector<RadioSearchResult> stale_results() {
  RadioSearchResult old;
  old.name = L"stale";
  return {old};
}

// What the tests compare: every field of a stored result.
std::string describe(const RadioSearchResult& r) {
  // Fields are joined with " | " in a fixed order: name, url, station id, location, codec,
  // bitrate, source kind. An empty field therefore shows as two spaces between bars. The source
  // kind is 0 for radio-browser, 1 for TuneIn and 2 for iHeart in the expected strings.
  return narrow(r.name) + " | " + narrow(r.url) + " | " + narrow(r.station_id) + " | " + narrow(r.location) + " | " +
         narrow(r.codec) + " | " + std::to_string(r.bitrate_kbps) + " | " + std::to_string(r.source_kind);
}

std::vector<std::string> describe(const std::vector<RadioSearchResult>& results) {
  std::vector<std::string> out;
  for (const RadioSearchResult& r : results) out.push_back(describe(r));
  return out;
}

// Query and country are form-encoded. A space becomes "+", "&" becomes %26 and the apostrophe
// becomes %27. UTF-8 é becomes %C3%A9. A term of only spaces is sent as name=++, not trimmed away.
TEST_F(StationSearch, RadioBrowserSendsTheFiltersItIsGiven) {
  struct Case {
    std::wstring query, country;
    std::string target;
  };
  const std::string search = "/json/stations/search?limit=100&hidebroken=true";
  const Case cases[] = {
      {L"Jazz & Blues", L"", search + "&name=Jazz+%26+Blues"},
      {L"", L"Germany", search + "&country=Germany&order=clickcount&reverse=true"},
      {L"jazz", L"United Kingdom", search + "&name=jazz&country=United+Kingdom"},
      {L"caf\u00e9", L"C\u00f4te d'Ivoire", search + "&name=caf%C3%A9&country=C%C3%B4te+d%27Ivoire"},
      {L"  ", L"", search + "&name=++"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    radio_browser_.forget();
    std::vector<RadioSearchResult> results;
    radio_browser_search(c.query, c.country, results);
    EXPECT_EQ(radio_browser_.targets(), std::vector<std::string>{c.target});
    const auto seen = radio_browser_.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].values("Accept"), std::vector<std::string>{"*/*"});
    EXPECT_EQ(seen[0].values("User-Agent"), std::vector<std::string>{"Sorvelin/1.0"});
  }
}

// A station with no name, or with neither address, is dropped. The resolved address is taken when
// set, otherwise the plain url. The backslash-escaped quotes in "Rock" stay as written in the
// stored name, and the answer's order is kept.
TEST_F(StationSearch, RadioBrowserStationsNeedANameAndAUrl) {
  radio_browser_.answer("/json/stations/search",
                        browser_answer({
                            {"Jazz FM", "http://a/listen.pls", "http://a/stream.mp3", "United Kingdom", "MP3", 128},
                            {"Fallback", "http://b/stream", "", "France", "AAC", 64},
                            {"", "http://c/unnamed", "http://c/unnamed", "Spain", "MP3", 128},
                            {"No Address", "", "", "Italy", "MP3", 128},
                            {"Rock \\\"Live\\\"", "http://d/x", "http://d/y", "", "", 0},
                        }));
  std::vector<RadioSearchResult> results = stale_results();
  EXPECT_TRUE(radio_browser_search(L"jazz", L"", results));
  EXPECT_EQ(describe(results), (std::vector<std::string>{
                                   "Jazz FM | http://a/stream.mp3 |  | United Kingdom | MP3 | 128 | 0",
                                   "Fallback | http://b/stream |  | France | AAC | 64 | 0",
                                   "Rock \\\"Live\\\" | http://d/y |  |  |  | 0 | 0",
                               }));
}

// An answer without stations is told apart from an error status, which means the
// directory could not be reached.
TEST_F(StationSearch, AnAnswerWithoutStationsFindsNothing) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool reached;
  };
  const Case cases[] = {
      {"empty array", 200, "[]", true},
      {"empty body", 200, "", true},
      {"error page", 500, "<html><body>Internal Server Error</body></html>", false},
      {"unavailable, with a station in its page", 503, browser_answer({{"A", "http://a", "", "", "", 0}}), false},
      {"only nameless stations", 200, browser_answer({{"", "http://a", "", "", "", 0}}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    radio_browser_.answer("/json/stations/search", c.body, c.status);
    std::vector<RadioSearchResult> results = stale_results();
    bool reached = !c.reached;
    EXPECT_FALSE(radio_browser_search(L"jazz", L"", results, &reached));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(reached, c.reached);
  }
  // Nothing answers at that path: the 404 page holds no station, and says the search
  // did not reach the directory.
  radio_browser_.forget_answers();
  std::vector<RadioSearchResult> results;
  bool reached = true;
  EXPECT_FALSE(radio_browser_search(L"jazz", L"", results, &reached));
  EXPECT_FALSE(reached);
}

// Only audio outlines that have both a text and a URL become stations, and the link outline is
// skipped. Only the name is decoded: the URL and the location keep "&amp;". The bitrate is read
// from "128" and "64kbps", and an empty value gives 0. An element with a closing tag is read like
// a self-closing one.
TEST_F(StationSearch, TuneInTakesAudioOutlinesAndDecodesTheirNames) {
  tunein_.answer(
      "/Search.ashx",
      tunein_answer({
          tunein_audio({"Jazz &amp; Blues FM", "http://opml.example/Tune.ashx?id=s1&amp;formats=mp3", "128",
                        "Smooth &amp; cool"}),
          tunein_link("Jazz (Genre)"),
          tunein_audio({"Rock &apos;n&apos; Roll &quot;Live&quot; &lt;3", "http://opml.example/Tune.ashx?id=s2", "",
                        "Rockville, US"}),
          tunein_audio({"Twice &amp;amp; escaped", "http://opml.example/Tune.ashx?id=s3", "64kbps", ""}),
          tunein_audio({"No address", "", "128", ""}),
          tunein_audio({"", "http://opml.example/Tune.ashx?id=s5", "128", ""}),
          "<outline type=\"audio\" text=\"Long form\" URL=\"http://opml.example/Tune.ashx?id=s6\"></outline>",
      }),
      200, "text/xml");
  std::vector<RadioSearchResult> results;
  EXPECT_TRUE(tunein_search(L"jazz fm", results));
  EXPECT_EQ(tunein_.targets(), std::vector<std::string>{"/Search.ashx?query=jazz+fm"});
  EXPECT_EQ(describe(results),
            (std::vector<std::string>{
                "Jazz & Blues FM | http://opml.example/Tune.ashx?id=s1&amp;formats=mp3 |  | Smooth &amp; cool |  | 128 | 1",
                "Rock 'n' Roll \"Live\" &lt;3 | http://opml.example/Tune.ashx?id=s2 |  | Rockville, US |  | 0 | 1",
                "Twice & escaped | http://opml.example/Tune.ashx?id=s3 |  |  |  | 64 | 1",
                "Long form | http://opml.example/Tune.ashx?id=s6 |  |  |  | 0 | 1",
            }));
}

TEST_F(StationSearch, TuneInElementsEndAtTheFirstSelfClosingMark) {
  // An open element reaches to the first "/>" after it, a child's included: the two
  // read as one element, named by the first text in it.
  tunein_.answer("/Search.ashx",
                 tunein_answer({"<outline type=\"link\" text=\"Stations\" key=\"stations\">",
                                tunein_audio({"Inner", "http://opml.example/Tune.ashx?id=s7", "96", "Sub"}),
                                "</outline>",
                                tunein_audio({"After", "http://opml.example/Tune.ashx?id=s8", "32", ""})}),
                 200, "text/xml");
  std::vector<RadioSearchResult> results;
  EXPECT_TRUE(tunein_search(L"x", results));
  EXPECT_EQ(describe(results), (std::vector<std::string>{
                                   "Stations | http://opml.example/Tune.ashx?id=s7 |  | Sub |  | 96 | 1",
                                   "After | http://opml.example/Tune.ashx?id=s8 |  |  |  | 32 | 1",
                               }));
}

// Decoding repeats until no known reference is left. "&amp;amp;amp;" becomes "&amp;amp;", then
// "&amp;", then "&". Only &amp;, &apos; and &quot; are known, so "&lt;", "&#38;", "&am" and "&amp"
// without a semicolon stay as written.
TEST(TuneInAnswers, CharacterReferencesInNamesAreDecodedUntilNoneIsLeft) {
  struct Case {
    std::wstring written, shown;
  };
  const Case cases[] = {
      {L"Rock &amp; Roll", L"Rock & Roll"},
      {L"&amp;amp;amp;", L"&"},
      {L"&&amp;amp;", L"&&"},
      {L"a&amp;b&amp;amp;c", L"a&b&c"},
      {L"&amp;apos;&amp;quot;", L"'\""},
      {L"&apos;amp;", L"'amp;"},
      {L"&amp;lt;3 &#38;", L"&lt;3 &#38;"},
      {L"&am&amp;p;", L"&am&p;"},
      {L"&amp", L"&amp"},
  };
  for (const Case& c : cases) {
    std::vector<RadioSearchResult> results;
    // The text is handed straight to read_tunein_outlines, with no server.
    read_tunein_outlines(L"<outline type=\"audio\" text=\"" + c.written + L"\" URL=\"u\"/>", results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].name, c.shown) << narrow(c.written);
  }
}

// Each body repeats its part until it has at least 1 << 20 = 1,048,576 wide characters. Reading it
// must take under 10 s, so neither many elements nor a long chain of references may cost time that
// grows much faster than the length.
TEST(TuneInAnswers, AnswersAsLargeAsTheCapAreReadInAMoment) {
  auto repeated = [](const std::wstring& part) {
    std::wstring text;
    while (text.size() < (1u << 20)) text += part;  // the cap's 4 MiB, as characters
    return text;
  };
  struct Case {
    const char* name;
    std::wstring body;
  };
  const Case cases[] = {
      {"open elements", repeated(L"<outline type=\"audio\" text=\"a\" URL=\"b\"></outline>")},
      {"a name made of references",
       L"<outline type=\"audio\" URL=\"b\" text=\"" + repeated(L"&amp;amp;") + L"\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    std::vector<RadioSearchResult> results;
    read_tunein_outlines(c.body, results);
    EXPECT_LT(test_http::ms_since(start), 10000);
    EXPECT_FALSE(results.empty());
  }
}

TEST_F(StationSearch, IheartAsksTheGeneralSearchOnlyWhenTheFirstAnswerHasNoHits) {
  struct Case {
    const char* name;
    std::string first;
    bool second_asked;
  };
  const Case cases[] = {
      {"hits", iheart_live_answer({{"1469", "Z100", "", "WHTZ-FM", "New York", ""}}), false},
      {"empty hits still count", "{\"total\":0,\"hits\":[]}", false},
      {"no hits", "{\"total\":0,\"errors\":[]}", true},
      {"empty answer", "", true},
  };
  // The general answer is set once. Each case replaces only the live-stations answer.
  iheart_.answer("/api/v3/search/all", iheart_general_answer({{"77", "KISS", "", "KISS-FM", "Dallas", "TX"}}));
  const std::string first = "/api/v2/content/liveStations?countryCode=US&limit=20&q=z+100";
  const std::string second = "/api/v3/search/all?keywords=z+100&startIndex=0&maxRows=20";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    iheart_.forget();
    iheart_.answer("/api/v2/content/liveStations", c.first);
    std::vector<RadioSearchResult> results;
    iheart_search(L"z 100", results);
    const std::vector<std::string> expected =
        c.second_asked ? std::vector<std::string>{first, second} : std::vector<std::string>{first};
    EXPECT_EQ(iheart_.targets(), expected);
    for (const auto& seen : iheart_.seen())
      EXPECT_EQ(seen.values("Accept"), (std::vector<std::string>{"*/*", "application/json"}));
    if (c.second_asked) {
      ASSERT_EQ(results.size(), 1u);
      // A result from the general search has no url. Its name joins the call letters and the
      // station name with " - ", and its location joins city and state with ", ".
      EXPECT_EQ(describe(results[0]), "KISS-FM - KISS |  | 77 | Dallas, TX |  | 0 | 2");
    }
  }
}

// The call letters come before the name unless the name already contains them, as in "WHTZ-FM
// Z100". With no name, the description is used. With only call letters, "KNOW - " is left with an
// empty name. Station 2005 has only a city and is dropped. A quoted id is kept only in the
// "abc_DEF-9" form; the ids with a slash, dots or a space are dropped with their stations.
TEST_F(StationSearch, IheartStationsAreNamedWithTheirCallLettersAndPlace) {
  iheart_.answer("/api/v2/content/liveStations",
                 iheart_live_answer({
                     {"1469", "Z100", "", "WHTZ-FM", "New York", ""},
                     {"2001", "WHTZ-FM Z100", "", "WHTZ-FM", "", ""},
                     {"2002", "", "Only a description", "", "", ""},
                     {"2003", "", "", "KNOW", "", "MN"},
                     {"2004", "Both", "", "", "Austin", "TX"},
                     {"2005", "", "", "", "Nowhere", ""},
                     {"\"abc_DEF-9\"", "Lettered", "", "", "", ""},
                     {"\"12/../34\"", "Slash", "", "", "", ""},
                     {"\"..\"", "Dots", "", "", "", ""},
                     {"\"a b\"", "Blank", "", "", "", ""},
                 }));
  std::vector<RadioSearchResult> results;
  EXPECT_TRUE(iheart_search(L"z", results));
  EXPECT_EQ(describe(results), (std::vector<std::string>{
                                   "WHTZ-FM - Z100 |  | 1469 | New York |  | 0 | 2",
                                   "WHTZ-FM Z100 |  | 2001 |  |  | 0 | 2",
                                   "Only a description |  | 2002 |  |  | 0 | 2",
                                   "KNOW -  |  | 2003 | MN |  | 0 | 2",
                                   "Both |  | 2004 | Austin, TX |  | 0 | 2",
                                   "Lettered |  | abc_DEF-9 |  |  | 0 | 2",
                               }));
}

TEST_F(StationSearch, IheartStationIdsEndingALineAreNotTaken) {
  // The last member's value runs to the brace, line end included: not a plain id.
  iheart_.answer("/api/v2/content/liveStations",
                 "{\"hits\":[{\"name\":\"First\",\"id\":11},{\"name\":\"Last\",\"id\":12\n}]}");
  std::vector<RadioSearchResult> results;
  EXPECT_TRUE(iheart_search(L"z", results));
  EXPECT_EQ(describe(results), std::vector<std::string>{"First |  | 11 |  |  | 0 | 2"});
}

// The array is taken from the first "[" after the matching key, even when that bracket belongs to
// a later member, as with "hits":null. Brackets inside strings do not count. An array cut off
// before its "]" still yields the objects read so far, and objects after its "]" are not stations.
// With no bracket the function returns false.
TEST(IheartAnswers, TheStationArrayIsFoundByTheFirstRuleThatFindsABracket) {
  struct Case {
    const char* name;
    std::wstring body;
    bool array;
    std::vector<std::wstring> names;
  };
  const Case cases[] = {
      {"hits", LR"({"hits":[{"name":"A","id":1}],"stations":[{"name":"B","id":2}]})", true, {L"A"}},
      {"stations then results", LR"({"stations":{"total":1,"results":[{"name":"C","id":3}]}})", true, {L"C"}},
      {"stations then an array", LR"({"results":{"stations":[{"name":"D","id":4}]}})", true, {L"D"}},
      {"the bracket after hits may be anyone's", LR"({"hits":null,"stations":[{"name":"E","id":5}]})", true, {L"E"}},
      {"array cut off", LR"({"hits":[{"name":"F","id":6},{"name":"G","id":7})", true, {L"F", L"G"}},
      {"brackets inside strings", LR"({"hits":[{"name":"H ] [","id":8},{"name":"I","id":9}]})", true,
       {L"H ] [", L"I"}},
      {"objects after the array are not stations", LR"({"hits":[{"name":"J","id":10}],"x":{"name":"K","id":11}})",
       true, {L"J"}},
      {"nothing", LR"({"total":0})", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RadioSearchResult> results;
    const bool array = read_iheart_stations(c.body, results);
    std::vector<std::wstring> names;
    for (const RadioSearchResult& r : results) names.push_back(r.name);
    EXPECT_EQ(array, c.array);
    EXPECT_EQ(names, c.names);
  }
}

// Every directory points at a closed port. Each search must return false, empty the stale list and
// clear reached.
TEST_F(StationSearch, SearchesThatReachNoDirectoryFindNothingAndSaySo) {
  const std::wstring refused = wide("http://127.0.0.1:" + std::to_string(test_http::closed_port()));
  use_services(refused, refused, refused);
  bool reached = true;
  std::vector<RadioSearchResult> results = stale_results();
  EXPECT_FALSE(radio_browser_search(L"jazz", L"", results, &reached));
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(reached);
  results = stale_results();
  reached = true;
  EXPECT_FALSE(tunein_search(L"jazz", results, &reached));
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(reached);
  results = stale_results();
  reached = true;
  EXPECT_FALSE(iheart_search(L"jazz", results, &reached));
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(reached);
}

// iHeart's second request decides: it answers for a first that did not, and fails the
// search when it does not answer itself.
TEST_F(StationSearch, AnIheartSearchIsReachedWhenTheRequestItUsesIsAnswered) {
  // "{\"total\":0}" has no hits, so the second request is always sent. The search returns false in
  // every case because neither answer holds a station. reached follows the second request alone: a
  // 500 then a 200 is reached, and a 200 then a 503 is not.
  const struct {
    const char* name;
    int first_status, second_status;
    bool reached;
  } cases[] = {
      {"both answer", 200, 200, true},
      {"only the second answers", 500, 200, true},
      {"the second fails", 200, 503, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    iheart_.answer("/api/v2/content/liveStations", "{\"total\":0}", c.first_status);
    iheart_.answer("/api/v3/search/all", "{\"results\":{}}", c.second_status);
    std::vector<RadioSearchResult> results;
    bool reached = !c.reached;
    EXPECT_FALSE(iheart_search(L"z", results, &reached));
    EXPECT_EQ(reached, c.reached);
  }
}

}  // namespace
