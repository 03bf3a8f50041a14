// The search command as the Internet Radio dialog runs it: what it asks, what it puts
// in the results list box and what it says, in English and French, and how it ends
// when a directory stalls, fails or floods.
#include "directory_answers.h"
#include "radio/radio_search_command.h"
#include "radio_test_support.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <functional>

namespace {

using namespace radio_test;

// Default handling only: the window stands in for the Internet Radio dialog, and the code under
// test touches only its children.
LRESULT CALLBACK plain_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class SearchCommand : public RadioTest {
 protected:
  // Each test gets a top-level window with an EDIT child (id 855) and a LISTBOX child (id 857),
  // with focus on the edit. This lets the tests see whether a search moves the focus. The result
  // of RegisterClassExW is not checked, so a class left registered by an earlier test does not
  // stop SetUp.
  void SetUp() override {
    RadioTest::SetUp();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = plain_window_proc;
    wc.lpszClassName = L"RadioSearchTestDialog";
    RegisterClassExW(&wc);
    dialog_ = CreateWindowExW(0, L"RadioSearchTestDialog", L"Internet Radio", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog_, nullptr);
    edit_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 5, 200, 20, dialog_,
                            reinterpret_cast<HMENU>(855), nullptr, nullptr);
    list_ = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | LBS_NOTIFY, 5, 30, 300, 200,
                            dialog_, reinterpret_cast<HMENU>(857), nullptr, nullptr);
    ShowWindow(dialog_, SW_SHOW);
    SetFocus(edit_);
    // Pending messages are processed. said() is then called once so that later checks see only
    // what the search itself says.
    win32_test::pump();
    said();
  }
  void TearDown() override {
    DestroyWindow(dialog_);
    RadioTest::TearDown();
  }

  void two_stations() {
    radio_browser_.answer("/json/stations/search",
                          browser_answer({{"Jazz FM", "", "http://a/stream", "United Kingdom", "MP3", 128},
                                          {"Plain Station", "http://b/stream", "", "", "", 0}}));
  }

  // This sums the requests at all three directories, so a zero here means no directory was asked.
  size_t requests() const { return radio_browser_.seen().size() + tunein_.seen().size() + iheart_.seen().size(); }

  HWND dialog_ = nullptr;
  HWND edit_ = nullptr;
  HWND list_ = nullptr;
};

// An empty term, with no country or with "(Any)", is no search for radio-browser. TuneIn and
// iHeart ignore the country entirely, so "Germany" does not turn an empty term into a search for
// them.
TEST_F(SearchCommand, WithoutATermNothingIsAskedAndTheListStays) {
  struct Case {
    const char* name;
    int source;
    std::wstring query, country;
  };
  const Case cases[] = {
      {"radio-browser, nothing", kSearchRadioBrowser, L"", L""},
      {"radio-browser, any country", kSearchRadioBrowser, L"", L"(Any)"},
      {"TuneIn ignores the country", kSearchTuneIn, L"", L"Germany"},
      {"iHeart ignores the country", kSearchIheart, L"", L"Germany"},
  };
  // "earlier result" is added once before all cases. Finding it still alone after each case shows
  // the list was never cleared.
  SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"earlier result"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_radio_search(c.query, c.source, c.country, list_);
    // Each announcement is logged as "stop" followed by "say!", a tab and the text.
    EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tEnter a search term"}));
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(win32_test::list_items(list_), std::vector<std::wstring>{L"earlier result"});
  }
}

// "Jazz FM" has a country and a bitrate, so its line is "Jazz FM (United Kingdom) [128k]". "Plain
// Station" has neither, so its line is its name. The first line is selected and the list takes the
// focus.
TEST_F(SearchCommand, FoundStationsFillTheListAndTakeTheFocus) {
  two_stations();
  SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"earlier result"));
  run_radio_search(L"jazz", kSearchRadioBrowser, L"(Any)", list_);
  EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tSearching, Found 2 stations"}));
  EXPECT_EQ(win32_test::list_items(list_),
            (std::vector<std::wstring>{L"Jazz FM (United Kingdom) [128k]", L"Plain Station"}));
  EXPECT_EQ(SendMessageW(list_, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(GetFocus(), list_);
  ASSERT_EQ(g_radio_search_results.size(), 2u);
  EXPECT_EQ(g_radio_search_results[0].url, L"http://a/stream");
  // "(Any)" is no country.
  EXPECT_EQ(radio_browser_.targets(),
            std::vector<std::string>{"/json/stations/search?limit=100&hidebroken=true&name=jazz"});
}

// The country reaches only radio-browser's query. TuneIn sends just the query, and iHeart always
// asks with countryCode=US.
TEST_F(SearchCommand, EachSourceAsksItsOwnDirectory) {
  two_stations();
  tunein_.answer("/Search.ashx", tunein_answer({tunein_audio({"Tuned", "http://t/Tune.ashx?id=s1", "64", "Here"})}),
                 200, "text/xml");
  iheart_.answer("/api/v2/content/liveStations", iheart_live_answer({{"5", "Heart", "", "", "Miami", "FL"}}));
  struct Case {
    const char* name;
    int source;
    std::wstring country;
    std::vector<std::string> radio_browser, tunein, iheart;
    std::vector<std::wstring> lines;
  };
  const Case cases[] = {
      {"radio-browser by country alone", kSearchRadioBrowser, L"Germany",
       {"/json/stations/search?limit=100&hidebroken=true&name=x&country=Germany"}, {}, {},
       {L"Jazz FM (United Kingdom) [128k]", L"Plain Station"}},
      {"TuneIn", kSearchTuneIn, L"Germany", {}, {"/Search.ashx?query=x"}, {}, {L"Tuned (Here) [64k]"}},
      {"iHeart", kSearchIheart, L"Germany", {}, {},
       {"/api/v2/content/liveStations?countryCode=US&limit=20&q=x"}, {L"Heart (Miami, FL)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // forget clears the recorded requests, so targets() holds only this case's requests.
    radio_browser_.forget();
    tunein_.forget();
    iheart_.forget();
    run_radio_search(L"x", c.source, c.country, list_);
    EXPECT_EQ(radio_browser_.targets(), c.radio_browser);
    EXPECT_EQ(tunein_.targets(), c.tunein);
    EXPECT_EQ(iheart_.targets(), c.iheart);
    EXPECT_EQ(win32_test::list_items(list_), c.lines);
  }
  // A country-only search.
  radio_browser_.forget();
  // With no term but a country, the query swaps the name filter for order=clickcount&reverse=true.
  run_radio_search(L"", kSearchRadioBrowser, L"Germany", list_);
  EXPECT_EQ(radio_browser_.targets(),
            std::vector<std::string>{
                "/json/stations/search?limit=100&hidebroken=true&country=Germany&order=clickcount&reverse=true"});
  // A source the combo does not have finds nothing and asks no one.
  radio_browser_.forget();
  tunein_.forget();
  iheart_.forget();
  said();
  // Source 3 matches none of the three constants. The search finds nothing and asks no one, and it
  // is told as "No stations found", not as a failure.
  run_radio_search(L"x", 3, L"", list_);
  EXPECT_EQ(requests(), 0u);
  EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tSearching, No stations found"}));
}

// The location is shown in parentheses only when it is non-empty. The bitrate is shown as [Nk]
// only when it is positive, so both 0 and -5 leave it out.
TEST_F(SearchCommand, ResultLinesShowWhatIsKnown) {
  struct Case {
    std::wstring name, location;
    int bitrate;
    std::wstring line;
  };
  const Case cases[] = {
      {L"Name", L"Country", 128, L"Name (Country) [128k]"},
      {L"Name", L"", 0, L"Name"},
      {L"Name", L"City, ST", 0, L"Name (City, ST)"},
      {L"Name", L"", 64, L"Name [64k]"},
      {L"Name", L"", -5, L"Name"},
  };
  for (const Case& c : cases) {
    RadioSearchResult r;
    r.name = c.name;
    r.location = c.location;
    r.bitrate_kbps = c.bitrate;
    EXPECT_EQ(radio_result_line(r), c.line);
  }
}

// An empty answer clears both the list box and g_radio_search_results, which was filled with
// "old". The focus stays on the edit.
TEST_F(SearchCommand, NothingFoundEmptiesTheList) {
  radio_browser_.answer("/json/stations/search", "[]");
  SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"earlier result"));
  RadioSearchResult old;
  old.name = L"old";
  g_radio_search_results = {old};
  run_radio_search(L"nothing like it", kSearchRadioBrowser, L"", list_);
  EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tSearching, No stations found"}));
  EXPECT_TRUE(win32_test::list_items(list_).empty());
  EXPECT_TRUE(g_radio_search_results.empty());
  EXPECT_EQ(GetFocus(), edit_);
}

// The expected French text is written as UTF-8 bytes. The literal is split before "es" and "e"
// because \xa9 followed by e would be read as one longer hex escape.
TEST_F(SearchCommand, AnnouncementsAreInTheInterfaceLanguage) {
  set_language("fr");
  two_stations();
  run_radio_search(L"", kSearchTuneIn, L"", list_);
  EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tSaisissez un terme de recherche"}));
  run_radio_search(L"jazz", kSearchRadioBrowser, L"", list_);
  EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tRecherche en cours, 2 stations trouv\xc3\xa9""es"}));
  radio_browser_.answer("/json/stations/search", "[]");
  run_radio_search(L"jazz", kSearchRadioBrowser, L"", list_);
  EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tRecherche en cours, Aucune station trouv\xc3\xa9""e"}));
}

// Five failing directories: silent, a 404 page, a refused port, and 50 MiB with and without a
// length. Each must end the search within 15 s, say "Could not reach the station directory" and
// empty the list.
TEST_F(SearchCommand, ADirectoryThatFailsEndsTheSearchWithinSecondsAndTheProgramGoesOn) {
  test_http::SilentServer silent;
  AnswerServer missing;  // answers every path with its 404 page
  test_http::Server flood, unannounced_flood;
  flood.http().Get("/json/stations/search", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(50u << 20, ' '), "application/json");
  });
  flood.start();
  unannounced_flood.http().Get("/json/stations/search", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
      if (offset >= (50u << 20)) {
        sink.done();
        return true;
      }
      const std::string chunk = "{\"name\":\"Flood\",\"url\":\"http://f/\"}," + std::string(65500, ' ');
      return sink.write(chunk.data(), chunk.size());
    });
  });
  unannounced_flood.start();
  struct Case {
    const char* name;
    std::wstring base;
    std::function<size_t()> requests_seen;
  };
  // A refused connection reaches no server that could count it, so its count is fixed at 1.
  const Case cases[] = {
      {"a server that accepts and never answers", silent.wbase(), [&] { return size_t(silent.connections()); }},
      {"a 404 page", missing.wbase(), [&] { return missing.seen().size(); }},
      {"a refused connection", wide("http://127.0.0.1:" + std::to_string(test_http::closed_port())),
       [] { return size_t(1); }},
      {"a 50 MiB answer", flood.wbase(), [&] { return flood.seen().size(); }},
      {"a 50 MiB answer without a length", unannounced_flood.wbase(), [&] { return unannounced_flood.seen().size(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three directories point at the failing base, so a search at any source meets it.
    use_services(c.base, c.base, c.base);
    SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"earlier result"));
    const auto start = std::chrono::steady_clock::now();
    run_radio_search(L"jazz", kSearchRadioBrowser, L"", list_);
    const long long ms = test_http::ms_since(start);
    std::printf("%s: \"Could not reach the station directory\" after %lld ms\n", c.name, ms);
    EXPECT_LT(ms, 15000);
    EXPECT_EQ(c.requests_seen(), 1u);  // it was this server that failed
    // A failure is told as one, not as an answer without stations.
    EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tSearching, Could not reach the station directory"}));
    EXPECT_TRUE(win32_test::list_items(list_).empty());

    // The window still answers at once, and the next search works.
    bool answered = false;
    const auto posted = std::chrono::steady_clock::now();
    PostMessageW(g_main_window, WM_SPEECH_QUEUED, 0, 0);
    speak_text("still here");
    answered = win32_test::pump_until([&] { return std::filesystem::exists(log_); }, 5000);
    EXPECT_TRUE(answered);
    EXPECT_LT(test_http::ms_since(posted), 5000);
    said();
    // The real servers are restored, and a normal search must find the two stations again.
    use_services(radio_browser_.wbase(), tunein_.wbase(), iheart_.wbase());
    two_stations();
    run_radio_search(L"jazz", kSearchRadioBrowser, L"", list_);
    EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tSearching, Found 2 stations"}));
  }
}

}  // namespace
