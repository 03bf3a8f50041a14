// From a search result to a stream: the PLS and M3U readers, following playlists over
// the network, iHeart's station records and the chooser popup.
#include "directory_answers.h"
#include "radio/iheart_streams.h"
#include "radio/radio_playlist.h"
#include "radio/station_streams.h"
#include "radio/stream_chooser.h"
#include "radio_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace radio_test;

// Turns each candidate into one "label = url" string so that a whole list compares with a single
// EXPECT_EQ, and a failure prints both sides readably.
std::vector<std::string> describe(const std::vector<StreamCandidate>& candidates) {
  std::vector<std::string> out;
  for (const StreamCandidate& c : candidates) out.push_back(narrow(c.label) + " = " + narrow(c.url));
  return out;
}

// The extension is compared case-insensitively and must end the path. A query after it still
// counts, but a fragment, a trailing slash or extra letters do not. A name made of the extension
// alone, such as ".pls", is not a playlist.
TEST(PlaylistUrls, OnlyThePathsEndCounts) {
  struct Case {
    std::wstring url;
    bool playlist;
  };
  const Case cases[] = {
      {L"http://a/listen.pls", true},
      {L"http://a/LISTEN.PLS", true},
      {L"http://a/x.m3u", true},
      {L"http://a/x.M3U8?token=1&b=2", true},
      {L"http://a/x.m3u8x", false},
      {L"http://a/x.m3u8/", false},
      {L".pls", false},
      {L"x.pls", true},
      {L".m3u8", false},
      {L"a.m3u8", true},
      {L"http://opml.example/Tune.ashx?id=s1&f=x.pls", false},
      {L"http://a/x.pls#part", false},
      {L"http://a/stream.mp3", false},
      {L"", false},
  };
  // The URL streamed into the message names the row that failed, since one test holds every case.
  for (const Case& c : cases) EXPECT_EQ(is_playlist_url(c.url), c.playlist) << narrow(c.url);
}

TEST(PlaylistBodies, FirstUrlTakesFile1OrTheFirstHttpLine) {
  struct Case {
    const char* name;
    std::string body;
    std::wstring url;
  };
  const Case cases[] = {
      {"PLS", "[playlist]\nNumberOfEntries=2\nFile1=http://a/one\nFile2=http://a/two\n", L"http://a/one"},
      {"PLS in capitals keeps the URL's case", "[PLAYLIST]\r\nFILE1= \thttp://A/One.MP3 \t\r\n", L"http://A/One.MP3"},
      {"PLS without line end", "[playlist]\nFile1=http://a/last", L"http://a/last"},
      {"blank File1 falls to the lines", "[playlist]\nFile1=  \nFile2=http://a/two\nhttp://a/line\n",
       L"http://a/line"},
      {"blank File1 and no line", "[playlist]\nFile1=\nFile2=http://a/two\n", L""},
      {"File1 before the section still counts", "File1=http://a/early\n[playlist]\n", L"http://a/early"},
      {"M3U", "#EXTM3U\n#EXTINF:-1,Radio\n  http://a/stream  \r\n", L"http://a/stream"},
      {"https line", "https://a/secure\n", L"https://a/secure"},
      {"other lines skipped", "rtsp://a/x\nftp://a/y\nHTTP://a/upper\nhttp://a/lower\n", L"http://a/lower"},
      {"comment lines skipped", "#http://a/commented\nhttp://a/real\n", L"http://a/real"},
      {"UTF-8 kept", "http://a/caf\xc3\xa9\n", L"http://a/caf\u00e9"},
      {"nothing", "<html>no playlist</html>", L""},
      {"empty", "", L""},
  };
  // The row name in the message tells which body broke when a parser change moves several rows at
  // once.
  for (const Case& c : cases) EXPECT_EQ(playlist_first_url(c.body), c.url) << c.name;
}

// An entry without a title gets "Stream N". For PLS, N is the entry's own number; for M3U, N
// counts accepted URL lines only, so skipped lines leave no gaps.
TEST(PlaylistBodies, EntriesComeWithTheirTitles) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> entries;
  };
  // These rows pin the PLS numbering: File25 after File1 is dropped, while File20 after File2 is
  // kept with its title. A PLS body with no File keys is read line by line as M3U. An #EXTINF
  // title belongs only to the next URL and survives blank, other and empty-title lines in between.
  // Text after the first comma is kept raw, blanks and commas included. "#extinf" in lower case is
  // an ordinary comment.
  const Case cases[] = {
      {"PLS with the second title missing",
       "[playlist]\nFile1=http://a/1\nTitle1=First\nFile2=http://a/2\nFile3=http://a/3\nTitle3= Third \n",
       {"First = http://a/1", "Stream 2 = http://a/2", "Third = http://a/3"}},
      {"PLS numbered 1 and 25", "[playlist]\nFile1=http://a/1\nFile25=http://a/25\n", {"Stream 1 = http://a/1"}},
      {"PLS numbered 2 and 20", "[playlist]\nFile2=http://a/2\nFile20=http://a/20\nTitle20=Twenty\n",
       {"Stream 2 = http://a/2", "Twenty = http://a/20"}},
      {"PLS keys in capitals", "[Playlist]\r\nFILE1=http://a/Up\r\nTITLE1=Upper\r\n", {"Upper = http://a/Up"}},
      {"PLS without entries reads as M3U", "[playlist]\nNumberOfEntries=0\nhttp://a/line\n",
       {"Stream 1 = http://a/line"}},
      {"M3U with a title, a blank line and a URL", "#EXTM3U\n#EXTINF:-1,Jazz Radio\n\nhttp://a/jazz\n",
       {"Jazz Radio = http://a/jazz"}},
      {"M3U without titles", "http://a/1\nhttp://a/2\n", {"Stream 1 = http://a/1", "Stream 2 = http://a/2"}},
      {"title goes to the next URL only", "#EXTINF:0,One\nhttp://a/1\nhttp://a/2\n",
       {"One = http://a/1", "Stream 2 = http://a/2"}},
      {"blanks after the comma stay", "#EXTINF:0,  Spaced, with comma\nhttp://a/1\n", {"  Spaced, with comma = http://a/1"}},
      {"nothing after the comma keeps the title", "#EXTINF:0,Kept\n#EXTINF:0,\nhttp://a/1\n", {"Kept = http://a/1"}},
      {"other lines keep the title", "#EXTINF:0,Kept\nnot a url\n#EXTVLCOPT:x\nhttp://a/1\n", {"Kept = http://a/1"}},
      {"lower-case extinf is a comment", "#extinf:0,Lost\nhttp://a/1\n", {"Stream 1 = http://a/1"}},
      {"counter counts entries only", "skip\nhttp://a/1\nskip\nhttp://a/2\n",
       {"Stream 1 = http://a/1", "Stream 2 = http://a/2"}},
      {"CR LF lines", "#EXTINF:1,Dos\r\nhttp://a/dos\r\n", {"Dos = http://a/dos"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(parse_playlist_entries(c.body)), c.entries) << c.name;
}

// Each test gets its own playlist server, so answers and recorded requests never leak between
// tests.
class StreamResolution : public RadioTest {
 protected:
  // Its targets() record which paths were fetched, in order, and that order is what the depth
  // tests assert.
  AnswerServer playlists_;
};

// The chain outer.m3u, middle.pls, inner.m3u8 is three fetches. The URL read from the third body,
// fourth.m3u, is returned as it stands even though it is itself a playlist, and fourth.m3u is
// never requested. A missing path gets the server's 404 page and yields "".
TEST_F(StreamResolution, PlaylistUrlsAreFollowedForThreeFetchesAtMost) {
  const std::string base = playlists_.base();
  playlists_.answer("/direct.pls", "[playlist]\nFile1=http://s/direct.mp3\n", 200, "audio/x-scpls");
  playlists_.answer("/outer.m3u", base + "/middle.pls\n", 200, "audio/x-mpegurl");
  playlists_.answer("/middle.pls", "[playlist]\nFile1=" + base + "/inner.m3u8\n", 200, "audio/x-scpls");
  playlists_.answer("/inner.m3u8", base + "/fourth.m3u\n", 200, "audio/x-mpegurl");
  playlists_.answer("/fourth.m3u", "http://s/too-deep.mp3\n", 200, "audio/x-mpegurl");
  playlists_.answer("/two.m3u", base + "/direct.pls\n", 200, "audio/x-mpegurl");
  playlists_.answer("/nothing.pls", "[playlist]\nNumberOfEntries=0\n", 200, "audio/x-scpls");
  playlists_.answer("/empty.m3u", "", 200, "audio/x-mpegurl");
  struct Case {
    std::string path;
    std::string url;
    std::vector<std::string> fetched;
  };
  // Each row gives the start path, the expected stream ("" for none) and the exact fetch sequence.
  // For example, /two.m3u costs two fetches and ends at direct.pls's File1.
  const Case cases[] = {
      {"/direct.pls", "http://s/direct.mp3", {"/direct.pls"}},
      {"/two.m3u", "http://s/direct.mp3", {"/two.m3u", "/direct.pls"}},
      {"/outer.m3u", base + "/fourth.m3u", {"/outer.m3u", "/middle.pls", "/inner.m3u8"}},
      {"/nothing.pls", "", {"/nothing.pls"}},
      {"/empty.m3u", "", {"/empty.m3u"}},
      {"/missing.pls", "", {"/missing.pls"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Clears the recorded requests (the answers stay), so targets() holds only this case's
    // fetches.
    playlists_.forget();
    EXPECT_EQ(narrow(resolve_playlist_url(playlists_.url(c.path))), c.url);
    EXPECT_EQ(playlists_.targets(), c.fetched);
  }
}

// A play list cut short would offer the first streams as if they were all.
TEST_F(StreamResolution, APlaylistCutShortGivesNoStream) {
  // The body holds two entries, so an early stop after File1 would still find a URL; only a check
  // on the whole body makes the result empty.
  const std::string pls = "[playlist]\nFile1=http://s/a\nTitle1=A\nFile2=http://s/b\n";
  // The header promises 100000 bytes but far fewer arrive, so the reader sees a body that ends
  // early.
  test_http::CannedServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + pls);
  const std::wstring url = cut.wbase() + L"/cut.pls";
  EXPECT_EQ(narrow(resolve_playlist_url(url)), "");
  // The entry list must also be empty, not just the first two entries.
  EXPECT_EQ(describe(fetch_playlist_entries(url)), std::vector<std::string>{});
  // The same body with a matching Content-Length resolves normally, so the empty result above
  // comes from the length mismatch alone.
  test_http::CannedServer whole("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(pls.size()) + "\r\n\r\n" +
                                pls);
  EXPECT_EQ(narrow(resolve_playlist_url(whole.wbase() + L"/whole.pls")), "http://s/a");
}

TEST_F(StreamResolution, PlaylistEntriesAreDistinctStreamsOneLevelDeep) {
  const std::string base = playlists_.base();
  playlists_.answer("/dupes.pls",
                    "[playlist]\nFile1=http://s/a\nTitle1=A\nFile2=http://s/b\nTitle2=B\nFile3=http://s/a\nTitle3=A "
                    "again\nFile4=http://s/A\nTitle4=Upper A\n");
  playlists_.answer("/wrapper.m3u", "#EXTINF:-1,Wrapper\n" + base + "/dupes.pls\n");
  playlists_.answer("/double.m3u", base + "/wrapper.m3u\n");
  playlists_.answer("/mixed.m3u", "#EXTINF:-1,Direct\nhttp://s/direct\n#EXTINF:-1,Nested\n" + base + "/dupes.pls\n");
  playlists_.answer("/broken-inner.m3u", base + "/missing-inner.pls\n");
  struct Case {
    std::string path;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"/dupes.pls", {"A = http://s/a", "B = http://s/b", "Upper A = http://s/A"}},
      {"/wrapper.m3u", {"A = http://s/a", "B = http://s/b", "Upper A = http://s/A"}},
      {"/double.m3u", {}},  // the second level is a playlist again: left out
      {"/mixed.m3u", {"Direct = http://s/direct"}},
      {"/broken-inner.m3u", {}},
      {"/missing.m3u", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(describe(fetch_playlist_entries(playlists_.url(c.path))), c.entries);
  }
}

// The eight iHeart stream fields, written in the order the listing presents them. Each row below
// is wrapped into a record by iheart_record.
const std::string kAllStreams =
    "\"shoutcast_stream\":\"http://s/sc\",\"secure_shoutcast_stream\":\"https://s/sc\",\"pls_stream\":\"http://s/"
    "x.pls\",\"hls_stream\":\"http://s/x.m3u8\",\"stw_stream\":\"http://s/stw\",\"flv_stream\":\"http://s/flv\","
    "\"secure_pls_stream\":\"https://s/x.pls\",\"secure_hls_stream\":\"https://s/x.m3u8\"";

// Listing follows a fixed kind order whatever the JSON order. Equal URLs collapse into the first
// kind, and empty fields are skipped. Resolving takes the first usable kind, but never STW or FLV,
// so a record with only those kinds resolves to "" yet still lists both.
TEST_F(StreamResolution, IheartRecordsOfferTheirStreamsInAFixedOrder) {
  struct Case {
    const char* name;
    std::string streams;
    std::string first;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"all eight, written in another order",
       "\"secure_hls_stream\":\"https://s/x.m3u8\",\"flv_stream\":\"http://s/flv\",\"stw_stream\":\"http://s/stw\","
       "\"hls_stream\":\"http://s/x.m3u8\",\"pls_stream\":\"http://s/x.pls\",\"secure_pls_stream\":\"https://s/"
       "x.pls\",\"secure_shoutcast_stream\":\"https://s/sc\",\"shoutcast_stream\":\"http://s/sc\"",
       "http://s/sc",
       {"Shoutcast = http://s/sc", "Shoutcast (Secure) = https://s/sc", "PLS = http://s/x.pls",
        "HLS = http://s/x.m3u8", "STW = http://s/stw", "FLV = http://s/flv", "PLS (Secure) = https://s/x.pls",
        "HLS (Secure) = https://s/x.m3u8"}},
      {"the same URL twice", "\"shoutcast_stream\":\"http://s/same\",\"secure_shoutcast_stream\":\"http://s/same\"",
       "http://s/same", {"Shoutcast = http://s/same"}},
      {"empty ones skipped", "\"shoutcast_stream\":\"\",\"hls_stream\":\"http://s/h.m3u8\"", "http://s/h.m3u8",
       {"HLS = http://s/h.m3u8"}},
      {"only kinds a single stream never takes", "\"stw_stream\":\"http://s/stw\",\"flv_stream\":\"http://s/flv\"", "",
       {"STW = http://s/stw", "FLV = http://s/flv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer is replaced before forget(), since forget() only clears the recorded requests.
    iheart_.answer("/api/v2/content/liveStations/1469", iheart_record("1469", c.streams));
    iheart_.forget();
    EXPECT_EQ(narrow(iheart_resolve_stream(L"1469")), c.first);
    EXPECT_EQ(describe(iheart_list_streams(L"1469")), c.listed);
    const auto seen = iheart_.seen();
    // Exactly two requests: one for resolve and one for list, so the second call reuses nothing
    // from the first.
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& s : seen) {
      EXPECT_EQ(s.target, "/api/v2/content/liveStations/1469");
      // Each request carries two Accept header values, in this order.
      EXPECT_EQ(s.values("Accept"), (std::vector<std::string>{"*/*", "application/json"}));
    }
  }
  // A record without streams, and no record.
  iheart_.answer("/api/v2/content/liveStations/7", "{\"total\":1,\"hits\":[{\"id\":7,\"name\":\"Quiet\"}]}");
  // Id 7 returns a record with no stream fields; id 8 has no answer and gets a 404. Both end
  // empty.
  EXPECT_EQ(iheart_resolve_stream(L"7"), L"");
  EXPECT_TRUE(iheart_list_streams(L"7").empty());
  EXPECT_EQ(iheart_resolve_stream(L"8"), L"");
  EXPECT_TRUE(iheart_list_streams(L"8").empty());
}

// Ids with a slash, dots, a control character, a blank, a percent sign, a query, a fragment or a
// non-ASCII letter are refused before any request. Both the iHeart calls and the station-level
// calls that dispatch on kRadioIheartStation refuse them.
TEST_F(StreamResolution, OnlyPlainIheartIdsGoIntoTheRequestPath) {
  const std::wstring ids[] = {L"12/34", L"..", L"../../admin", L"1\n", L"", L"a b", L"%2e%2e", L"1?x=2", L"1#x",
                              L"caf\u00e9"};
  for (const std::wstring& id : ids) {
    SCOPED_TRACE(narrow(id));
    EXPECT_EQ(iheart_resolve_stream(id), L"");
    EXPECT_TRUE(iheart_list_streams(id).empty());
    RadioSearchResult r;
    r.name = L"Bad";
    r.station_id = id;
    r.source_kind = kRadioIheartStation;
    EXPECT_EQ(resolve_station_url(r), L"");
    EXPECT_TRUE(list_station_streams(r).empty());
  }
  // No request at all reached the iHeart server for the refused ids.
  EXPECT_TRUE(iheart_.seen().empty());
  // Letters, digits, "_" and "-" pass, so this id is requested and resolves to the Shoutcast
  // stream.
  iheart_.answer("/api/v2/content/liveStations/Ab_9-z", iheart_record("\"Ab_9-z\"", kAllStreams));
  EXPECT_EQ(iheart_resolve_stream(L"Ab_9-z"), L"http://s/sc");
}

// Direct results go through a playlist only when the URL is one. An unreadable playlist falls back
// to its own URL as a single "Stream". A TuneIn link's body is read as a playlist with nested
// playlists expanded. A dead nested entry drops out but keeps its number ("Stream 2"), and since
// it was the first entry, resolving gives "". An unknown kind such as 7 is treated like a direct
// URL.
TEST_F(StreamResolution, EachKindOfResultBecomesItsStreams) {
  const std::string base = playlists_.base();
  playlists_.answer("/tune", "#EXTM3U\n#EXTINF:-1,Main\nhttp://s/main\n#EXTINF:-1,Backup\nhttp://s/backup\n");
  playlists_.answer("/tune-one", base + "/station.pls\n");
  playlists_.answer("/station.pls", "[playlist]\nFile1=http://s/from-pls\nTitle1=From PLS\n");
  playlists_.answer("/unreachable-inner", "#EXTINF:-1,Inner\n" + base + "/gone.pls\nhttp://s/other\n");
  iheart_.answer("/api/v2/content/liveStations/1469", iheart_record("1469", kAllStreams));
  iheart_.answer("/api/v2/content/liveStations/x.pls", "");  // never asked: not reached for a plain id
  playlists_.answer("/x.pls", "[playlist]\nFile1=http://s/from-iheart-pls\n");
  // Builds a search result with a fixed name; only the kind, URL and station id vary between rows.
  auto result = [](int kind, std::wstring url, std::wstring id = L"") {
    RadioSearchResult r;
    r.name = L"Station";
    r.url = std::move(url);
    r.station_id = std::move(id);
    r.source_kind = kind;
    return r;
  };
  struct Case {
    const char* name;
    RadioSearchResult result;
    std::string url;
    std::vector<std::string> streams;
  };
  const Case cases[] = {
      {"direct stream", result(kRadioDirectStream, L"http://s/direct.mp3"), "http://s/direct.mp3",
       {"Stream = http://s/direct.mp3"}},
      {"direct playlist", result(kRadioDirectStream, playlists_.url("/station.pls")), "http://s/from-pls",
       {"Stream = http://s/from-pls"}},
      {"direct playlist that cannot be read", result(kRadioDirectStream, playlists_.url("/gone.pls")),
       base + "/gone.pls", {"Stream = " + base + "/gone.pls"}},
      {"no URL", result(kRadioDirectStream, L""), "", {}},
      {"TuneIn link", result(kRadioLinkToResolve, playlists_.url("/tune")), "http://s/main",
       {"Main = http://s/main", "Backup = http://s/backup"}},
      {"TuneIn link to a playlist", result(kRadioLinkToResolve, playlists_.url("/tune-one")), "http://s/from-pls",
       {"From PLS = http://s/from-pls"}},
      {"TuneIn link with a dead playlist inside", result(kRadioLinkToResolve, playlists_.url("/unreachable-inner")),
       "", {"Stream 2 = http://s/other"}},  // the dead entry was the first
      {"iHeart", result(kRadioIheartStation, L"", L"1469"), "http://s/sc",
       {"Shoutcast = http://s/sc", "Shoutcast (Secure) = https://s/sc", "PLS = http://s/x.pls",
        "HLS = http://s/x.m3u8", "STW = http://s/stw", "FLV = http://s/flv", "PLS (Secure) = https://s/x.pls",
        "HLS (Secure) = https://s/x.m3u8"}},
      {"other kind", result(7, L"http://s/other-kind"), "http://s/other-kind", {"Stream = http://s/other-kind"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both paths are checked per row: the single stream played directly and the list offered to
    // the chooser.
    EXPECT_EQ(narrow(resolve_station_url(c.result)), c.url);
    EXPECT_EQ(describe(list_station_streams(c.result)), c.streams);
  }
}

// No candidates give "" and one candidate is returned without a menu. Otherwise the menu lists the
// labels in order. The scripted answer is the chosen item's 1-based position, and 0 stands for a
// dismissed menu, which yields "".
TEST_F(StreamResolution, TheChooserOffersEveryStreamByItsLabel) {
  const std::vector<StreamCandidate> three = {
      {L"http://s/1", L"Shoutcast"}, {L"http://s/2", L"PLS"}, {L"http://s/3", L"HLS (Secure)"}};
  struct Case {
    const char* name;
    std::vector<StreamCandidate> candidates;
    int answer;  // -1: no menu expected
    std::wstring chosen;
  };
  const Case cases[] = {
      {"none", {}, -1, L""},
      {"one, without a menu", {{L"http://s/only", L"Stream"}}, -1, L"http://s/only"},
      {"the second", three, 2, L"http://s/2"},
      {"the last", three, 3, L"http://s/3"},
      {"dismissed (Escape)", three, 0, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The modal-loop count before and after shows the popup closed every loop it opened, even when
    // dismissed.
    const int loops_before = win32_test::modal_loops_open();
    // The answer is scripted before the call because the popup blocks until answered.
    if (c.answer >= 0) win32_test::answer_next_popup_menu(c.answer);
    const std::vector<std::wstring> menus_before = win32_test::last_popup_menu_texts();
    EXPECT_EQ(choose_stream_popup(g_main_window, c.candidates), c.chosen);
    EXPECT_EQ(win32_test::modal_loops_open(), loops_before);
    if (c.answer >= 0) {
      EXPECT_EQ(win32_test::last_popup_menu_texts(),
                (std::vector<std::wstring>{L"Shoutcast", L"PLS", L"HLS (Secure)"}));
    }
  }
}

}  // namespace
