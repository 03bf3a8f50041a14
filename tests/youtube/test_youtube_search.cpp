// Searching: the Data API with a key (its exact request, its pages), yt-dlp without one
// or when the API gives nothing on a first page, playlists through yt-dlp; the key never
// shows in a trace line or an argument.
#include "youtube_test_support.h"

#include "support/local_http.h"

namespace {

using youtube_test::api_item;
using youtube_test::api_page;
using youtube_test::Call;
using youtube_test::DataApi;
using youtube_test::narrow;
using youtube_test::ytdlp_line;
using youtube_test::YouTubeTest;

// Tests share the YouTubeTest fixture's fake yt-dlp, its trace() text, point_services_at and the
// global settings; this subclass only adds a way to compare results by title.
class YouTubeSearch : public YouTubeTest {
 protected:
  // Narrows each wide title to UTF-8 in result order, so a whole result list can be checked with
  // one EXPECT_EQ against plain string literals.
  std::vector<std::string> titles(const std::vector<YouTubeResult>& results) {
    std::vector<std::string> out;
    for (const YouTubeResult& r : results) out.push_back(narrow(r.title));
    return out;
  }
};

TEST_F(YouTubeSearch, WithAKeyTheApiIsAskedExactlyAndNothingRunsYtdlp) {
  DataApi api;
  // The fake API answers an empty page token with two items and names PAGE2 as the next page.
  api.page("", api_page({api_item("a1", "Rock One", "Chan"), api_item("a2", "Rock Two", "Chan")}, "PAGE2"));
  // The API base goes to the local fake, while the web host stays the real one, which no API
  // search uses.
  point_services_at(api.wbase(), L"https://www.youtube.com");
  g_youtube_api_key = L"K";
  std::vector<YouTubeResult> results;
  std::wstring token;
  EXPECT_TRUE(youtube_search(L"rock & roll", results, token, L""));
  // The query is percent-encoded, with a space as %20 and & as %26, so "rock & roll" cannot split
  // into a second parameter; key=K comes after q.
  EXPECT_EQ(api.targets(),
            std::vector<std::string>{"/youtube/v3/search?part=snippet&type=video&maxResults=25&q=rock%20%26%20roll&key=K"});
  EXPECT_EQ(titles(results), (std::vector<std::string>{"Rock One", "Rock Two"}));
  EXPECT_EQ(token, L"PAGE2");
  // With a key and a working API, the fake yt-dlp records no run at all.
  EXPECT_TRUE(fake->calls().empty());
  const std::string traced = trace();
  EXPECT_NE(traced.find("[YT] HasApiKey: yes\n"), std::string::npos) << traced;
  EXPECT_NE(traced.find("[YT] API search succeeded\n"), std::string::npos) << traced;

  // A further page carries the token; the last page has none.
  api.forget();
  // The second page is served only for token PAGE2 and names no next page, so the search must
  // empty the token it hands back.
  api.page("PAGE2", api_page({api_item("a3", "Rock Three", "Chan")}, ""));
  EXPECT_TRUE(youtube_search(L"rock & roll", results, token, L"PAGE2"));
  EXPECT_EQ(api.targets(), std::vector<std::string>{"/youtube/v3/search?part=snippet&type=video&maxResults=25&"
                                                    "q=rock%20%26%20roll&key=K&pageToken=PAGE2"});
  EXPECT_EQ(titles(results), std::vector<std::string>{"Rock Three"});
  EXPECT_EQ(token, L"");

  // A token is the API's text, not ours: encoded, it cannot add a parameter.
  api.forget();
  // Worked example: A&key=X =/+ encodes as A%26key%3DX%20%3D%2F%2B, so its & and = stay inside
  // pageToken and cannot override key=K.
  api.page("A&key=X =/+", api_page({api_item("a4", "Rock Four", "Chan")}, ""));
  EXPECT_TRUE(youtube_search(L"rock & roll", results, token, L"A&key=X =/+"));
  EXPECT_EQ(api.targets(), std::vector<std::string>{"/youtube/v3/search?part=snippet&type=video&maxResults=25&"
                                                    "q=rock%20%26%20roll&key=K&pageToken=A%26key%3DX%20%3D%2F%2B"});
  EXPECT_EQ(titles(results), std::vector<std::string>{"Rock Four"});
}

TEST_F(YouTubeSearch, WithoutAKeyYtdlpSearchesTheCleanedQuery) {
  // The warning line comes first and is skipped; only the two JSON lines become results.
  fake->print("WARNING: [youtube] something odd\n" + ytdlp_line("y1", "Yt One", "Chan") +
              ytdlp_line("y2", "Yt Two", "Other"));
  std::vector<YouTubeResult> results;
  std::wstring token = L"stale";
  // The quotes and & are removed but the spaces are kept, so "rock & roll" is searched as
  // ytsearch25:rock  roll with two spaces.
  EXPECT_TRUE(youtube_search(L"\"rock & roll\"", results, token, L""));
  EXPECT_EQ(fake->calls(), std::vector<Call>{Call({"--flat-playlist", "--dump-json", "ytsearch25:rock  roll"})});
  EXPECT_EQ(titles(results), (std::vector<std::string>{"Yt One", "Yt Two"}));
  // The stale token is emptied because a yt-dlp search has no further page.
  EXPECT_EQ(token, L"");
  const std::string traced = trace();
  for (const char* line : {"[YT] YouTubeSearch called\n", "[YT] HasApiKey: no\n", "[YT] IsYtdlpAvailable: yes\n",
                           "[YT] Trying yt-dlp search\n", "[YT] Output length: "})
    EXPECT_NE(traced.find(line), std::string::npos) << line;
  // The trace joins the argument vector with spaces, so the search term ends its line.
  EXPECT_NE(traced.find("--dump-json ytsearch25:rock  roll\n"), std::string::npos) << traced;
}

TEST_F(YouTubeSearch, AFirstPageFallsBackToYtdlpWhenTheApiGivesNothing) {
  fake->print(ytdlp_line("y1", "From yt-dlp", "Chan"));
  g_youtube_api_key = L"SECRET-KEY-123";
  DataApi api;
  // A body without items counts as nothing found, just like a base that cannot be reached.
  api.page("", R"({"error": {"code": 403, "message": "quotaExceeded"}})");
  // A closed port makes the request fail outright; both bases must end in the same single yt-dlp
  // run.
  const std::wstring unreachable = L"http://127.0.0.1:" + std::to_wstring(test_http::closed_port());
  for (const std::wstring& base : {unreachable, api.wbase()}) {
    SCOPED_TRACE(narrow(base));
    point_services_at(base, L"https://www.youtube.com");
    // Calls are forgotten on each pass, so exactly one yt-dlp run is counted for each base.
    fake->forget_calls();
    std::vector<YouTubeResult> results;
    std::wstring token;
    EXPECT_TRUE(youtube_search(L"query", results, token, L""));
    EXPECT_EQ(titles(results), std::vector<std::string>{"From yt-dlp"});
    EXPECT_EQ(token, L"") << "yt-dlp offers no further pages";
    const std::vector<Call> calls = fake->calls();
    ASSERT_EQ(calls.size(), 1u);
    // The key must not appear in any yt-dlp argument.
    for (const std::string& argument : calls[0]) EXPECT_EQ(argument.find("SECRET"), std::string::npos);
  }
  EXPECT_EQ(trace().find("SECRET"), std::string::npos) << "the key shows in a trace line";
}

TEST_F(YouTubeSearch, AFurtherPageNeverFallsBackAndNothingLeftFails) {
  fake->print(ytdlp_line("y1", "From yt-dlp", "Chan"));
  DataApi api;
  point_services_at(api.wbase(), L"https://www.youtube.com");
  g_youtube_api_key = L"K";
  std::vector<YouTubeResult> results;
  std::wstring token;
  // A non-empty token asks for a further page; the fake API has no page for UNKNOWN, and yt-dlp is
  // not tried for it, so the search fails empty.
  EXPECT_FALSE(youtube_search(L"query", results, token, L"UNKNOWN"));
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(fake->calls().empty());
  EXPECT_NE(trace().find("[YT] No search method available\n"), std::string::npos);

  // No key and no yt-dlp; yt-dlp that prints nothing usable.
  g_youtube_api_key.clear();
  // With neither a key nor a yt-dlp path, no method is left.
  g_ytdlp_path.clear();
  EXPECT_FALSE(youtube_search(L"query", results, token, L""));
  g_ytdlp_path = fake->wpath();
  // yt-dlp now runs but prints only an ERROR line, and zero results also count as failure.
  fake->print("ERROR: [youtube] no network\n");
  EXPECT_FALSE(youtube_search(L"query", results, token, L""));
}

TEST_F(YouTubeSearch, APlaylistIsListedWholeFromTheWebHost) {
  // A playlist uses the web host, here a local address that only appears inside yt-dlp's argument.
  point_services_at(L"https://www.googleapis.com", L"http://127.0.0.1:8123");
  std::string lines;
  // Thirty entries, more than the 25 a search asks for, are all expected back, so a playlist is
  // listed whole.
  for (int i = 1; i <= 30; ++i) lines += ytdlp_line("p" + std::to_string(i), "Entry " + std::to_string(i), "Chan");
  fake->print(lines);
  std::vector<YouTubeResult> results;
  std::wstring token = L"stale";
  // The stale token is emptied since a playlist has no further page.
  EXPECT_TRUE(ytdlp_load_playlist(L"PLabc_-1", results, token));
  EXPECT_EQ(results.size(), 30u);
  EXPECT_EQ(token, L"");
  EXPECT_EQ(fake->calls(), std::vector<Call>{Call(
                               {"--flat-playlist", "--dump-json", "http://127.0.0.1:8123/playlist?list=PLabc_-1"})});
}

TEST_F(YouTubeSearch, APlaylistIdThatIsNotPlainNeverReachesYtdlp) {
  fake->print(ytdlp_line("p1", "Entry", "Chan"));
  // Each id fails the plain-id check (a path, an option-like text, a blank, an empty id), and none
  // of them may start yt-dlp.
  for (const wchar_t* id : {L"../../x", L"--exec=rm", L"PL x", L""}) {
    std::vector<YouTubeResult> results;
    std::wstring token;
    EXPECT_FALSE(ytdlp_load_playlist(id, results, token)) << narrow(id);
  }
  EXPECT_TRUE(fake->calls().empty());
}

}  // namespace
