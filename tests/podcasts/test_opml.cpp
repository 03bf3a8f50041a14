// OPML import and export: the exact bytes written, a round trip, files from other
// podcast programs, names learned from the feeds, duplicates, and the two commands with
// their file dialogs and announcements.
#include "podcast_test_support.h"
#include "podcasts/opml.h"
#include "podcasts/opml_commands.h"
#include "podcasts/podcast_state.h"
#include "data/database.h"
#include "platform/win32/win32_commdlg.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

namespace {

using namespace podcast_test;

// Only the name and feed URL are set; every other field keeps its default.
PodcastSubscription subscription(const std::wstring& name, const std::wstring& url) {
  PodcastSubscription s;
  s.name = name;
  s.feed_url = url;
  return s;
}

// Name and feed URL of every subscription in the database, by URL.
std::vector<std::pair<std::wstring, std::wstring>> subscribed() {
  // The pairs are (feed_url, name), sorted so comparisons do not depend on load order.
  std::vector<std::pair<std::wstring, std::wstring>> out;
  for (const PodcastSubscription& s : db_podcast_subscriptions_load()) out.emplace_back(s.feed_url, s.name);
  std::sort(out.begin(), out.end());
  return out;
}

class Opml : public PodcastTest {
 protected:
  // The global list is cleared before the base teardown so that no test's subscriptions carry over
  // into the next test.
  void TearDown() override {
    g_podcast_subscriptions.clear();
    PodcastTest::TearDown();
  }
};

// The export starts with a UTF-8 byte order mark. Text escapes & < > " and the apostrophe, while
// xmlUrl escapes & but leaves the apostrophe as is. Non-ASCII is written as UTF-8. One
// announcement follows, and no ".part" file remains afterwards.
TEST_F(Opml, TheExportIsTheseBytes) {
  const std::vector<PodcastSubscription> subscriptions = {
      subscription(L"Tom & Jerry's", L"https://f.example/feed?a=1&b='2'"),
      subscription(L"<Tech> \"News\" \u00e9t\u00e9", L"http://f.example/tech.xml"),
  };
  export_opml_file(wide(path("out.opml")), subscriptions);
  EXPECT_EQ(read_file("out.opml"),
            "\xEF\xBB\xBF"
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<opml version=\"2.0\">\n"
            "  <head>\n"
            "    <title>Sorvelin Podcast Subscriptions</title>\n"
            "  </head>\n"
            "  <body>\n"
            "    <outline type=\"rss\" text=\"Tom &amp; Jerry&apos;s\" "
            "xmlUrl=\"https://f.example/feed?a=1&amp;b='2'\"/>\n"
            "    <outline type=\"rss\" text=\"&lt;Tech&gt; &quot;News&quot; \xc3\xa9t\xc3\xa9\" "
            "xmlUrl=\"http://f.example/tech.xml\"/>\n"
            "  </body>\n"
            "</opml>\n");
  // said() returns what was spoken since its last call, which is why tests also call it alone to
  // discard earlier speech.
  EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tExported 2 subscriptions"}));
  EXPECT_FALSE(std::filesystem::exists(path("out.opml.part")));
}

// A link planted at the temporary name is passed over, never written through.
TEST_F(Opml, AnExportNeverWritesThroughALinkAtItsTemporaryName) {
  // A symbolic link already sits at out.opml.part. The export must still succeed as a regular
  // file, leave both the target and the link untouched, and leave no ".1.part" behind.
  write_file("victim", "precious");
  std::filesystem::create_symlink(path("victim"), path("out.opml.part"));
  export_opml_file(wide(path("out.opml")), {subscription(L"One", L"http://f.example/one.xml")});
  EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tExported 1 subscriptions"}));
  EXPECT_EQ(read_file("victim"), "precious");
  EXPECT_NE(read_file("out.opml").find("xmlUrl=\"http://f.example/one.xml\""), std::string::npos);
  EXPECT_FALSE(std::filesystem::is_symlink(path("out.opml")));
  EXPECT_TRUE(std::filesystem::is_symlink(path("out.opml.part"))) << "someone else's link is left alone";
  EXPECT_FALSE(std::filesystem::exists(path("out.opml.1.part")));
}

// The names and URLs hold literal references, quotes, angle brackets, a non-BMP character, a tab
// and trailing blanks. Each must come back unchanged, which shows that escaping and decoding are
// exact inverses.
TEST_F(Opml, AnExportReadBackGivesTheSameNamesAndUrls) {
  const std::vector<PodcastSubscription> subscriptions = {
      subscription(L"Tom & Jerry's", L"https://f.example/feed?a=1&b='2'"),
      subscription(L"Literally &amp; and &#38;", L"https://f.example/x?q=%20&amp;"),
      subscription(L"a > b < c \"d\"", L"http://f.example/<weird>\"path\""),
      subscription(L"\u65e5\u672c \U0001F3B5 caf\u00e9", L"https://f.example/\u00e9.xml"),
      subscription(L"tab\tand  blanks ", L"http://f.example/ spaced "),
  };
  ASSERT_TRUE(write_opml_file(wide(path("round.opml")), subscriptions));
  const std::vector<OpmlEntry> entries = parse_opml_file(wide(path("round.opml")));
  ASSERT_EQ(entries.size(), subscriptions.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    // Comparing narrowed text makes failure messages readable.
    EXPECT_EQ(narrow(entries[i].name), narrow(subscriptions[i].name));
    EXPECT_EQ(narrow(entries[i].feed_url), narrow(subscriptions[i].feed_url));
  }
}

// What another podcast program writes: folders of outlines, type="rss", references,
// both quote forms, lower-case attribute names, a byte order mark, CR LF lines.
const std::string kForeignOpml =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<!-- exported by another player -->\r\n"
    "<opml version=\"1.0\">\r\n"
    "<head><title>My Podcasts</title><dateCreated>Mon, 01 Jan 2024</dateCreated></head>\r\n"
    "<body>\r\n"
    "  <outline text=\"News &amp; Politics\" title=\"News &amp; Politics\">\r\n"
    "    <outline type=\"rss\" text=\"The Daily &#8212; Today\" xmlUrl=\"https://f.example/daily.xml?x=1&amp;y=2\" "
    "htmlUrl=\"https://f.example/daily\"/>\r\n"
    "    <outline type='rss' text='Tom &amp; Jerry&apos;s Show' xmlUrl='http://f.example/tj.xml' />\r\n"
    "  </outline>\r\n"
    "  <outline text=\"Tech\">\r\n"
    "    <outline text=\"Gadgets\">\r\n"
    "      <outline type=\"rss\" title=\"Lower Case Key\" xmlurl=\"http://f.example/lower.xml\"></outline>\r\n"
    "    </outline>\r\n"
    "    <outline type=\"rss\" text=\"A &gt; B\" xmlUrl=\"http://f.example/ab.xml\"/>\r\n"
    "  </outline>\r\n"
    "  <outline type=\"rss\" text=\"The Daily again\" xmlUrl=\"https://f.example/daily.xml?x=1&amp;y=2\"/>\r\n"
    "  <outline type=\"link\" text=\"A web page\" url=\"https://f.example/page\"/>\r\n"
    "</body>\r\n"
    "</opml>\r\n";

// parse_opml_file flattens nested folders in document order. It skips outlines that have no feed
// URL, such as folders and the type="link" outline with url=. It accepts a lower-case xmlurl and
// falls back to title when there is no text. Duplicates are kept at this stage.
TEST_F(Opml, AFileFromAnotherProgramGivesItsFeeds) {
  write_file("foreign.opml", kForeignOpml);
  const std::vector<OpmlEntry> entries = parse_opml_file(wide(path("foreign.opml")));
  std::vector<std::pair<std::wstring, std::wstring>> got;
  for (const OpmlEntry& e : entries) got.emplace_back(e.name, e.feed_url);
  EXPECT_EQ(got, (std::vector<std::pair<std::wstring, std::wstring>>{
                     {L"The Daily \u2014 Today", L"https://f.example/daily.xml?x=1&y=2"},
                     {L"Tom & Jerry's Show", L"http://f.example/tj.xml"},
                     {L"Lower Case Key", L"http://f.example/lower.xml"},
                     {L"A > B", L"http://f.example/ab.xml"},
                     {L"The Daily again", L"https://f.example/daily.xml?x=1&y=2"},
                 }));
}

// Of the 5 entries, the repeated Daily and the already-subscribed ab.xml are skipped, which leaves
// 3 imported. The existing row keeps its own name, "Already here".
TEST_F(Opml, ImportingSubscribesOnceAndSaysWhatWasSkipped) {
  ASSERT_GT(db_podcast_subscription_insert(L"Already here", L"http://f.example/ab.xml", L""), 0);
  write_file("foreign.opml", kForeignOpml);
  said();
  EXPECT_TRUE(import_opml_file(wide(path("foreign.opml"))));
  // The repeated Daily and the feed already subscribed are skipped.
  EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tImporting feeds, Imported 3 feeds, 2 skipped"}));
  EXPECT_EQ(subscribed(), (std::vector<std::pair<std::wstring, std::wstring>>{
                              {L"http://f.example/ab.xml", L"Already here"},
                              {L"http://f.example/lower.xml", L"Lower Case Key"},
                              {L"http://f.example/tj.xml", L"Tom & Jerry's Show"},
                              {L"https://f.example/daily.xml?x=1&y=2", L"The Daily \u2014 Today"},
                          }));
  // Importing the same file again finds all 5 entries already subscribed.
  EXPECT_TRUE(import_opml_file(wide(path("foreign.opml"))));
  EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tImporting feeds, Imported 0 feeds, 5 skipped"}));

  const std::string fresh =
      "<opml><body><outline text=\"New\" xmlUrl=\"http://f.example/new.xml\"/></body></opml>";
  write_file("fresh.opml", fresh);
  EXPECT_TRUE(import_opml_file(wide(path("fresh.opml"))));
  // When nothing is skipped, the announcement leaves out the skipped part.
  EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tImporting feeds, Imported 1 feeds"}));
}

// A commit hook that returns 0 lets SQLite go ahead with the commit; a non-zero return would turn
// it into a rollback.
int count_commit(void* commits) {
  ++*static_cast<int*>(commits);
  return 0;  // let it commit
}

// A large import is one write of the database: one commit however many feeds, each feed
// subscribed once, and the order of a manual list kept for the new ones.
TEST_F(Opml, AnImportIsOneTransaction) {
  ASSERT_GT(db_podcast_subscription_insert(L"First", L"http://f.example/first.xml", L""), 0);
  ASSERT_GT(db_podcast_subscription_insert(L"Second", L"http://f.example/second.xml", L""), 0);
  // Saving the loaded order gives First the sort order 1 and Second 2.
  ASSERT_TRUE(db_podcast_subscriptions_save_order(db_podcast_subscriptions_load()));  // a manual order: 1, 2
  std::string opml = "<opml><body>\n";
  for (int i = 0; i < 3000; ++i)
    opml += "<outline text=\"Feed " + std::to_string(i) + "\" xmlUrl=\"http://f.example/" + std::to_string(i) + ".xml\"/>\n";
  opml += "<outline text=\"Again\" xmlUrl=\"http://f.example/first.xml\"/>\n</body></opml>\n";
  write_file("big.opml", opml);
  said();
  int commits = 0;
  // The hook is installed only around the import and removed afterwards, so later commits neither
  // count nor touch the stack variable.
  sqlite3_commit_hook(g_db, count_commit, &commits);
  EXPECT_TRUE(import_opml_file(wide(path("big.opml"))));
  sqlite3_commit_hook(g_db, nullptr, nullptr);
  EXPECT_EQ(commits, 1);
  // 3001 entries come in, and only "Again" is a duplicate of an existing feed.
  EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tImporting feeds, Imported 3000 feeds, 1 skipped"}));
  const std::vector<PodcastSubscription> all = db_podcast_subscriptions_load();
  ASSERT_EQ(all.size(), 3002u);
  EXPECT_EQ(all[0].name, L"First");
  EXPECT_EQ(all[1].name, L"Second");
  for (size_t i = 2; i < all.size(); ++i) {
    EXPECT_EQ(all[i].name, L"Feed " + std::to_wstring(i - 2));
    // New feeds continue after the manual order in file order. Feed 0 is at index 2 with
    // sort_order 3, and Feed 2999 is at index 3001 with 3002.
    EXPECT_EQ(all[i].sort_order, static_cast<int>(i + 1));
    // Stopping at the first failure keeps a broken order from producing thousands of messages.
    if (::testing::Test::HasFailure()) break;
  }
}

// Only outlines with an empty or missing text are fetched. A channel title, with its references
// decoded, becomes the name. A feed without a channel title, or one the server does not serve,
// gets the localized fallback name. The outline that already has a name is never fetched.
TEST_F(Opml, MissingNamesAreLearnedFromTheFeeds) {
  server_.answer("/titled.xml",
                 "<rss><channel><title>Learned &amp; Named</title><item><title>E</title>"
                 "<enclosure url=\"http://a/e.mp3\"/></item></channel></rss>");
  server_.answer("/untitled.xml", "<rss><channel><item><title>E</title></item></channel></rss>");
  const std::string opml = "<opml><body>"
                           "<outline type=\"rss\" text=\"\" xmlUrl=\"" + server_.base() + "/titled.xml\"/>"
                           "<outline type=\"rss\" xmlUrl=\"" + server_.base() + "/untitled.xml\"/>"
                           "<outline type=\"rss\" xmlUrl=\"" + server_.base() + "/missing.xml\"/>"
                           "<outline type=\"rss\" text=\"Named\" xmlUrl=\"" + server_.base() + "/named.xml\"/>"
                           "</body></opml>";
  write_file("nameless.opml", opml);
  // The language is set before the import, so both the announcement and the fallback name come out
  // in French.
  set_language("fr");
  said();
  EXPECT_TRUE(import_opml_file(wide(path("nameless.opml"))));
  EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tImportation des flux, 4 flux import\xc3\xa9s"}));
  EXPECT_EQ(subscribed(), (std::vector<std::pair<std::wstring, std::wstring>>{
                              {server_.url("/missing.xml"), L"Podcast inconnu"},
                              {server_.url("/named.xml"), L"Named"},
                              {server_.url("/titled.xml"), L"Learned & Named"},
                              {server_.url("/untitled.xml"), L"Podcast inconnu"},
                          }));
  // Only the nameless feeds were fetched.
  auto targets = server_.targets();
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, (std::vector<std::string>{"/missing.xml", "/titled.xml", "/untitled.xml"}));
}

// These inputs must each return false and announce that no feeds were found, leaving the database
// empty: an empty file, one byte over 10485760, folders only, a feed hidden after a NUL byte, and
// a missing file. A file of exactly 10485760 bytes is still parsed.
TEST_F(Opml, FilesWithoutFeedsChangeNothing) {
  write_file("empty.opml", "");
  write_file("huge.opml", std::string(10485761, ' '));
  write_file("folders.opml",
             "<opml><body><outline text=\"Only a folder\"><outline text=\"x\"/></outline></body></opml>");
  write_file("nul.opml", std::string("<opml>") + '\0' + "<outline xmlUrl=\"http://f.example/hidden.xml\"/>");
  std::string at_the_limit = "<opml><body><outline text=\"Big\" xmlUrl=\"http://f.example/big.xml\"/></body></opml>";
  at_the_limit.resize(10485760, ' ');
  write_file("limit.opml", at_the_limit);
  for (const char* name : {"empty.opml", "huge.opml", "folders.opml", "nul.opml", "does-not-exist.opml"}) {
    SCOPED_TRACE(name);
    said();
    EXPECT_FALSE(import_opml_file(wide(path(name))));
    EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tNo feeds found in file"}));
  }
  EXPECT_TRUE(subscribed().empty());
  EXPECT_EQ(parse_opml_file(wide(path("limit.opml"))).size(), 1u);
}

// Counts calls to the refresh callback passed to the import command.
int g_refreshes = 0;
void note_refresh() { ++g_refreshes; }

// A cancelled dialog imports nothing and does not refresh. A chosen file with an empty database
// imports 4 feeds, skips only the repeated Daily and refreshes once. Both dialogs are open dialogs
// with the same title and flags.
TEST_F(Opml, TheImportCommandAsksForAFile) {
  write_file("foreign.opml", kForeignOpml);
  g_refreshes = 0;
  win32_test::clear_file_dialogs();
  win32_test::answer_next_file_dialog({});  // cancelled
  opml_import_command(g_main_window, note_refresh);
  EXPECT_EQ(g_refreshes, 0);
  win32_test::answer_next_file_dialog({wide(path("foreign.opml"))});
  said();
  opml_import_command(g_main_window, note_refresh);
  EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tImporting feeds, Imported 4 feeds, 1 skipped"}));
  EXPECT_EQ(g_refreshes, 1);
  const auto& dialogs = win32_test::file_dialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  for (const auto& d : dialogs) {
    EXPECT_FALSE(d.save);
    EXPECT_EQ(d.title, L"Import OPML");
    EXPECT_EQ(d.flags & (OFN_FILEMUSTEXIST | OFN_HIDEREADONLY), DWORD(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY));
  }
}

// With no subscriptions, the command only announces that there is nothing to export and opens no
// dialog. Cancelling the dialog says nothing. A chosen file receives exactly opml_export_bytes of
// the list shown.
TEST_F(Opml, TheExportCommandWritesTheSubscriptionsShown) {
  said();
  opml_export_command(g_main_window);
  EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tNo subscriptions to export"}));

  g_podcast_subscriptions = {subscription(L"One", L"http://f.example/1.xml"),
                             subscription(L"Two", L"http://f.example/2.xml")};
  win32_test::clear_file_dialogs();
  win32_test::answer_next_file_dialog({});
  opml_export_command(g_main_window);
  EXPECT_EQ(said(), std::vector<std::string>{});
  win32_test::answer_next_file_dialog({wide(path("mine.opml"))});
  opml_export_command(g_main_window);
  EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tExported 2 subscriptions"}));
  EXPECT_EQ(read_file("mine.opml"), opml_export_bytes(g_podcast_subscriptions));
  const auto& dialogs = win32_test::file_dialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_TRUE(dialogs[1].save);
  EXPECT_EQ(dialogs[1].title, L"Export OPML");
  EXPECT_EQ(dialogs[1].flags & (OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST),
            DWORD(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST));

  // A file that cannot be made leaves nothing behind.
  export_opml_file(wide(path("no-such-folder/mine.opml")), g_podcast_subscriptions);
  EXPECT_EQ(said(), (std::vector<std::string>{"stop", "say!\tFailed to create file"}));
  EXPECT_FALSE(std::filesystem::exists(path("no-such-folder")));
}

}  // namespace
