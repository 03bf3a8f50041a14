// The client's text forms: the JSON string scanner, percent encoding, the cleaning of
// texts for yt-dlp, plain ids, pasted links, yt-dlp's lines and the API's pages.
#include "youtube/youtube_links.h"
#include "youtube/youtube_text.h"

#include "fake_ytdlp.h"
#include "platform/win32/win32_system.h"

#include <gtest/gtest.h>

namespace {

using youtube_test::api_item;
using youtube_test::api_page;
using youtube_test::ytdlp_line;

// Converts UTF-8 test text to the wide form the parsers take.
std::wstring w(const std::string& s) { return win32::utf8_to_wstring(s); }
// The reverse conversion, used only to make failure messages readable.
std::string youtube_test_narrow(const std::wstring& s) { return win32::wstring_to_utf8(s); }

TEST(YouTubeText, TheStringScannerReadsQuotedValuesOnly) {
  struct Case {
    const wchar_t* json;
    const wchar_t* key;
    const wchar_t* value;
  };
  // The first match wins over a duplicate key; blanks around the colon are allowed; \" becomes a
  // quote and \n a space, while other escapes stay as written; an unclosed string runs to the end;
  // a number, null, missing or empty value gives empty; subtitle never matches title.
  const Case cases[] = {
      {LR"({"title": "Song"})", L"title", L"Song"},
      {LR"({"title":"Song","title":"Other"})", L"title", L"Song"},
      {LR"({"a": "x", "title" :  "Spaced"})", L"title", L"Spaced"},
      {LR"({"title": "Say \"hi\"\nnow"})", L"title", L"Say \"hi\" now"},
      {LR"({"title": "back\\slash \/ \t \u00e9"})", L"title", LR"(back\\slash \/ \t \u00e9)"},
      {LR"({"title": "open to the end)", L"title", L"open to the end"},
      {LR"({"subtitle": "x"})", L"title", L""},
      {LR"({"duration": 225.0, "title": "Next"})", L"duration", L""},
      {LR"({"channel": null, "uploader": "U"})", L"channel", L""},
      {LR"({"title"})", L"title", L""},
      {LR"({"title": })", L"title", L""},
      {LR"({"title": ""})", L"title", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << youtube_test_narrow(c.json));
    EXPECT_EQ(yt_json_string(c.json, c.key), c.value);
  }
  // yt_json_first passes over a key whose value is empty and takes the next key in order.
  EXPECT_EQ(yt_json_first(LR"({"channel": "", "uploader": "Up"})", {L"channel", L"uploader"}), L"Up");
  EXPECT_EQ(yt_json_first(LR"({"x": "y"})", {L"channel", L"uploader"}), L"");
}

TEST(YouTubeText, PercentEncodingKeepsOnlyUnreservedBytes) {
  // é is the UTF-8 bytes C3 A9, and a character outside the BMP becomes four escapes; only letters
  // and -._~ pass unchanged.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"rock & roll", L"rock%20%26%20roll"},
      {L"\"rock & roll\"", L"%22rock%20%26%20roll%22"},
      {L"caf\u00e9", L"caf%C3%A9"},
      {L"a-b.c_d~e", L"a-b.c_d~e"},
      {L"a+b=c/d?", L"a%2Bb%3Dc%2Fd%3F"},
      {L"\U0001F3B5", L"%F0%9F%8E%B5"},
      {L"", L""},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(percent_encode(text), encoded);
}

TEST(YouTubeText, CleaningRemovesTheSevenCharactersAndKeepsTheRest) {
  // Quotes and & go but the spaces stay, leaving two spaces where " & " was.
  EXPECT_EQ(sanitize_shell_arg(L"\"rock & roll\""), L"rock  roll");
  // The seven removed characters are " % & < > ^ |.
  EXPECT_EQ(sanitize_shell_arg(L"a\"b%c&d<e>f^g|h"), L"abcdefgh");
  // $, ;, single quotes, backticks, spaces and non-ASCII text are all kept.
  EXPECT_EQ(sanitize_shell_arg(L" $x ; 'y' `z` caf\u00e9 "), L" $x ; 'y' `z` caf\u00e9 ");
}

TEST(YouTubeText, OnlyPlainIdsAreUsed) {
  for (const wchar_t* id : {L"dQw4w9WgXcQ", L"PLx-y_Z09", L"a", L"-_"}) EXPECT_TRUE(is_plain_youtube_id(id)) << id;
  // Empty text, a dot, slashes, percent, a space, non-ASCII and a newline each make an id not
  // plain.
  for (const wchar_t* id : {L"", L"../../x", L"a/b", L"a b", L"a.b", L"caf\u00e9", L"a\\b", L"a%2F", L"x\n"})
    EXPECT_FALSE(is_plain_youtube_id(id)) << youtube_test_narrow(id);
}

TEST(YouTubeText, PastedLinksAreReadAsPlaylistChannelOrVideo) {
  enum Kind { kNone, kVideo, kPlaylist, kChannel };
  struct Case {
    const wchar_t* text;
    Kind kind;
    const wchar_t* id;
  };
  // list wins over v; & and # end an id; an empty v or youtu.be path is no link; an empty list
  // marks a playlist yet gives no id; the parser does not check ids, as ../../x shows.
  const Case cases[] = {
      {L"https://www.youtube.com/watch?v=dQw4w9WgXcQ", kVideo, L"dQw4w9WgXcQ"},
      {L"https://www.youtube.com/watch?v=abc&t=42s", kVideo, L"abc"},
      {L"https://www.youtube.com/watch?v=abc#top", kVideo, L"abc"},
      {L"youtube.com/watch?v=abc more words", kVideo, L"abc"},
      {L"https://youtu.be/xyz?t=3", kVideo, L"xyz"},
      {L"https://youtu.be/xyz#x", kVideo, L"xyz"},
      {L"https://www.youtube.com/playlist?list=PL123&index=2", kPlaylist, L"PL123"},
      {L"https://www.youtube.com/watch?v=abc&list=PL9", kPlaylist, L"PL9"},
      {L"https://www.youtube.com/channel/UC123", kChannel, L""},
      {L"https://www.youtube.com/@someone", kChannel, L""},
      {L"https://www.youtube.com/results?search_query=x", kNone, L""},
      {L"https://www.youtube.com/watch?v=", kNone, L""},
      {L"https://youtu.be/", kNone, L""},
      {L"https://www.youtube.com/playlist?list=", kPlaylist, L""},
      {L"https://www.youtube.com/watch?v=../../x", kVideo, L"../../x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(youtube_test_narrow(c.text));
    std::wstring id = L"stale";
    // The outputs start with opposite values, so each case proves the parser set them rather than
    // left them alone.
    bool playlist = true, channel = true;
    const bool read = parse_youtube_url(c.text, id, playlist, channel);
    // Success follows a non-empty id, so channel links are recognised yet return false.
    EXPECT_EQ(read, *c.id != L'\0');
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(playlist, c.kind == kPlaylist);
    EXPECT_EQ(channel, c.kind == kChannel);
  }
}

TEST(YouTubeText, YtdlpLinesGiveResultsAndSkipEverythingElse) {
  // Lines that do not start with a JSON object are skipped (warnings, errors, the blank line, the
  // indented one), and id3 is dropped for having no title.
  const std::string output =
      "WARNING: [youtube] Falling back to generic n function search\n" +
      ytdlp_line("id1", "First", "Chan One") + "ERROR: [youtube] gone: Video unavailable\n" +
      "\n" + "{\"id\": \"id2\", \"fulltitle\": \"Second\", \"uploader\": \"Up\", \"duration_string\": \"1:02:03\"}\r\n" +
      "{\"id\": \"id3\", \"channel\": \"No Title\"}\n" +
      "{\"display_id\": \"id4\", \"title\": \"Fourth\", \"channel_id\": \"UC4\"}\n" +
      "{\"id\": \"id5\", \"title\": \"Say \\\"hi\\\"\\nnow\", \"duration\": 59.9}\n" +
      "   {\"id\": \"indented\", \"title\": \"Not a line of ours\"}\n";
  std::vector<YouTubeResult> results;
  read_ytdlp_lines(w(output), results);
  ASSERT_EQ(results.size(), 4u);
  // 225.0 s gives 3:45 and 59.9 gives 0:59, cut rather than rounded; duration_string is kept as
  // given; display_id stands in for id, fulltitle for title, and uploader or channel_id for
  // channel.
  const struct {
    const wchar_t *id, *title, *channel, *duration;
  } expected[] = {
      {L"id1", L"First", L"Chan One", L"3:45"},
      {L"id2", L"Second", L"Up", L"1:02:03"},
      {L"id4", L"Fourth", L"UC4", L""},
      {L"id5", L"Say \"hi\" now", L"", L"0:59"},
  };
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].id, expected[i].id);
    EXPECT_EQ(results[i].title, expected[i].title);
    EXPECT_EQ(results[i].channel, expected[i].channel);
    EXPECT_EQ(results[i].duration, expected[i].duration);
  }
}

TEST(YouTubeText, AnApiPageGivesEachItemItsOwnTitleAndChannel) {
  // v3 has no title and is dropped; its snippet must not borrow v4's title.
  const std::string body = api_page({api_item("v1", "One", "Chan A"), api_item("v2", "Say \\\"hi\\\"\\nthere", "Chan B"),
                                     // No title of its own: the next item's must not be taken.
                                     R"({"id": {"videoId": "v3"}, "snippet": {"channelTitle": "Chan C"}})",
                                     api_item("v4", "Four", "")},
                                    "NEXT123");
  std::vector<YouTubeResult> results;
  std::wstring token = L"stale";
  EXPECT_TRUE(read_api_search_page(w(body), results, token));
  EXPECT_EQ(token, L"NEXT123");
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].id, L"v1");
  EXPECT_EQ(results[0].title, L"One");
  EXPECT_EQ(results[0].channel, L"Chan A");
  EXPECT_EQ(results[1].title, L"Say \"hi\" there");
  EXPECT_EQ(results[1].channel, L"Chan B");
  EXPECT_EQ(results[2].id, L"v4");
  // An empty channelTitle stays empty.
  EXPECT_EQ(results[2].channel, L"");
  // An API page holds no duration, so each result leaves it empty.
  for (const YouTubeResult& r : results) EXPECT_EQ(r.duration, L"");
}

TEST(YouTubeText, AnApiAnswerWithoutItemsIsNoPage) {
  std::vector<YouTubeResult> results;
  std::wstring token;
  const std::string error = R"({"error": {"code": 403, "message": "quotaExceeded", "nextPageToken": "T"}})";
  // An error body has no items, so reading fails, yet the token is still read from it.
  EXPECT_FALSE(read_api_search_page(w(error), results, token));
  EXPECT_EQ(token, L"T");  // read whatever else the body holds
  // An empty body fails and empties the token.
  EXPECT_FALSE(read_api_search_page(L"", results, token));
  EXPECT_EQ(token, L"");
  // An empty items array is a valid page with no results.
  EXPECT_TRUE(read_api_search_page(w(api_page({}, "")), results, token));
  EXPECT_TRUE(results.empty());
}

}  // namespace
