// Reading RSS feeds: the markup scanners on their own, then real-shaped feeds fetched
// from a local server (CDATA, references, both quote forms, a redirect, a feed behind
// Basic authentication) and the counters the diagnostics report shows.
#include "podcast_test_support.h"
#include "podcasts/feed_markup.h"
#include "podcasts/feed_reader.h"

#include <gtest/gtest.h>

namespace {

using namespace podcast_test;

// xml_tag_text gives the text of the first element whose name matches exactly. It skips
// attributes, and a '>' inside a quoted value does not end the start tag. Blanks are kept. When
// CDATA is present, only the CDATA part is returned, and references inside it are still decoded.
// Named, decimal and hex references are decoded once. Zero, surrogate, out-of-range, malformed and
// unknown references are left as written. An empty or self-closing first match gives "" and is not
// passed over for a later one.
TEST(FeedMarkup, ElementTexts) {
  struct Case {
    std::wstring text;
    std::wstring name;
    std::wstring expected;
  };
  // "&amp;amp;" yields "&amp;" because the '&' produced by decoding is not read again as the start
  // of a new reference.
  const Case cases[] = {
      {L"<title>A</title>", L"title", L"A"},
      {L"<title type=\"html\">A</title>", L"title", L"A"},
      {L"<title href=\"x/\" note='a>b'>A</title>", L"title", L"A"},
      {L"<title>  spaced  </title>", L"title", L"  spaced  "},
      {L"<title><![CDATA[Tom &amp; Jerry]]></title>", L"title", L"Tom & Jerry"},
      {L"<title>x<![CDATA[y]]>z</title>", L"title", L"y"},
      {L"<title><![CDATA[<b>bold</b> & more]]></title>", L"title", L"<b>bold</b> & more"},
      {L"<title>Rock &amp; Roll &lt;Live&gt; &quot;1&quot; &apos;2&apos;&nbsp;!</title>", L"title",
       L"Rock & Roll <Live> \"1\" '2' !"},
      {L"<title>It&#8217;s &#x2019; &#X2019;</title>", L"title", L"It\u2019s \u2019 \u2019"},
      {L"<title>&#128512; &#x1F600;</title>", L"title", L"\U0001F600 \U0001F600"},
      {L"<title>&#0; &#xD800; &#x110000; &#12a; &#; &#x;</title>", L"title",
       L"&#0; &#xD800; &#x110000; &#12a; &#; &#x;"},
      {L"<title>&amp;amp; &amp;lt;</title>", L"title", L"&amp; &lt;"},  // what a reference gives is not read again
      {L"<title>AT&T &unknown; & &amp</title>", L"title", L"AT&T &unknown; & &amp"},
      {L"<titles>no</titles><title>yes</title>", L"title", L"yes"},
      {L"<itunes:title>no</itunes:title><title>yes</title>", L"title", L"yes"},
      {L"<title/><title>later</title>", L"title", L""},
      {L"<title>never closed", L"title", L""},
      {L"<title", L"title", L""},
      {L"no element", L"title", L""},
      {L"<pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate>", L"pubDate", L"Mon, 01 Jan 2024 10:00:00 +0000"},
  };
  // Every case runs even after a failure, and the trace names the input that failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.text));
    EXPECT_EQ(xml_tag_text(c.text, c.name), c.expected);
  }
}

// enclosure_url takes the url attribute of the first <enclosure> element that has one. Either
// quote form works, blanks around '=' are allowed, and references are decoded. The element name
// and the attribute name must both match whole, so "enclosures" and "xurl" do not count. A url on
// some other element never stands in for a missing one. An unclosed quote gives "".
TEST(FeedMarkup, EnclosureUrls) {
  struct Case {
    const char* name;
    std::wstring item;
    std::wstring url;
  };
  const Case cases[] = {
      {"double quotes", L"<item><enclosure url=\"http://a/1.mp3\" length=\"5\" type=\"audio/mpeg\"/></item>",
       L"http://a/1.mp3"},
      {"single quotes", L"<item><enclosure type='audio/mpeg' url='http://a/2.mp3'/></item>", L"http://a/2.mp3"},
      {"blanks around the equals sign", L"<item><enclosure url = \"http://a/3.mp3\" /></item>", L"http://a/3.mp3"},
      {"an escaped ampersand", L"<item><enclosure url=\"http://a/e.mp3?a=1&amp;b=2\"/></item>",
       L"http://a/e.mp3?a=1&b=2"},
      {"a numeric reference", L"<item><enclosure url=\"http://a/caf&#233;.mp3\"/></item>", L"http://a/caf\u00e9.mp3"},
      {"the enclosure's own url, not a later element's",
       L"<item><enclosure url='http://a/own.mp3'/><media:content url=\"http://a/video.mp4\"/></item>",
       L"http://a/own.mp3"},
      {"no url on the enclosure",
       L"<item><enclosure type=\"audio/mpeg\"/><media:content url=\"http://a/v.mp4\"/></item>", L""},
      {"the first enclosure that has one", L"<item><enclosure length=\"1\"/><enclosure url=\"http://a/4.mp3\"/></item>",
       L"http://a/4.mp3"},
      {"a longer name ending in url", L"<item><enclosure xurl=\"http://a/x.mp3\"/></item>", L""},
      {"a quote inside the other kind", L"<item><enclosure url=\"http://a/it's.mp3\"/></item>", L"http://a/it's.mp3"},
      {"unclosed", L"<item><enclosure url=\"http://a/5.mp3</item>", L""},
      {"an element whose name only begins so", L"<item><enclosures url=\"http://a/6.mp3\"/></item>", L""},
      {"none", L"<item><title>A</title></item>", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(enclosure_url(c.item), c.url);
  }
}

// xml_attribute matches the whole attribute name, case-sensitively. It passes over other
// attributes, including bare names and names that merely end in the wanted one. It reads quoted
// and unquoted values and decodes references. An empty value, an unclosed quote or a missing
// attribute all give "".
TEST(FeedMarkup, AttributeValues) {
  struct Case {
    std::wstring tag;
    std::wstring name;
    std::wstring value;
  };
  const Case cases[] = {
      {L"<outline text=\"A\" xmlUrl=\"http://a/f\"/>", L"xmlUrl", L"http://a/f"},
      {L"<outline text='A &amp; B'>", L"text", L"A & B"},
      {L"<outline title=\"x\" text=\"y\">", L"text", L"y"},
      {L"<outline subtext=\"no\" text=\"yes\">", L"text", L"yes"},
      {L"<outline text=\"a > b\">", L"text", L"a > b"},
      {L"<outline text=plain>", L"text", L"plain"},
      {L"<outline checked text=\"after a bare name\">", L"text", L"after a bare name"},
      {L"<outline Text=\"case\">", L"text", L""},
      {L"<outline text=\"\">", L"text", L""},
      {L"<outline text=\"open", L"text", L""},
      {L"<outline>", L"text", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.tag));
    EXPECT_EQ(xml_attribute(c.tag, c.name), c.value);
  }
}

// Lower-case <br> in its three spellings gives one CR LF, </div> gives one and </p> gives two.
// Every other tag, including upper-case BR and /P, is dropped without a break. Lone CRs become CR
// LF. Any run of more than two line breaks collapses to one blank line, so "a<br><br><br><br>b"
// produces four CR LFs and comes out as "a\r\n\r\nb". A '<' that starts no tag is kept.
TEST(FeedMarkup, DescriptionsAsPlainText) {
  struct Case {
    std::wstring markup;
    std::wstring text;
  };
  const Case cases[] = {
      {L"a<br/>b</p>c&amp;d", L"a\r\nb\r\n\r\nc&d"},
      {L"<p>One</p><p>Two</p>", L"One\r\n\r\nTwo\r\n\r\n"},
      {L"x<br>y<br />z</div>w", L"x\r\ny\r\nz\r\nw"},
      {L"a<br><br><br><br>b", L"a\r\n\r\nb"},
      {L"<a href=\"http://x\">link</a> &lt;b&gt; &quot;q&quot; &apos;s&#39; &nbsp;.", L"link <b> \"q\" 's'  ."},
      {L"a<BR>b</P>c", L"abc"},
      {L"already\r\nbroken", L"already\r\nbroken"},
      {L"a\r\n\r\n\r\n\r\nb\r\n", L"a\r\n\r\nb\r\n"},
      {L"a\r\n\r\n<br>\r\nb", L"a\r\n\r\nb"},
      {L"a\r\rb\rc", L"a\r\n\r\nb\r\nc"},
      {L"a</p>\r\n\r\nb", L"a\r\n\r\nb"},
      {L"a < b and more", L"a < b and more"},
      {L"&amp;lt;", L"&lt;"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.markup));
    EXPECT_EQ(html_to_plain_text(c.markup), c.text);
  }
}

// read_feed writes the channel title only when <channel><title> comes before the first item. That
// is why an RSS 1.0 channel closed before its items still names the feed, while a page title or an
// Atom title does not. item_count counts every <item> opening, an unclosed one included but not
// <items>. An episode is kept only when its item has both a title and an enclosure url.
TEST(FeedReading, ItemsCountersAndTheChannelTitle) {
  struct Case {
    const char* name;
    std::wstring body;
    std::wstring title;  // "?" when left as it was
    int items;
    std::vector<std::wstring> titles;
  };
  const Case cases[] = {
      {"one bare item", L"<item><title>A</title><enclosure url=\"http://a/1.mp3\"/></item>", L"?", 1, {L"A"}},
      {"an item without audio counts but is not kept",
       L"<channel><title>C</title><item><title>A</title></item><item><title>B</title><enclosure "
       L"url='http://a/b.mp3'/></item></channel>",
       L"C", 2, {L"B"}},
      {"an item without a title", L"<item><enclosure url=\"http://a/1.mp3\"/></item>", L"?", 1, {}},
      {"an unclosed item ends the scan",
       L"<item><title>A</title><enclosure url=\"u\"/></item><item><title>B</title><enclosure url=\"v\"/>", L"?", 2,
       {L"A"}},
      {"elements that only begin with item",
       L"<channel><title>C</title><items><li/></items><item><title>A</title><enclosure url=\"u\"/></item></channel>",
       L"C", 1, {L"A"}},
      {"a first item before the channel's title",
       L"<channel><item><title>A</title><enclosure url=\"u\"/></item><title>Late</title></channel>", L"?", 1, {L"A"}},
      {"items after the channel (RSS 1.0)",
       L"<rdf:RDF><channel rdf:about=\"x\"><title>Old &amp; Good</title></channel><item><title>A</title><enclosure "
       L"url=\"u\"/></item></rdf:RDF>",
       L"Old & Good", 1, {L"A"}},
      {"an HTML page", L"<html><head><title>Not a feed</title></head></html>", L"?", 0, {}},
      {"an Atom feed",
       L"<feed><title>Atom</title><entry><title>A</title><link rel=\"enclosure\" href=\"u\"/></entry></feed>", L"?", 0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The title starts as "?" so the test can tell whether read_feed wrote it.
    std::wstring title = L"?";
    const FeedContents feed = read_feed(c.body, title);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(feed.item_count, c.items);
    std::vector<std::wstring> titles;
    // Only the titles are compared here; the other episode fields are checked by the fetch tests.
    for (const PodcastEpisode& e : feed.episodes) titles.push_back(e.title);
    EXPECT_EQ(titles, c.titles);
  }
}

// A feed as hosts serve them: XML declaration, namespaces, CDATA, references, both
// quote forms, episode notes in HTML.
const std::string kFeed = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"
     xmlns:content="http://purl.org/rss/1.0/modules/content/">
  <channel>
    <title><![CDATA[Night & Day Radio]]></title>
    <link>https://example.org/</link>
    <itunes:author>Ann &amp; Bob</itunes:author>
    <image><url>https://example.org/art.jpg</url><title>Night &amp; Day Radio</title></image>
    <item>
      <title><![CDATA[Episode 3: Caf&eacute; &amp; Crème]]></title>
      <description><![CDATA[<p>Notes with <a href="https://example.org">a link</a>.</p>]]></description>
      <pubDate>Tue, 02 Jan 2024 08:00:00 +0000</pubDate>
      <enclosure url="https://cdn.example.org/ep3.mp3?token=a1&amp;id=3" length="123456" type="audio/mpeg"/>
      <itunes:duration>00:42:00</itunes:duration>
    </item>
    <item>
      <title>Episode 2: It&#8217;s &#x201C;live&#x201D;</title>
      <description>Plain notes</description>
      <pubDate>Mon, 01 Jan 2024 08:00:00 +0000</pubDate>
      <enclosure length='654321' type='audio/mpeg' url='https://cdn.example.org/ep2.mp3'/>
    </item>
    <item>
      <title>Trailer</title>
      <link>https://example.org/trailer</link>
    </item>
  </channel>
</rss>
)";

// The fixture provides the local server_ that each test programs with its paths.
class FeedFetch : public PodcastTest {};

// The stale episode must disappear, which shows that fetch_feed replaces the list rather than
// appending to it. The title comes from the channel's CDATA title, not the image's. The trailer
// has no enclosure, so it is counted among the 3 items but is not one of the 2 episodes.
TEST_F(FeedFetch, ARealShapedFeedGivesItsEpisodesInOrder) {
  server_.answer("/feed.xml", kFeed);
  std::wstring title;
  std::vector<PodcastEpisode> episodes{PodcastEpisode{L"stale", L"", L"x", L""}};
  FeedDiagnostics d;
  ASSERT_TRUE(fetch_feed(server_.url("/feed.xml"), title, episodes, L"", L"", &d));
  EXPECT_EQ(title, L"Night & Day Radio");
  ASSERT_EQ(episodes.size(), 2u);
  // Inside CDATA, "&amp;" is decoded but the unknown "&eacute;" stays as written, and the UTF-8
  // "è" is read as U+00E8.
  EXPECT_EQ(episodes[0].title, L"Episode 3: Caf&eacute; & Cr\u00e8me");
  EXPECT_EQ(episodes[0].audio_url, L"https://cdn.example.org/ep3.mp3?token=a1&id=3");
  EXPECT_EQ(episodes[0].pub_date, L"Tue, 02 Jan 2024 08:00:00 +0000");
  // The description is kept as raw HTML; turning it into plain text is a separate call, shown on
  // the next line.
  EXPECT_EQ(episodes[0].description, L"<p>Notes with <a href=\"https://example.org\">a link</a>.</p>");
  EXPECT_EQ(html_to_plain_text(episodes[0].description), L"Notes with a link.\r\n\r\n");
  EXPECT_EQ(episodes[1].title, L"Episode 2: It\u2019s \u201Clive\u201D");
  EXPECT_EQ(episodes[1].audio_url, L"https://cdn.example.org/ep2.mp3");
  EXPECT_EQ(episodes[1].description, L"Plain notes");
  EXPECT_EQ(d.http_status, 200u);
  EXPECT_EQ(d.item_tag_count, 3);
  EXPECT_EQ(d.episodes_extracted, 2);
  // bytes_received counts the response body exactly as it was served.
  EXPECT_EQ(d.bytes_received, kFeed.size());
}

// Each case has to reach the same feed. In one, an absolute redirect leads to a second server. In
// another, Basic credentials are sent. In the third, a relative redirect is followed and the
// credentials are then sent to the path it names. Diagnostics may be nullptr.
TEST_F(FeedFetch, AFeedBehindARedirectOrAPassword) {
  FeedServer cdn;
  cdn.answer("/feeds/moved.xml", kFeed);
  server_.redirect("/moved.xml", cdn.base() + "/feeds/moved.xml");
  server_.redirect("/local-move.xml", "/members.xml");
  server_.guard("/members.xml", kFeed, "member", "open sesame");
  struct Case {
    const char* name;
    std::string path;
    std::wstring user, password;
  };
  const Case cases[] = {
      {"moved to another server", "/moved.xml", L"", L""},
      {"behind Basic authentication", "/members.xml", L"member", L"open sesame"},
      {"moved on the same server, then a password", "/local-move.xml", L"member", L"open sesame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring title;
    std::vector<PodcastEpisode> episodes;
    EXPECT_TRUE(fetch_feed(server_.url(c.path), title, episodes, c.user, c.password, nullptr));
    EXPECT_EQ(title, L"Night & Day Radio");
    ASSERT_EQ(episodes.size(), 2u);
    EXPECT_EQ(episodes[1].audio_url, L"https://cdn.example.org/ep2.mp3");
  }
}

// A refused login returns false, leaves the title untouched and empties the episodes. The report
// records status 401 and the size of the refusal page, and its counters stay 0.
TEST_F(FeedFetch, TheWrongPasswordGivesTheReportOfTheRefusal) {
  server_.guard("/members.xml", kFeed, "member", "open sesame");
  const std::wstring url = server_.url("/members.xml");
  const std::string page = "<html><body><h1>401 Unauthorized</h1></body></html>";
  std::wstring title = L"kept";
  std::vector<PodcastEpisode> episodes;
  FeedDiagnostics d;
  EXPECT_FALSE(fetch_feed(url, title, episodes, L"member", L"wrong", &d));
  EXPECT_EQ(title, L"kept");
  EXPECT_TRUE(episodes.empty());
  // The refusal page is shorter than 400 characters, so the preview holds all of it.
  EXPECT_EQ(format_feed_diagnostics(url, d), L"Feed URL:\r\n" + url +
                                                 L"\r\n\r\n"
                                                 L"HTTP status: 401\r\n"
                                                 L"Bytes received: " +
                                                 std::to_wstring(page.size()) +
                                                 L"\r\n"
                                                 L"<item> tags in XML: 0\r\n"
                                                 L"Episodes extracted (had audio URL + title): 0\r\n"
                                                 L"\r\nResponse preview (first 400 chars):\r\n" +
                                                 wide(page));
}

// A 200 answer with an empty body still fails. The status is recorded and the episodes are
// cleared, but the title and the two preset counters of 7 are left exactly as they were.
TEST_F(FeedFetch, AFailedFetchLeavesTheCountersAndTheTitleAlone) {
  server_.answer("/empty.xml", "", 200, "application/rss+xml");
  std::wstring title = L"kept";
  std::vector<PodcastEpisode> episodes{PodcastEpisode{L"stale", L"", L"x", L""}};
  FeedDiagnostics d;
  d.item_tag_count = 7;
  d.episodes_extracted = 7;
  EXPECT_FALSE(fetch_feed(server_.url("/empty.xml"), title, episodes, L"", L"", &d));
  EXPECT_TRUE(episodes.empty());
  EXPECT_EQ(title, L"kept");
  EXPECT_EQ(d.http_status, 200u);
  EXPECT_EQ(d.item_tag_count, 7);
  EXPECT_EQ(d.episodes_extracted, 7);
}

}  // namespace
