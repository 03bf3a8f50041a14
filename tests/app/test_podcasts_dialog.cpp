// The Podcasts dialog driven from the keyboard over the real database and feeds served
// from 127.0.0.1: its pages, its lists' keys, playing through the real audio path,
// searching, subscribing, feeds added by URL, and the failure reports.
#include "podcasts_dialog_fixture.h"

#include "platform/win32/win32_test_accessible.h"

#include "app/podcasts_dialog.h"
#include "ids/resource_ids.h"
#include "../support/media_files.h"


namespace {

using podcasts_dialog_test::Item;
using podcasts_dialog_test::Lines;
using podcasts_dialog_test::PodcastsDialogTest;
using podcasts_dialog_test::rss;
using podcasts_dialog_test::Said;
using podcasts_dialog_test::wide;

class PodcastsDialog : public PodcastsDialogTest {
 protected:
  // Three subscriptions whose feeds the server answers; the first has three episodes
  // of real audio.
  void three_feeds() {
    // One audio body is shared by all three paths, so the episodes differ only in their URLs,
    // which is what plays() compares.
    const std::string tone = test_files::tone_wav(30, 22050, 1);
    for (const char* path : {"/audio/1.wav", "/audio/2.wav", "/audio/3.wav"}) server.answer(path, tone, 200, "audio/wav");
    // Alpha's episodes cover the three shapes of a list line: one with a publication date and HTML
    // notes that hold an entity, one with plain notes, and one with neither.
    server.answer("/alpha.xml", rss("Alpha", {{"First", server.base() + "/audio/1.wav", "Tue, 05 Mar 2024 10:00:00 GMT",
                                               "<p>About <b>the first</b> one &amp; more</p>"},
                                              {"Second", server.base() + "/audio/2.wav", "", "Second text"},
                                              {"Third", server.base() + "/audio/3.wav", "", ""}}));
    // Bravo and Charlie have one episode each and reuse the first audio path, so loading either is
    // announced as "1 episodes".
    server.answer("/bravo.xml", rss("Bravo", {{"B1", server.base() + "/audio/1.wav", "", ""}}));
    server.answer("/charlie.xml", rss("Charlie", {{"C1", server.base() + "/audio/1.wav", "", ""}}));
    // The insertion order Alpha, Bravo, Charlie is the list order that the tests address as
    // indexes 0 to 2; each feed path is the lowercased name, so it matches the paths answered
    // above.
    for (const char* name : {"Alpha", "Bravo", "Charlie"})
      db_podcast_subscription_insert(wide(name), server.url("/" + lower(name) + ".xml"), L"");
  }
  // Each character is cast to unsigned char before std::tolower, because passing a negative char
  // value to tolower is undefined; for example "Bravo" becomes "bravo", which matches the
  // "/bravo.xml" path that three_feeds answers.
  static std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  std::wstring description(HWND d) { return win32_test::control_text(item(d, IDC_PODCAST_DESCRIPTION)); }
  // Asks the tab control for its count and then for each tab's text, using a 64-character buffer;
  // a longer tab name would come back cut short.
  static Lines tab_texts(HWND d) {
    Lines out;
    const int count = static_cast<int>(SendDlgItemMessageW(d, IDC_PODCAST_TABS, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      wchar_t text[64] = {};
      TCITEMW tab{};
      tab.mask = TCIF_TEXT;
      tab.pszText = text;
      tab.cchTextMax = 64;
      SendDlgItemMessageW(d, IDC_PODCAST_TABS, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab));
      out.push_back(text);
    }
    return out;
  }
  // LB_GETCARETINDEX returns the item with the focus rectangle, which in a multiple-selection list
  // can differ from the selected items; the tests use this to see Ctrl+arrows move the caret
  // without changing the selection.
  int caret(HWND d) { return static_cast<int>(SendDlgItemMessageW(d, IDC_PODCAST_EPISODES, LB_GETCARETINDEX, 0, 0)); }
};

// The page tab list is named by the page that shows and follows it, by the keys and by
// the program; its tabs say which one is selected.
TEST_F(PodcastsDialog, ThePageTabsFollowThePageForAScreenReader) {
  in_podcasts_dialog([&](HWND d) {
    HWND tabs = GetDlgItem(d, IDC_PODCAST_TABS);
    // Checks that the tab control's accessible name is the name of the page shown, that it has
    // exactly two children named after the pages, and that only the shown page's child is
    // selected.
    const auto expect_page = [&](int page) {
      const wchar_t* names[] = {L"Subscriptions", L"Search"};
      EXPECT_EQ(win32_test::accessible_node(tabs).name, names[page]);
      const std::vector<win32_test::AccessibleNode> pages = win32_test::accessible_children(tabs);
      ASSERT_EQ(pages.size(), 2u);
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(pages[static_cast<size_t>(i)].name, names[i]);
        EXPECT_EQ(pages[static_cast<size_t>(i)].selected, i == page) << i;
      }
    };
    expect_page(0);
    SetFocus(tabs);
    press(VK_RIGHT);
    expect_page(1);
    press(VK_LEFT);
    expect_page(0);
  });
}

TEST_F(PodcastsDialog, OpensOnSubscriptionsShowsOnePageAtATimeAndNamesItsControls) {
  three_feeds();
  in_podcasts_dialog([&](HWND d) {
    EXPECT_EQ(win32_test::window_title(d), L"Podcasts");
    EXPECT_EQ(lines(d, IDC_PODCAST_SUBSCRIPTIONS), (Lines{L"Alpha", L"Bravo", L"Charlie"}));
    // The list the keyboard is in has its first subscription selected.
    EXPECT_EQ(selected(d, IDC_PODCAST_SUBSCRIPTIONS), 0);
    EXPECT_EQ(GetFocus(), item(d, IDC_PODCAST_SUBSCRIPTIONS));
    EXPECT_EQ(tab_texts(d), (Lines{L"Subscriptions", L"Search"}));
    // Every control listed here must be visible only on its own page, and every control in the
    // next array only on the other page.
    const int subscriptions_page[] = {IDC_PODCAST_SUBSCRIPTIONS,      IDC_PODCAST_EPISODES,       IDC_PODCAST_DESCRIPTION,
                                      IDC_PODCAST_DOWNLOAD,           IDC_PODCAST_DOWNLOAD_ALL,   IDC_PODCAST_EXPORT,
                                      IDC_PODCAST_REFRESH,            IDC_PODCAST_SUBSCRIPTIONS_LABEL,
                                      IDC_PODCAST_EPISODES_LABEL,     IDC_PODCAST_SUBSCRIPTIONS_HINT};
    const int search_page[] = {IDC_PODCAST_QUERY,     IDC_PODCAST_SEARCH,     IDC_PODCAST_RESULTS,
                               IDC_PODCAST_IMPORT,    IDC_PODCAST_SUBSCRIBE,  IDC_PODCAST_ADD_URL,
                               IDC_PODCAST_QUERY_LABEL, IDC_PODCAST_SEARCH_HINT};
    const auto expect_page = [&](bool subscriptions) {
      for (int id : subscriptions_page) EXPECT_EQ(IsWindowVisible(item(d, id)) != 0, subscriptions) << id;
      for (int id : search_page) EXPECT_EQ(IsWindowVisible(item(d, id)) != 0, !subscriptions) << id;
      // The tab control and Close stay visible on both pages.
      EXPECT_TRUE(IsWindowVisible(item(d, IDC_PODCAST_TABS)));
      EXPECT_TRUE(IsWindowVisible(item(d, IDCANCEL)));
    };
    expect_page(true);
    SetFocus(item(d, IDC_PODCAST_TABS));
    press(VK_RIGHT);
    expect_page(false);
    EXPECT_EQ(GetFocus(), item(d, IDC_PODCAST_TABS)) << "turning the page leaves the focus";
    press(VK_LEFT);
    expect_page(true);

    // What a screen reader reads of each control: its own name, and the label read with it.
    const struct {
      int id;
      const wchar_t* name;
    } names[] = {
        {IDC_PODCAST_SUBSCRIPTIONS, L"Subscriptions:"}, {IDC_PODCAST_EPISODES, L"Episodes:"},
        {IDC_PODCAST_DESCRIPTION, L"Description"},      {IDC_PODCAST_DOWNLOAD, L"Download"},
        {IDC_PODCAST_DOWNLOAD_ALL, L"Download All"},    {IDC_PODCAST_EXPORT, L"Export OPML..."},
        {IDC_PODCAST_REFRESH, L"Refresh"},              {IDC_PODCAST_QUERY, L"Search iTunes:"},
        {IDC_PODCAST_SEARCH, L"Search"},                {IDC_PODCAST_RESULTS, L"Results:"},
        {IDC_PODCAST_SUBSCRIBE, L"Subscribe"},
        {IDC_PODCAST_IMPORT, L"Import OPML..."},        {IDC_PODCAST_ADD_URL, L"Add URL..."},
        {IDCANCEL, L"Close"},
    };
    // Lists and the query box take their label's text as their name, colon included; buttons take
    // their caption.
    for (const auto& n : names) EXPECT_EQ(win32_test::accessible_name(item(d, n.id)), n.name) << n.id;
    // The lists expose their items.
    EXPECT_EQ(win32_test::accessible_names_within(item(d, IDC_PODCAST_SUBSCRIPTIONS)),
              (Lines{L"Subscriptions:", L"Alpha", L"Bravo", L"Charlie"}));

    // Sizing keeps the lists side by side and the buttons at the bottom right.
    SetWindowPos(d, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
    // Pumping lets the dialog handle the resize and lay its controls out before they are measured.
    win32_test::pump();
    RECT client, episodes, close;
    GetClientRect(d, &client);
    GetWindowRect(item(d, IDC_PODCAST_EPISODES), &episodes);
    GetWindowRect(item(d, IDCANCEL), &close);
    // Close's bottom-right corner is converted to client coordinates so it can be compared with
    // the client rectangle; it must sit 14 pixels in from the right and bottom edges.
    POINT corner{close.right, close.bottom};
    ScreenToClient(d, &corner);
    EXPECT_EQ(corner.x, client.right - 14);
    EXPECT_EQ(corner.y, client.bottom - 14);
    // The subscriptions list takes a third of the width left after 28 pixels of margins, and the
    // episodes list takes the rest less 36; for example, a client width of 884 gives (884-28)/3 =
    // 285, so the episodes list is 884-285-36 = 563 wide.
    EXPECT_EQ(episodes.right - episodes.left, client.right - (client.right - 28) / 3 - 36);
  });
}

TEST_F(PodcastsDialog, EnterListsEpisodesAndPlaysTheChosenOnesInListOrder) {
  three_feeds();
  // The playlist starts with two tracks and the second current, so playing episodes begins from a
  // player that already holds a playlist.
  g_playlist = {L"/music/a.mp3", L"/music/b.mp3"};
  g_current_index = 1;
  // The time of update is read before the dialog opens, so the end of the test can show that
  // loading with Enter leaves it unchanged, unlike Refresh.
  const int64_t updated = db_podcast_subscriptions_load()[0].last_updated;
  in_podcasts_dialog([&](HWND d) {
    press(VK_HOME);  // nothing is selected when the dialog opens: a key picks the first
    EXPECT_EQ(selected(d, IDC_PODCAST_SUBSCRIPTIONS), 0);
    press(VK_RETURN);
    // said() returns what was spoken since its last call, so each check sees only the speech
    // caused by the keys just pressed.
    EXPECT_EQ(said(), (Said{"Loading episodes", "3 episodes"}));
    EXPECT_EQ(GetFocus(), item(d, IDC_PODCAST_EPISODES));
    // A line is the title, then the date in parentheses when the feed gives one, then " - " and
    // the notes with tags removed and entities decoded; with no notes the dash is dropped, as
    // "Third" shows.
    EXPECT_EQ(lines(d, IDC_PODCAST_EPISODES),
              (Lines{L"First (05 Mar 2024) - About the first one & more", L"Second - Second text", L"Third"}));
    EXPECT_EQ(selected_lines(d), std::vector<int>{0});
    // rfind with position 0 is a starts-with test, since the description holds more after the
    // notes' first line.
    EXPECT_EQ(description(d).rfind(L"About the first one & more\r\n", 0), 0u) << podcast_test::narrow(description(d));
    EXPECT_EQ(g_current_subscription_id, g_podcast_subscriptions[0].id);

    // Ctrl+Down moves the caret alone and shows that episode; Ctrl+Space picks it.
    press(VK_DOWN, win32_test::CTRL);
    EXPECT_EQ(caret(d), 1);
    EXPECT_EQ(selected_lines(d), std::vector<int>{0});
    EXPECT_EQ(description(d), L"Second text");
    press(VK_DOWN, win32_test::CTRL);
    // Ctrl+Space toggles the item under the caret, index 2, so the selection becomes the first and
    // third episodes.
    press(VK_SPACE, win32_test::CTRL);
    EXPECT_EQ(selected_lines(d), (std::vector<int>{0, 2}));
    press(VK_DOWN, win32_test::CTRL);  // at the last: stays
    EXPECT_EQ(caret(d), 2);
    // Tabbing to the description puts the caret at its start, nothing selected.
    press(VK_TAB);
    ASSERT_EQ(GetFocus(), item(d, IDC_PODCAST_DESCRIPTION));
    // Both positions start at 1, so a reply that never wrote them could not pass as 0.
    DWORD from = 1, to = 1;
    SendDlgItemMessageW(d, IDC_PODCAST_DESCRIPTION, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                        reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 0u);
    press(VK_TAB, win32_test::SHIFT);
    ASSERT_EQ(GetFocus(), item(d, IDC_PODCAST_EPISODES));
    // Enter plays every selected episode in list order: the first and third audio paths.
    press(VK_RETURN);
    EXPECT_TRUE(plays({server.url("/audio/1.wav"), server.url("/audio/3.wav")}));
    EXPECT_EQ(said(), Said{"Playing 2 episodes"});

    // A double click plays the episode under the caret alone, whatever is selected.
    press(VK_UP, win32_test::CTRL);
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_PODCAST_EPISODES, LBN_DBLCLK), 0);
    EXPECT_TRUE(plays({server.url("/audio/2.wav")}));
    EXPECT_EQ(said(), Said{"Playing"});
    // Loading leaves the subscription's time of update alone.
    EXPECT_EQ(db_podcast_subscriptions_load()[0].last_updated, updated);
  });
}

// An episode's address ends in a file name with a query; the window title, which is
// also the name of the main window's area, carries the episode's title instead.
TEST_F(PodcastsDialog, AnEpisodePlaysUnderItsTitleInTheWindowTitle) {
  // The path ends in .mp3 but serves WAV audio, and the feed adds a query string, so a title taken
  // from the file name would differ from the episode title.
  server.answer("/1.mp3", test_files::tone_wav(30, 22050, 1), 200, "audio/wav");
  server.answer("/feed.xml", rss("Feed", {{"Episode One", server.base() + "/1.mp3?a=1&b=2", "", ""}}));
  db_podcast_subscription_insert(L"Feed", server.url("/feed.xml"), L"");
  in_podcasts_dialog([&](HWND d) {
    press(VK_HOME);
    press(VK_RETURN);
    ASSERT_EQ(GetFocus(), item(d, IDC_PODCAST_EPISODES));
    press(VK_RETURN);
    EXPECT_TRUE(plays({server.url("/1.mp3?a=1&b=2")}));
  });
  // These are checked after the dialog has closed, on the main window.
  EXPECT_EQ(win32_test::window_title(main), L"Sorvelin - Episode One");
  EXPECT_EQ(win32_test::accessible_name(main), L"Sorvelin - Episode One");
}

TEST_F(PodcastsDialog, RefreshListsTheSelectedFeedAndNotesItsUpdate) {
  three_feeds();
  // Bravo's time of update is read before the dialog opens; Refresh must leave it equal or later,
  // and equal is allowed when the clock has not moved on.
  const int64_t updated = db_podcast_subscriptions_load()[1].last_updated;
  in_podcasts_dialog([&](HWND d) {
    select(d, IDC_PODCAST_SUBSCRIPTIONS, 1);
    SetFocus(item(d, IDC_PODCAST_REFRESH));
    press(VK_RETURN);
    EXPECT_EQ(said(), (Said{"Loading episodes", "1 episodes"}));
    EXPECT_EQ(lines(d, IDC_PODCAST_EPISODES), Lines{L"B1"});
    EXPECT_EQ(g_current_subscription_id, g_podcast_subscriptions[1].id);
    EXPECT_GE(db_podcast_subscriptions_load()[1].last_updated, updated);
    // Refresh loads the episodes without moving the focus to the episodes list, unlike Enter in
    // the subscriptions list.
    EXPECT_EQ(GetFocus(), item(d, IDC_PODCAST_REFRESH)) << "the focus stays on the button";
    // F5 on the subscriptions, as the page's help line says.
    select(d, IDC_PODCAST_SUBSCRIPTIONS, 2);
    press(VK_F5);
    EXPECT_EQ(said(), (Said{"Loading episodes", "1 episodes"}));
    EXPECT_EQ(lines(d, IDC_PODCAST_EPISODES), Lines{L"C1"});
    EXPECT_EQ(g_current_subscription_id, g_podcast_subscriptions[2].id);
  });
}

TEST_F(PodcastsDialog, DeleteUnsubscribesAfterAskingAndCtrlArrowsMove) {
  three_feeds();
  in_podcasts_dialog([&](HWND d) {
    const HWND list = item(d, IDC_PODCAST_SUBSCRIPTIONS);
    select(d, IDC_PODCAST_SUBSCRIPTIONS, 0);
    // Moving the first subscription up does nothing and says nothing.
    press(VK_UP, win32_test::CTRL);
    EXPECT_EQ(said(), Said{});
    select(d, IDC_PODCAST_SUBSCRIPTIONS, 2);
    // Each move names the subscription now above the one moved, or says "to top" when none is; the
    // selection follows the moved item.
    press(VK_UP, win32_test::CTRL);
    EXPECT_EQ(said(), Said{"Charlie moved below Alpha"});
    EXPECT_EQ(selected(d, IDC_PODCAST_SUBSCRIPTIONS), 1);
    press(VK_UP, win32_test::CTRL);
    EXPECT_EQ(said(), Said{"Charlie moved to top"});
    press(VK_DOWN, win32_test::CTRL);
    press(VK_DOWN, win32_test::CTRL);
    // The third Ctrl+Down finds Charlie already last and adds nothing to the speech, so the
    // original order is back.
    press(VK_DOWN, win32_test::CTRL);  // already last
    EXPECT_EQ(said(), (Said{"Charlie moved below Alpha", "Charlie moved below Bravo"}));
    EXPECT_EQ(lines(d, IDC_PODCAST_SUBSCRIPTIONS), (Lines{L"Alpha", L"Bravo", L"Charlie"}));

    select(d, IDC_PODCAST_SUBSCRIPTIONS, 1);
    // The recorded boxes are cleared and the next box is answered No, so the confirmation is read
    // and nothing is removed.
    win32_test::clear_message_boxes();
    win32_test::answer_next_message_box(IDNO);
    press(VK_DELETE);
    ASSERT_EQ(win32_test::message_boxes().size(), 1u);
    const win32_test::MessageBoxRecord box = win32_test::message_boxes()[0];
    EXPECT_EQ(box.text, L"Unsubscribe from \"Bravo\"?");
    EXPECT_EQ(box.caption, L"Unsubscribe");
    EXPECT_EQ(box.type, UINT(MB_ICONQUESTION | MB_YESNO));
    EXPECT_EQ(box.owner, d);
    // stored() lists the database rows, so all three still exist after the No.
    EXPECT_EQ(stored().size(), 3u);
    EXPECT_EQ(said(), Said{});
    win32_test::answer_next_message_box(IDYES);
    press(VK_DELETE);
    EXPECT_EQ(said(), Said{"Unsubscribed"});
    EXPECT_EQ(lines(d, IDC_PODCAST_SUBSCRIPTIONS), (Lines{L"Alpha", L"Charlie"}));
    EXPECT_EQ(GetFocus(), list);
  });
  // The order stays for the next time.
  in_podcasts_dialog([&](HWND d) { EXPECT_EQ(lines(d, IDC_PODCAST_SUBSCRIPTIONS), (Lines{L"Alpha", L"Charlie"})); });
}

TEST_F(PodcastsDialog, SearchPreviewsAndSubscribesOnce) {
  const std::string tone = test_files::tone_wav(30, 22050, 1);
  server.answer("/audio/found.wav", tone, 200, "audio/wav");
  server.answer("/found.xml", rss("Found", {{"Newest", server.base() + "/audio/found.wav", "", ""},
                                            {"Older", server.base() + "/audio/none.wav", "", ""}}));
  // The directory answer has two results: the first has an artist and a feed the server serves,
  // and the second has no artist and a feed path the server never answers.
  server.answer("/search", "{\"results\":[{\"collectionName\":\"Found Show\",\"artistName\":\"Someone\",\"feedUrl\":\"" +
                               server.base() + "/found.xml\"},{\"collectionName\":\"Gone\",\"feedUrl\":\"" +
                               server.base() + "/gone.xml\"}]}",
                200, "application/json");
  in_podcasts_dialog([&](HWND d) {
    SetFocus(item(d, IDC_PODCAST_TABS));
    press(VK_RIGHT);
    // Subscribe before any search has no result selected and only speaks a hint.
    click(d, IDC_PODCAST_SUBSCRIBE);
    EXPECT_EQ(said(), Said{"Select a podcast first"});
    SetFocus(item(d, IDC_PODCAST_QUERY));
    win32_test::type_text(L"found show");
    press(VK_RETURN);
    EXPECT_EQ(said(), (Said{"Searching", "2 results"}));
    // A result with an artist is shown as "name - artist"; one without shows only its name.
    EXPECT_EQ(lines(d, IDC_PODCAST_RESULTS), (Lines{L"Found Show - Someone", L"Gone"}));
    EXPECT_EQ(GetFocus(), item(d, IDC_PODCAST_RESULTS));
    EXPECT_EQ(selected(d, IDC_PODCAST_RESULTS), 0);
    // The last request the server saw carries the query with its space encoded as '+'.
    EXPECT_NE(server.targets().back().find("term=found+show"), std::string::npos);

    // Enter on a result plays the feed's first episode as a preview without subscribing and
    // without filling the episodes list.
    press(VK_RETURN);
    EXPECT_TRUE(plays({server.url("/audio/found.wav")}));
    EXPECT_EQ(said(), (Said{"Loading preview", "Playing"}));
    EXPECT_TRUE(lines(d, IDC_PODCAST_EPISODES).empty()) << "a preview lists nothing";

    // The second result's feed gets no answer, and the preview reports that no episodes were found
    // rather than an error.
    press(VK_DOWN);
    press(VK_RETURN);
    EXPECT_EQ(said(), (Said{"Loading preview", "No episodes found"}));

    select(d, IDC_PODCAST_RESULTS, 0);
    // A double click on a result subscribes to it; pumping lets the work it starts finish before
    // speech and lists are read.
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_PODCAST_RESULTS, LBN_DBLCLK), 0);
    win32_test::pump();
    EXPECT_EQ(said(), Said{"Subscribed"});
    EXPECT_EQ(lines(d, IDC_PODCAST_SUBSCRIPTIONS), Lines{L"Found Show"});
    // Subscribing to the same feed again is refused, and the database keeps a single "name = URL"
    // row.
    click(d, IDC_PODCAST_SUBSCRIBE);
    EXPECT_EQ(said(), Said{"Already subscribed or failed"});
    EXPECT_EQ(stored(), std::vector<std::string>{"Found Show = " + server.base() + "/found.xml"});

    server.answer("/search", "{\"resultCount\":0,\"results\":[]}", 200, "application/json");
    SetFocus(item(d, IDC_PODCAST_QUERY));
    // Enter in the query box runs the search again with the text still in it, now against an empty
    // answer.
    press(VK_RETURN);
    EXPECT_EQ(said(), (Said{"Searching", "No results"}));
    EXPECT_TRUE(lines(d, IDC_PODCAST_RESULTS).empty());
  });
}

// A search the directory does not answer says so, in the interface's language, and is
// told apart from one it answers without a podcast; the keyboard stays in the query.
TEST_F(PodcastsDialog, ASearchTellsADirectoryThatDoesNotAnswerFromOneWithoutResults) {
  // Each case gives the interface language, the status the directory answers with, and the last
  // thing that must be spoken: status 200 with no results reads as "no results", and any other
  // status reads as an unreachable directory.
  const struct {
    const char* language;
    int status;
    std::string said;
  } cases[] = {
      {"en", 200, "No results"},
      {"en", 503, "Could not reach the podcast directory"},
      {"fr", 200, "Aucun r\u00e9sultat"},
      {"fr", 500, "Impossible de joindre l'annuaire des podcasts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.status));
    // The language is set before each dialog opens, so every case gets a new dialog in that
    // language.
    set_language(c.language);
    server.answer("/search", "{\"resultCount\":0,\"results\":[]}", c.status, "application/json");
    in_podcasts_dialog([&](HWND d) {
      SetFocus(item(d, IDC_PODCAST_TABS));
      press(VK_RIGHT);
      SetFocus(item(d, IDC_PODCAST_QUERY));
      win32_test::type_text(L"anything");
      // Speech from earlier in the case is dropped, so told holds only what the search said.
      said();
      press(VK_RETURN);
      const Said told = said();
      ASSERT_FALSE(told.empty());
      // Only the last message is compared, because the one before it is the translated
      // "Searching".
      EXPECT_EQ(told.back(), c.said);
      EXPECT_TRUE(lines(d, IDC_PODCAST_RESULTS).empty());
      EXPECT_EQ(GetFocus(), item(d, IDC_PODCAST_QUERY));
    });
  }
}

// The report the text viewer shows, read from inside it, or empty when none opened.
struct Report {
  std::wstring title, text;
};

TEST_F(PodcastsDialog, AFeedThatFailsIsExplainedInTheTextViewer) {
  // The feed path is never answered by the server, so loading it fails with 404.
  db_podcast_subscription_insert(L"Broken", server.url("/missing.xml"), L"");
  in_podcasts_dialog([&](HWND d) {
    Report report;
    // The viewer is modal, so the handler runs inside it: it copies the title and text, then
    // closes the viewer so the Enter below can return.
    win32_test::on_next_dialog([&](HWND viewer) {
      report = {win32_test::window_title(viewer), win32_test::control_text(GetDlgItem(viewer, IDC_TEXT_VIEWER_EDIT))};
      SendMessageW(viewer, WM_COMMAND, IDCANCEL, 0);
    });
    select(d, IDC_PODCAST_SUBSCRIPTIONS, 0);
    press(VK_RETURN);
    EXPECT_EQ(said(), (Said{"Loading episodes", "Failed to load episodes"}));
    EXPECT_EQ(report.title, L"Podcast Load Failed");
    EXPECT_NE(report.text.find(L"404"), std::wstring::npos);
    // The report carries both the status and the feed URL.
    EXPECT_NE(report.text.find(server.url("/missing.xml")), std::wstring::npos);
    EXPECT_TRUE(lines(d, IDC_PODCAST_EPISODES).empty());
  });
}

TEST_F(PodcastsDialog, AddUrlTakesAFeedWithItsLoginAndExplainsAFailure) {
  // The feed is served only for this login; the password has spaces inside and at both ends, so
  // trimming or altering it would fail the fetch. The feed has no title, so it is added as
  // "Unknown Podcast".
  server.guard("/members.xml", rss("", {{"Secret", "http://cdn.example/s.mp3", "", ""}}), "ann", " pass word ");
  in_podcasts_dialog([&](HWND d) {
    SetFocus(item(d, IDC_PODCAST_TABS));
    press(VK_RIGHT);

    // A URL of blanks is refused with a warning, and the small dialog stays.
    bool stayed = false;
    win32_test::clear_message_boxes();
    win32_test::on_next_dialog([&](HWND add) {
      EXPECT_EQ(win32_test::window_title(add), L"Add Podcast");
      const struct {
        int id;
        const wchar_t* name;
      } names[] = {{IDC_ADD_PODCAST_URL, L"Feed URL:"},
                   {IDC_ADD_PODCAST_USER, L"Username:"},
                   {IDC_ADD_PODCAST_PASSWORD, L"Password:"},
                   {IDOK, L"OK"},
                   {IDCANCEL, L"Cancel"}};
      for (const auto& n : names) EXPECT_EQ(win32_test::accessible_name(GetDlgItem(add, n.id)), n.name) << n.id;
      SetFocus(GetDlgItem(add, IDC_ADD_PODCAST_URL));
      win32_test::type_text(L"  \t ");
      // OK is queued as the answer to the warning the blank URL brings up.
      win32_test::answer_next_message_box(IDOK);
      press(VK_RETURN);
      // Checked while still inside the add dialog, after Enter and before it is cancelled.
      stayed = IsWindow(add) && IsWindowVisible(add);
      SendMessageW(add, WM_COMMAND, IDCANCEL, 0);
    });
    click(d, IDC_PODCAST_ADD_URL);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(win32_test::message_boxes().size(), 1u);
    EXPECT_EQ(win32_test::message_boxes()[0].text, L"Please enter a feed URL.");
    EXPECT_EQ(win32_test::message_boxes()[0].caption, L"Add Podcast");
    EXPECT_EQ(said(), Said{});

    // The login goes with that one fetch, as typed; the password is never shown.
    win32_test::on_next_dialog([&](HWND add) {
      SetFocus(GetDlgItem(add, IDC_ADD_PODCAST_URL));
      // The URL is typed with leading blanks and a trailing tab, yet the stored row has the bare
      // URL, so the URL is trimmed while the password is sent as typed.
      win32_test::type_text(L"  " + server.url("/members.xml") + L"\t");
      SetFocus(GetDlgItem(add, IDC_ADD_PODCAST_USER));
      win32_test::type_text(L"ann");
      SetFocus(GetDlgItem(add, IDC_ADD_PODCAST_PASSWORD));
      win32_test::type_text(L" pass word ");
      const HWND password = GetDlgItem(add, IDC_ADD_PODCAST_PASSWORD);
      EXPECT_TRUE(GetWindowLongW(password, GWL_STYLE) & ES_PASSWORD);
      for (const std::wstring& line : win32_test::accessible_text(password).lines)
        EXPECT_EQ(line.find(L"pass"), std::wstring::npos) << "the password is not given to a screen reader";
      EXPECT_EQ(win32_test::accessible_name(password), L"Password:");
      press(VK_RETURN);
    });
    click(d, IDC_PODCAST_ADD_URL);
    EXPECT_EQ(said(), (Said{"Fetching feed", "Podcast added"}));
    EXPECT_EQ(stored(), std::vector<std::string>{"Unknown Podcast = " + server.base() + "/members.xml"});
    EXPECT_EQ(lines(d, IDC_PODCAST_SUBSCRIPTIONS), Lines{L"Unknown Podcast"});

    // A feed that cannot be fetched is spoken of and explained.
    Report report;
    win32_test::on_next_dialog([&](HWND add) {
      SetFocus(GetDlgItem(add, IDC_ADD_PODCAST_URL));
      win32_test::type_text(server.url("/members.xml"));
      // Registered from inside the add dialog, so it catches the viewer that opens after OK is
      // pressed there; the fetch is made without a login and is refused with 401.
      win32_test::on_next_dialog([&](HWND viewer) {
        report = {win32_test::window_title(viewer), win32_test::control_text(GetDlgItem(viewer, IDC_TEXT_VIEWER_EDIT))};
        SendMessageW(viewer, WM_COMMAND, IDCANCEL, 0);
      });
      press(VK_RETURN);
    });
    click(d, IDC_PODCAST_ADD_URL);
    EXPECT_EQ(said(), (Said{"Fetching feed", "Failed to fetch feed"}));
    EXPECT_EQ(report.title, L"Podcast Fetch Failed");
    EXPECT_NE(report.text.find(L"401"), std::wstring::npos);
  });
}

}  // namespace

namespace {

using podcasts_dialog_test::Item;

// A feed of 100,000 episodes: the list is filled a part at a time from the message loop,
// so keys are answered while it fills, and in the end it holds every line in feed order
// with what the user chose meanwhile.
TEST_F(PodcastsDialog, AHundredThousandEpisodesAreListedWhileKeysAreAnswered) {
  constexpr int kEpisodes = 100000;
  std::vector<Item> items;
  // The space is reserved once so the loop does not reallocate as the items are added.
  items.reserve(kEpisodes);
  for (int i = 0; i < kEpisodes; ++i)
    items.push_back({"Episode " + std::to_string(i), "http://cdn.example/" + std::to_string(i) + ".mp3",
                     "Tue, 05 Mar 2024 10:00:00 GMT", "<p>Notes of episode " + std::to_string(i) + "</p>"});
  server.answer("/big.xml", rss("Big", items));
  db_podcast_subscription_insert(L"Big", server.url("/big.xml"), L"");
  in_podcasts_dialog([&](HWND d) {
    const HWND list = item(d, IDC_PODCAST_EPISODES);
    const auto count = [&] { return static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); };
    // The buffer is sized from LB_GETTEXTLEN before LB_GETTEXT copies the line into it.
    const auto line = [&](int i) {
      std::wstring text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)), L'\0');
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
      return text;
    };
    // One message at a time, as the dialog's own loop takes them.
    const auto step = [d] {
      MSG msg;
      // An empty queue still counts as a step, so step_until stops after at most 100,000 tries
      // even when no message arrives.
      if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return;
      // IsDialogMessageW gives the dialog its keyboard handling, as its own loop would.
      if (IsDialogMessageW(d, &msg)) return;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    };
    // Steps until done holds or the step limit is reached, and returns done() one last time so the
    // caller can assert on it.
    const auto step_until = [&](const std::function<bool()>& done) {
      for (int i = 0; i < 100000 && !done(); ++i) step();
      return done();
    };
    select(d, IDC_PODCAST_SUBSCRIPTIONS, 0);
    // Unlike press, the key is followed only by single steps, so the filling can be watched part
    // of the way through.
    win32_test::press_key(VK_RETURN);
    ASSERT_TRUE(step_until([&] { return count() > 0; }));
    // Some lines are listed but not all, so the list is still being filled.
    EXPECT_LT(count(), kEpisodes);
    ASSERT_EQ(GetFocus(), list);
    EXPECT_EQ(selected_lines(d), std::vector<int>{0});
    // A key that waits in the display's queue is answered before the next part.
    win32_test::post_key(VK_DOWN);
    ASSERT_TRUE(step_until([&] { return caret(d) == 1; }));
    EXPECT_LT(count(), kEpisodes);
    ASSERT_TRUE(win32_test::pump_until([&] { return count() == kEpisodes; }, 60000));
    EXPECT_EQ(said(), (Said{"Loading episodes", "100000 episodes"}));
    EXPECT_EQ(line(0), L"Episode 0 (05 Mar 2024) - Notes of episode 0");
    EXPECT_EQ(line(54321), L"Episode 54321 (05 Mar 2024) - Notes of episode 54321");
    EXPECT_EQ(line(kEpisodes - 1), L"Episode 99999 (05 Mar 2024) - Notes of episode 99999");
    // The selection made by Down during the fill is kept once the fill is done, and the
    // description shows episode 1.
    EXPECT_EQ(selected_lines(d), std::vector<int>{1});
    EXPECT_EQ(caret(d), 1);
    EXPECT_EQ(description(d).rfind(L"Notes of episode 1", 0), 0u);
    // End reaches the last of the 100,000 lines, which shows the whole feed is in the list.
    press(VK_END);
    EXPECT_EQ(caret(d), kEpisodes - 1);
  });
}

}  // namespace
