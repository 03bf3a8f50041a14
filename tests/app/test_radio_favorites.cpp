// The Favorites page of the Internet Radio dialog and the main window's Ctrl+D, driven
// from the keyboard over the real database: what each key does to the stations, what
// it says, and what a screen reader is given of the dialog.
#include "radio_dialog_fixture.h"

#include "platform/win32/win32_test_accessible.h"

#include "playback/play_entry.h"
#include "../support/media_files.h"

namespace {

using radio_dialog_test::Lines;
using radio_dialog_test::RadioDialogTest;
using radio_dialog_test::Said;

// Adds only a seeding helper to the base radio fixture, so each test starts from the base
// fixture's state plus the stations it inserts itself.
class RadioFavoritesTest : public RadioDialogTest {
 protected:
  // The insertion order (Charlie, Alpha, Bravo) differs from alphabetical order, so a test can
  // tell which order the list shows, and each URL ends in its station's name, so a stored line can
  // be matched to its name.
  void three_stations() {
    for (const wchar_t* name : {L"Charlie", L"Alpha", L"Bravo"})
      db_radio_favorite_insert(name, std::wstring(L"http://radio.example/") + name);
  }
};

// Covers the dialog's opening state, which controls belong to which page, what a screen reader
// reads of them, the country list that fills in later, and that Escape ends the modal dialog and
// gives the main window back.
TEST_F(RadioFavoritesTest, OpensOnFavoritesShowsOnePageAtATimeAndNamesItsControls) {
  three_stations();
  in_radio_dialog([&](HWND d) {
    // Alphabetical until the user orders them; the first is selected and has the focus.
    EXPECT_EQ(lines(d, IDC_RADIO_FAVORITES), (Lines{L"Alpha", L"Bravo", L"Charlie"}));
    // Index 0 is Alpha, the first alphabetically, not Charlie, which was inserted first.
    EXPECT_EQ(selected(d, IDC_RADIO_FAVORITES), 0);
    EXPECT_EQ(GetFocus(), item(d, IDC_RADIO_FAVORITES));
    EXPECT_EQ(win32_test::window_title(d), L"Internet Radio");
    // One row per control, giving whether it shows on the Favorites page, on the Search page with
    // RadioBrowser as source, and on the Search page with TuneIn. Only the two country controls
    // differ between the two search columns.
    struct Page {
      int id;
      bool favorites, search_radio_browser, search_tunein;
    };
    const Page pages[] = {
        {IDC_RADIO_FAVORITES, true, false, false}, {IDC_RADIO_ADD, true, false, false},
        {IDC_RADIO_IMPORT, true, false, false},    {IDC_RADIO_EXPORT, true, false, false},
        {IDC_RADIO_SOURCE, false, true, true},     {IDC_RADIO_QUERY, false, true, true},
        {IDC_RADIO_SEARCH, false, true, true},     {IDC_RADIO_RESULTS, false, true, true},
        {IDC_RADIO_ADD_RESULT, false, true, true}, {IDC_RADIO_STATIONS_LABEL, false, true, true},
        {IDC_RADIO_COUNTRY, false, true, false},   {IDC_RADIO_COUNTRY_LABEL, false, true, false},
        {IDC_RADIO_FAVORITES_HINT, true, false, false}, {IDC_RADIO_SEARCH_HINT, false, true, true},
        {IDCANCEL, true, true, true},
    };
    // Takes a pointer to one of Page's bool members, so one lambda checks any of the three
    // columns. IsWindowVisible returns a BOOL, hence the comparison with 0, and each failure names
    // the page and the control id.
    const auto expect_page = [&](const char* page, bool Page::*shown) {
      for (const Page& p : pages) EXPECT_EQ(IsWindowVisible(item(d, p.id)) != 0, p.*shown) << page << " " << p.id;
    };
    expect_page("favorites", &Page::favorites);

    // The tabs turn with the arrow keys on the tab control, as a screen reader user does it.
    SetFocus(item(d, IDC_RADIO_TABS));
    // On the focused tab control, Right moves from the first tab, Favorites, to the second,
    // Search.
    press(VK_RIGHT);
    expect_page("search", &Page::search_radio_browser);
    SetFocus(item(d, IDC_RADIO_SOURCE));
    // The source combo lists RadioBrowser at index 0 and TuneIn at index 1, as the item check
    // below confirms, so Down from the first entry selects TuneIn.
    press(VK_DOWN);  // TuneIn
    expect_page("search on TuneIn", &Page::search_tunein);
    press(VK_UP);  // back to RadioBrowser: the country line comes back at once
    expect_page("search on RadioBrowser", &Page::search_radio_browser);
    // Fixes the order that the Down and Up steps above rely on.
    EXPECT_EQ(win32_test::list_items(item(d, IDC_RADIO_SOURCE)), (Lines{L"RadioBrowser", L"TuneIn", L"iHeartRadio"}));

    // What a screen reader reads of each control: its name and the label read with it (a
    // combo box is named by its label, not by its value; a list carries its label's text
    // as its name).
    const struct {
      // A null label means the label is not checked for that control, while an empty string
      // requires the control to report an empty label.
      int id;
      const wchar_t *name, *label;
    } names[] = {
        {IDC_RADIO_FAVORITES, L"Favorites", nullptr},  {IDC_RADIO_SOURCE, L"Source:", L"Source:"},
        {IDC_RADIO_QUERY, L"Search", L"Search"},             {IDC_RADIO_SEARCH, L"Search", L""},
        {IDC_RADIO_COUNTRY, L"Country:", L"Country:"},          {IDC_RADIO_RESULTS, L"Stations:", nullptr},
        {IDC_RADIO_ADD, L"Add...", L""},                     {IDC_RADIO_IMPORT, L"Import...", L""},
        {IDC_RADIO_EXPORT, L"Export...", L""},               {IDC_RADIO_ADD_RESULT, L"Add to Favorites", L""},
        {IDCANCEL, L"Close", L""},
    };
    for (const auto& n : names) {
      EXPECT_EQ(win32_test::accessible_name(item(d, n.id)), n.name) << n.id;
      if (n.label) {
        EXPECT_EQ(win32_test::accessible_label(item(d, n.id)), n.label) << n.id;
      }
    }
    // Each expected tab name is searched for instead of comparing the whole list, so extra
    // accessible children of the tab control do not fail the check.
    const std::vector<std::wstring> tabs = win32_test::accessible_names_within(item(d, IDC_RADIO_TABS));
    for (const wchar_t* tab : {L"Favorites", L"Search"})
      EXPECT_NE(std::find(tabs.begin(), tabs.end(), tab), tabs.end()) << radio_test::narrow(tab);
    // The station names must appear among the list's accessible children, in any order and
    // alongside anything else it exposes.
    const std::vector<std::wstring> listed = win32_test::accessible_names_within(item(d, IDC_RADIO_FAVORITES));
    for (const wchar_t* station : {L"Alpha", L"Bravo", L"Charlie"})
      EXPECT_NE(std::find(listed.begin(), listed.end(), station), listed.end()) << radio_test::narrow(station);

    // The countries come from their thread while the dialog is open.
    EXPECT_TRUE(win32_test::pump_until(
        [&] { return win32_test::list_items(item(d, IDC_RADIO_COUNTRY)) == Lines{L"(Any)", L"Germany", L"France"}; },
        20000))
        << win32_test::list_items(item(d, IDC_RADIO_COUNTRY)).size();
    // Once the entries have arrived, the combo's current text is its first entry, "(Any)". The
    // wait above allows up to 20000 ms and reports how many entries it saw if they never match.
    EXPECT_EQ(win32_test::control_text(item(d, IDC_RADIO_COUNTRY)), L"(Any)");

    // Escape from the favourites list closes the dialog.
    SetFocus(item(d, IDC_RADIO_FAVORITES));
    press(VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(d));
  });
  // After the callback returns, no modal loop is left open and the main window, the dialog's
  // owner, is enabled again.
  EXPECT_EQ(win32_test::modal_loops_open(), 0);
  EXPECT_TRUE(IsWindowEnabled(main));
}

// A screen reader in the page tabs hears the page it turns to; the tab of the page that
// shows says selected; the buttons give their mnemonics.
TEST_F(RadioFavoritesTest, ThePageTabsFollowThePageForAScreenReader) {
  three_stations();
  in_radio_dialog([&](HWND d) {
    HWND tabs = item(d, IDC_RADIO_TABS);
    // Focus is given and its messages are pumped before recording starts, so events caused by
    // focusing the tab control are not counted as events of the page turns.
    SetFocus(tabs);
    win32_test::pump();
    win32_test::record_accessibility_events(true);
    // Right turns to page 1 (Search), then Left back to page 0 (Favorites). After each key the tab
    // control's own name must be the new page, only that page's child may be selected, and exactly
    // one name change must be raised.
    for (const auto& [key, page] : {std::pair{VK_RIGHT, 1}, std::pair{VK_LEFT, 0}}) {
      press(key);
      // Indexed by page number, so names[page] is the tab that should now be current.
      const wchar_t* names[] = {L"Favorites", L"Search"};
      SCOPED_TRACE(radio_test::narrow(names[page]));
      EXPECT_EQ(win32_test::accessible_node(tabs).name, names[page]);
      const std::vector<win32_test::AccessibleNode> pages = win32_test::accessible_children(tabs);
      ASSERT_EQ(pages.size(), 2u);
      // Of the two children, only the one at index page may report selected; for page 1 that is
      // {false, true}.
      for (int i = 0; i < 2; ++i) EXPECT_EQ(pages[static_cast<size_t>(i)].selected, i == page) << i;
      int renamed = 0;
      // Only name-change events raised on the tab control itself are counted, and exactly one is
      // expected, so a repeated notification fails just as a missing one does.
      for (const win32_test::AccessibleEvent& e : win32_test::take_accessible_events())
        if (e.kind == win32_test::EventKind::name_changed && e.window == tabs) {
          ++renamed;
          EXPECT_EQ(e.name, names[page]);
        }
      EXPECT_EQ(renamed, 1);
    }
    win32_test::record_accessibility_events(false);
    const struct {
      int id;
      const wchar_t* key;
    } buttons[] = {{IDC_RADIO_ADD, L"Alt+A"}, {IDC_RADIO_IMPORT, L"Alt+I"}, {IDC_RADIO_SEARCH, L"Alt+S"}};
    // Each button must report exactly one key binding, its Alt mnemonic.
    for (const auto& b : buttons)
      EXPECT_EQ(win32_test::accessible_node(item(d, b.id)).key_bindings, std::vector<std::wstring>{b.key}) << b.id;
  });
}

TEST_F(RadioFavoritesTest, TheControlsFollowTheSizeTheUserGivesIt) {
  in_radio_dialog([&](HWND d) {
    const auto place = [&](int id) { return place_of(d, id); };
    const auto client = [&] { return client_size(d); };
    // A larger size and then a smaller one, so controls anchored to the right or bottom edge must
    // move outward and then back inward.
    for (const auto& [cx, cy] : {std::pair{900, 700}, std::pair{640, 480}}) {
      SetWindowPos(d, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER);
      // Cancel sitting 64 to the left of the client's right edge shows that the layout has run for
      // the new size, and the nonzero width keeps the wait from passing before the window has a
      // size.
      EXPECT_TRUE(win32_test::pump_until([&] { return client().first != 0 && place(IDCANCEL)[0] == client().first - 64; }))
          << cx;
      // The client size is smaller than the window size passed to SetWindowPos, because the frame
      // takes part of it, so every expected place is built from w and h.
      const auto [w, h] = client();
      // Each entry is left, top, width and height in client coordinates. For example, the tabs at
      // 7,7 with width w - 14 keep a margin of 7 on each side. Add, Import and Export start 54
      // apart and are each 50 wide, which leaves a gap of 4 between them.
      const struct {
        int id;
        std::vector<long> at;
      } places[] = {
          {IDC_RADIO_TABS, {7, 7, w - 14, h - 42}},         {IDC_RADIO_FAVORITES, {14, 28, w - 28, h - 92}},
          {IDC_RADIO_ADD, {w - 228, h - 54, 50, 14}},       {IDC_RADIO_IMPORT, {w - 174, h - 54, 50, 14}},
          {IDC_RADIO_EXPORT, {w - 120, h - 54, 50, 14}},    {IDC_RADIO_QUERY, {142, 28, w - 210, 14}},
          {IDC_RADIO_SEARCH, {w - 64, 27, 50, 14}},         {IDC_RADIO_RESULTS, {14, 74, w - 28, h - 138}},
          {IDC_RADIO_ADD_RESULT, {w - 84, h - 54, 70, 14}}, {IDCANCEL, {w - 64, h - 22, 50, 14}},
      };
      // place_of gives the four values in the same order as at, so whole vectors can be compared.
      for (const auto& p : places) EXPECT_EQ(place(p.id), p.at) << p.id << " at " << w << " x " << h;
    }
    // It goes no smaller than 300 x 200.
    SetWindowPos(d, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
    win32_test::pump();
    // The window was asked for 100 x 100, yet the client area must still be at least 300 x 200.
    EXPECT_GE(client().first, 300);
    EXPECT_GE(client().second, 200);
  });
}

TEST_F(RadioFavoritesTest, TheDialogSpeaksFrenchWhenTheInterfaceDoes) {
  // The language is set before the dialog opens, so the dialog is built with French texts.
  set_language("fr");
  three_stations();
  in_radio_dialog([&](HWND d) {
    EXPECT_EQ(win32_test::window_title(d), L"Radio Internet");
    EXPECT_EQ(win32_test::accessible_name(item(d, IDC_RADIO_FAVORITES)), L"Favoris");
    // The French label has a space before the colon, and the results list carries that text as its
    // name.
    EXPECT_EQ(win32_test::accessible_name(item(d, IDC_RADIO_RESULTS)), L"Stations :");
    const std::vector<std::wstring> tabs = win32_test::accessible_names_within(item(d, IDC_RADIO_TABS));
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), L"Recherche"), tabs.end());
    select(d, IDC_RADIO_FAVORITES, 1);
    press(VK_UP, win32_test::CTRL);
    // Ctrl+Up on the second line is announced in French, which is compared here as UTF-8 bytes.
    EXPECT_EQ(said(), Said{"Bravo d\xc3\xa9plac\xc3\xa9 en haut"});
  });
}

TEST_F(RadioFavoritesTest, MovesAreSaidAndKeptAndANewStationGoesToTheEnd) {
  three_stations();
  in_radio_dialog([&](HWND d) {
    const struct {
      int line, key;
      Lines after;
      int selected;
      Said said;
    } steps[] = {
        {2, VK_UP, {L"Alpha", L"Charlie", L"Bravo"}, 1, {"Charlie moved below Alpha"}},
        {1, VK_UP, {L"Charlie", L"Alpha", L"Bravo"}, 0, {"Charlie moved to top"}},
        {0, VK_UP, {L"Charlie", L"Alpha", L"Bravo"}, 0, {}},    // the first cannot go up
        {2, VK_DOWN, {L"Charlie", L"Alpha", L"Bravo"}, 2, {}},  // nor the last down
        {0, VK_DOWN, {L"Alpha", L"Charlie", L"Bravo"}, 1, {"Charlie moved below Alpha"}},
    };
    for (const auto& s : steps) {
      select(d, IDC_RADIO_FAVORITES, s.line);
      press(s.key, win32_test::CTRL);
      EXPECT_EQ(lines(d, IDC_RADIO_FAVORITES), s.after) << s.line;
      EXPECT_EQ(selected(d, IDC_RADIO_FAVORITES), s.selected) << s.line;
      EXPECT_EQ(said(), s.said) << s.line;
    }
    // Up and Down alone only move the selection.
    select(d, IDC_RADIO_FAVORITES, 0);
    press(VK_DOWN);
    EXPECT_EQ(selected(d, IDC_RADIO_FAVORITES), 1);
    EXPECT_EQ(lines(d, IDC_RADIO_FAVORITES), (Lines{L"Alpha", L"Charlie", L"Bravo"}));
  });
  // The insert happens after the dialog has closed. When it reopens, the order set by the moves is
  // kept, and Aardvark goes to the end even though it would sort first alphabetically.
  db_radio_favorite_insert(L"Aardvark", L"http://radio.example/a");
  in_radio_dialog([&](HWND d) {
    EXPECT_EQ(lines(d, IDC_RADIO_FAVORITES), (Lines{L"Alpha", L"Charlie", L"Bravo", L"Aardvark"}));
  });
}

TEST_F(RadioFavoritesTest, DeleteRemovesAtOnceAndSelectsTheNeighbour) {
  three_stations();
  in_radio_dialog([&](HWND d) {
    const struct {
      int line;
      Lines after;
      int selected;
    } steps[] = {
        {2, {L"Alpha", L"Bravo"}, 1},  // the last: the new last
        {0, {L"Bravo"}, 0},            // the first: the one that took its place
        {0, {}, LB_ERR},               // the only one: nothing left to select
    };
    for (const auto& s : steps) {
      select(d, IDC_RADIO_FAVORITES, s.line);
      press(VK_DELETE);
      EXPECT_EQ(lines(d, IDC_RADIO_FAVORITES), s.after);
      EXPECT_EQ(selected(d, IDC_RADIO_FAVORITES), s.selected);
      EXPECT_EQ(said(), Said{"Station removed"});
    }
    // The list is empty and has no selection, so Delete must not announce anything.
    press(VK_DELETE);  // nothing selected: nothing happens
    EXPECT_EQ(said(), Said{});
  });
  // Checked after the dialog has closed, which shows that the deletions reached the database and
  // not just the list.
  EXPECT_TRUE(stored().empty());
}

TEST_F(RadioFavoritesTest, F2EditsTrimmedTextsAndAnErasedNameChangesNothing) {
  three_stations();
  in_radio_dialog([&](HWND d) {
    const struct {
      const char* what;
      std::wstring name, url;
      Lines after;
      Said said;
      std::vector<std::string> stored;
    } cases[] = {
        {"an erased name", L"", L"http://radio.example/new", {L"Alpha", L"Bravo", L"Charlie"}, {},
         {"Alpha = http://radio.example/Alpha", "Bravo = http://radio.example/Bravo",
          "Charlie = http://radio.example/Charlie"}},
        {"blanks only", L" \t ", L"http://radio.example/new", {L"Alpha", L"Bravo", L"Charlie"}, {},
         {"Alpha = http://radio.example/Alpha", "Bravo = http://radio.example/Bravo",
          "Charlie = http://radio.example/Charlie"}},
        {"new texts", L"  Beta\t", L"\thttp://radio.example/beta  ", {L"Alpha", L"Beta", L"Charlie"},
         {"Station updated"},
         {"Alpha = http://radio.example/Alpha", "Beta = http://radio.example/beta",
          "Charlie = http://radio.example/Charlie"}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      select(d, IDC_RADIO_FAVORITES, 1);
      std::wstring caption, shown_name, shown_url;
      // Runs once the edit dialog opens, recording its caption and prefilled texts before
      // overwriting them. Those recorded values are compared after F2 returns.
      win32_test::on_next_dialog([&](HWND edit) {
        caption = win32_test::window_title(edit);
        shown_name = win32_test::control_text(GetDlgItem(edit, IDC_STATION_NAME));
        shown_url = win32_test::control_text(GetDlgItem(edit, IDC_STATION_URL));
        EXPECT_EQ(GetFocus(), GetDlgItem(edit, IDC_STATION_NAME));
        EXPECT_EQ(win32_test::accessible_label(GetDlgItem(edit, IDC_STATION_NAME)), L"Station name:");
        EXPECT_EQ(win32_test::accessible_label(GetDlgItem(edit, IDC_STATION_URL)), L"Stream URL:");
        SetDlgItemTextW(edit, IDC_STATION_NAME, c.name.c_str());
        SetDlgItemTextW(edit, IDC_STATION_URL, c.url.c_str());
        // Names and URLs are trimmed: "  Beta\t" is stored as Beta and the URL loses its tab and
        // trailing spaces. A name that is empty after trimming leaves the station exactly as it
        // was and says nothing.
        press(VK_RETURN);
      });
      press(VK_F2);
      EXPECT_EQ(caption, L"Edit Station");
      EXPECT_EQ(shown_name, L"Bravo");
      EXPECT_EQ(shown_url, L"http://radio.example/Bravo");
      EXPECT_EQ(lines(d, IDC_RADIO_FAVORITES), c.after);
      EXPECT_EQ(said(), c.said);
      EXPECT_EQ(stored(), c.stored);
      // When the edit dialog closes, focus goes back to the favourites list.
      EXPECT_EQ(GetFocus(), item(d, IDC_RADIO_FAVORITES));
    }
    EXPECT_EQ(selected(d, IDC_RADIO_FAVORITES), 1);
    // Escape in the edit form keeps the station as it is.
    win32_test::on_next_dialog([](HWND) { press(VK_ESCAPE); });
    press(VK_F2);
    EXPECT_EQ(said(), Said{});
    EXPECT_EQ(lines(d, IDC_RADIO_FAVORITES), (Lines{L"Alpha", L"Beta", L"Charlie"}));
  });
}

// The URL contains non-ASCII characters and the clipboard is read back as a wide string, so
// passing it through a narrower encoding would show up as a mismatch.
TEST_F(RadioFavoritesTest, CtrlCCopiesTheUrlAsUnicodeText) {
  db_radio_favorite_insert(L"Caf\u00e9", L"http://radio.example/caf\u00e9?x=1&y=\u00e8");
  in_radio_dialog([&](HWND d) {
    select(d, IDC_RADIO_FAVORITES, 0);
    press('C', win32_test::CTRL);
    EXPECT_EQ(clipboard_text(), L"http://radio.example/caf\u00e9?x=1&y=\u00e8");
    EXPECT_EQ(said(), Said{"URL copied"});
  });
}

TEST_F(RadioFavoritesTest, TheAddButtonWarnsOfAMissingTextAndStoresTheWholeUrl) {
  // The current entry is the stream, at index 1, and the Add dialog prefills its URL from that
  // current entry.
  g_playlist = {L"/music/song.mp3", L"https://stream.example/live"};
  g_current_index = 1;
  // The URL is over 700 characters long, and the stored line must still end with its "?token=end"
  // tail.
  const std::wstring long_url = L"http://stream.example/" + std::wstring(700, L'x') + L"?token=end";
  in_radio_dialog([&](HWND d) {
    std::wstring prefilled;
    win32_test::on_next_dialog([&](HWND add) {
      prefilled = win32_test::control_text(GetDlgItem(add, IDC_STATION_URL));
      EXPECT_EQ(GetFocus(), GetDlgItem(add, IDC_STATION_NAME));
      // Cleared so that the size check below counts only the warning caused by this empty submit.
      win32_test::clear_message_boxes();
      press(VK_RETURN);  // no name
      ASSERT_EQ(win32_test::message_boxes().size(), 1u);
      EXPECT_EQ(win32_test::message_boxes()[0].text, L"Please enter a station name.");
      EXPECT_EQ(win32_test::message_boxes()[0].caption, L"Add Station");
      // The mask 0xF0 keeps only the icon bits of the MB_ flags.
      EXPECT_EQ(win32_test::message_boxes()[0].type & 0xF0u, UINT(MB_ICONWARNING));
      // After the warning, focus returns to the empty name field, so type_text below goes into
      // that field.
      EXPECT_EQ(GetFocus(), GetDlgItem(add, IDC_STATION_NAME));
      EXPECT_EQ(win32_test::control_text(GetDlgItem(add, IDC_STATION_URL)), L"https://stream.example/live");
      win32_test::type_text(L"Live");
      SetDlgItemTextW(add, IDC_STATION_URL, L"");
      press(VK_RETURN);  // no URL
      EXPECT_EQ(win32_test::message_boxes().back().text, L"Please enter a stream URL.");
      // With a name but no URL, the warning changes and focus moves to the URL field.
      EXPECT_EQ(GetFocus(), GetDlgItem(add, IDC_STATION_URL));
      SetDlgItemTextW(add, IDC_STATION_URL, long_url.c_str());
      press(VK_RETURN);
    });
    click(d, IDC_RADIO_ADD);
    EXPECT_EQ(prefilled, L"https://stream.example/live");
    EXPECT_EQ(lines(d, IDC_RADIO_FAVORITES), Lines{L"Live"});
    EXPECT_EQ(said(), Said{"Station added"});
  });
  EXPECT_EQ(stored(), std::vector<std::string>{"Live = " + radio_test::narrow(long_url)});
}

TEST_F(RadioFavoritesTest, CtrlDInTheMainWindowAddsOnlyAStreamNotYetKept) {
  db_radio_favorite_insert(L"Kept", L"http://radio.example/kept");
  // A real WAV file, written so that play_index can play a local file for the second case.
  const std::filesystem::path song = root / "song.wav";
  std::ofstream(song, std::ios::binary) << test_files::tone_wav(3);
  const struct {
    const char* what;
    std::vector<std::wstring> playlist;
    bool play;
    Said said;
  } cases[] = {
      {"an empty play list", {}, false, {"No stream playing"}},
      {"a local file playing", {song.wstring()}, true, {"Not a stream"}},
      {"a kept stream in other letters", {L"HTTP://Radio.Example/KEPT"}, false, {"Stream already in favorites"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_playlist = c.playlist;
    // -1 means there is no current entry when the play list is empty.
    g_current_index = c.playlist.empty() ? -1 : 0;
    if (c.play) play_index(0, true);
    // The key is sent to the main window and pumped with its accelerator table, so Ctrl+D is
    // translated into its command.
    win32_test::press_key('D', win32_test::CTRL, main);
    win32_test::pump(0, main, accelerators);
    EXPECT_EQ(said(), c.said);
  }
  // None of the three cases stored anything. The third shows that a kept stream is recognised even
  // when its URL differs only in letter case.
  EXPECT_EQ(stored(), std::vector<std::string>{"Kept = http://radio.example/kept"});

  // A new stream: the Add dialog, owned by the main window, with its address filled in.
  g_playlist = {L"http://radio.example/new"};
  g_current_index = 0;
  std::wstring prefilled;
  HWND owner = nullptr;
  win32_test::on_next_dialog([&](HWND add) {
    prefilled = win32_test::control_text(GetDlgItem(add, IDC_STATION_URL));
    // The radio dialog is not open, so the Add dialog must be owned by the main window itself.
    owner = GetWindow(add, GW_OWNER);
    win32_test::type_text(L"New");
    press(VK_RETURN);
  });
  win32_test::press_key('D', win32_test::CTRL, main);
  win32_test::pump(0, main, accelerators);
  EXPECT_EQ(prefilled, L"http://radio.example/new");
  EXPECT_EQ(owner, main);
  EXPECT_EQ(said(), Said{"Station added"});
  EXPECT_EQ(stored(), (std::vector<std::string>{"Kept = http://radio.example/kept", "New = http://radio.example/new"}));
}

}  // namespace
