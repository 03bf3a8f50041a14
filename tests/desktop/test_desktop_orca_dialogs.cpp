// What Orca says of the program's list dialogs, driven from the keyboard in English and
// French, each with rows to read: the Internet Radio dialog over stations stored by the
// program's own database functions and a directory answering from 127.0.0.1, the YouTube
// dialog over a stand-in yt-dlp beside the program; the Song History's question left with
// Escape; and the radio and podcast searches told apart when a directory cannot be reached.
#include "orca_program.h"

#include "../support/local_http.h"
#include "../support/media_files.h"
#include "../youtube/fake_ytdlp.h"
#include "core/settings.h"
#include "data/database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace desktop_test;

struct DialogsLanguage {
  const char* name;
  const char* code;
  const char* query;    // the YouTube dialog's edit, as Orca reads its label
  const char* results;  // its list's label
  // The Internet Radio dialog: its name with the shown page's key hint, the favourites
  // list's label, its first button, its two tabs, the source box, the query, the results.
  const char* radio;
  const char* favorites;
  const char* add;
  const char* favorites_tab;
  const char* search_tab;
  const char* source;
  const char* query_line;
  const char* stations;
  // The Song History dialog's caption, its Clear button, the question's Yes.
  const char* song_history;
  const char* clear;
  const char* yes;
  // What the program says of a search: none found, or the directory unreachable.
  const char* no_stations;
  const char* stations_down;
  const char* no_podcasts;
  const char* podcasts_down;
  // What an arrow on a push button lands on: the Bookmarks dialog's filter box, the
  // Playlist Manager's list, the YouTube dialog's edit; and the two dialogs' names.
  const char* bookmarks;
  const char* show_box;
  const char* playlist_manager;
  const char* playlist_list;
  const char* all_bookmarks;  // the Bookmarks dialog's filter box's value
};

const DialogsLanguage kDialogsEnglish{"English", "en", "Search or paste URL:", "Results:",
                        "Internet Radio dialog Enter = play, Delete = remove, Escape = close.", "Favorites.",
                        "Add... push button.", "Favorites page tab.", "Search page tab.", "Source: combo box.",
                        "Search text.", "Stations:", "Song History", "Clear push button.", "Yes",
                        "No stations found", "Could not reach the station directory", "No results",
                        "Could not reach the podcast directory", "Bookmarks", "Show: combo box.",
                        "Playlist Manager", "Playlist.", "All bookmarks"};
const DialogsLanguage kDialogsFrench{"French", "fr", "Rechercher ou coller une URL :", "Résultats :",
                       "Radio Internet dialog Entrée = lire, Suppr = supprimer, Échap = fermer.", "Favoris.",
                       "Ajouter... push button.", "Favoris page tab.", "Recherche page tab.", "Source : combo box.",
                       "Recherche text.", "Stations :", "Historique des chansons", "Effacer push button.", "Oui",
                       "Aucune station trouvée", "Impossible de joindre l'annuaire des stations", "Aucun résultat",
                       "Impossible de joindre l'annuaire des podcasts", "Signets", "Afficher : combo box.",
                       "Gestionnaire de liste de lecture", "Liste de lecture.", "Tous les signets"};

void PrintTo(const DialogsLanguage& l, std::ostream* out) { *out << l.name; }

bool begins_with(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
// Whether the words of `part` come in `text`, one after the other.
bool has_words(const std::string& text, const std::string& part) {
  const std::vector<std::string> t = words_of(text), p = words_of(part);
  return std::search(t.begin(), t.end(), p.begin(), p.end()) != t.end();
}

class OrcaDialogs : public testing::TestWithParam<DialogsLanguage> {
 protected:
  // What a case changes in the program's environment.
  virtual std::map<std::string, std::string> program_changes() const { return {}; }

  void SetUp() override {
    if (!orca_installed()) GTEST_SKIP() << "orca or speech-dispatcher is not installed";
    root = program_folder("/tmp/sorvelin-od-XXXXXX");
    serve();
    ytdlp = std::make_unique<youtube_test::FakeYtdlp>(root / "exe");
    ytdlp->print(youtube_test::ytdlp_line("y1", "First Clip", "Chan") + youtube_test::ytdlp_line("y2", "Second Clip", "Chan"));
    std::ofstream ini(root / "exe" / "Sorvelin.ini");
    ini << "[General]\r\nLanguage=" << GetParam().code << "\r\n[Services]\r\nRadioBrowser=" << server.base()
        << "\r\niTunes=" << server.base() << "\r\n";
    for (const char* service : {"TuneIn", "iHeart", "YouTubeApi", "YouTubeWeb", "GitHubApi", "GitHubWeb"})
      ini << service << "=http://127.0.0.1:9\r\n";
    ini.close();
    fill_database();
    bool skip = false;
    const std::string why = start_orca_and_program(
        desktop, orca, root, GetParam().code, [this] { return program_changes(); }, &program, &skip);
    if (skip) GTEST_SKIP() << why;
    ASSERT_TRUE(why.empty()) << why;
  }
  void TearDown() override {
    end_program(program);
    orca.stop();
    desktop.stop();
    server.stop();
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }

  void answer(const std::string& path, const std::string& body, const std::string& type) {
    server.http().Get(path, [body, type](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, type.c_str());
    });
  }
  // The answers go in before the server listens. Nothing is played: the streams named
  // are at a closed port.
  void serve() {
    const std::string base = "http://127.0.0.1:9";
    answer("/json/countries", "[{\"name\":\"France\",\"iso_3166_1\":\"FR\",\"stationcount\":10}]", "application/json");
    // A search for "none" finds nothing.
    const std::string stations =
        "[{\"name\":\"Jazz One\",\"url\":\"" + base + "/audio/j1\",\"url_resolved\":\"" + base +
        "/audio/j1\",\"country\":\"France\",\"codec\":\"MP3\",\"bitrate\":128},{\"name\":\"Jazz Two\",\"url\":\"" +
        base + "/audio/j2\",\"url_resolved\":\"" + base + "/audio/j2\",\"country\":\"France\",\"codec\":\"MP3\",\"bitrate\":64}]";
    server.http().Get("/json/stations/search", [stations](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_param_value("name") == "none" ? "[]" : stations, "application/json");
    });
    // The podcast directory: "none" finds nothing, "down" is an error status.
    server.http().Get("/search", [](const httplib::Request& req, httplib::Response& res) {
      if (req.get_param_value("term") == "down") res.status = 503;
      res.set_content("{\"resultCount\":0,\"results\":[]}", "application/json");
    });
    server.start();
  }
  void fill_database() {
    set_module_path_for_tests((root / "exe" / "sorvelin").wstring());
    ASSERT_TRUE(db_open());
    db_radio_favorite_insert(L"Station Alpha", L"http://127.0.0.1:9/alpha");
    db_radio_favorite_insert(L"Station Bravo", L"http://127.0.0.1:9/bravo");
    db_song_history_append(L"First Song");
    db_close();
  }
  // What Orca said after the `from`-th utterance.
  std::vector<Utterance> said_after(size_t from) const {
    std::vector<Utterance> all = orca.said();
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())));
    return all;
  }
  static auto line(const std::string& text) {
    return [text](const std::string& t) { return says(t, text); };
  }
  static auto beginning(const std::string& text) {
    return [text](const std::string& t) { return starts_with_words(t, text); };
  }

  template <typename Match>
  int key_then_said_or_cut(const std::string& keys, Match matches, size_t* from, int seconds = 20) {
    return desktop_test::key_then_said_or_cut(desktop, orca, keys, matches, from, seconds);
  }
  // Sends `keys` that close the dialog: the main window's title said once (or, Orca 48,
  // presented once and cut short for the key, then not said).
  void expect_title_once_after(const std::string& keys) {
    size_t from = 0;
    const int title = key_then_said_or_cut(keys, [](const std::string& t) { return begins_with(t, "Sorvelin"); }, &from, 15);
    ASSERT_GE(title, -1) << orca.said_since(from);
    orca.wait_quiet(desktop, 1500, 10);
    int titles = 0;
    for (const Utterance& u : said_after(from)) titles += begins_with(u.text, "Sorvelin");
    // Cut short, it may be presented again, once.
    if (title >= 0) EXPECT_EQ(titles, 1) << orca.said_since(from);
    else EXPECT_LE(titles, 1) << orca.said_since(from);
  }

  Desktop desktop;
  OrcaReader orca;
  test_http::Server server;
  std::unique_ptr<youtube_test::FakeYtdlp> ytdlp;
  fs::path root;
  pid_t program = -1;
};

// The dialog and its edit on entry; the list by its label with its row, each move read
// once; the edit again with its text, and nothing of its selection once the keyboard
// leaves it; the main window's title once after the close.
TEST_P(OrcaDialogs, TheYouTubeDialogReadsItsListRowsAndLeavesItsEditQuietly) {
  const DialogsLanguage& l = GetParam();
  size_t from = 0;
  const int dialog = key_then_said_or_cut("ctrl+y", line("YouTube dialog."), &from);
  ASSERT_GE(dialog, -1) << orca.said_since(from);
  EXPECT_TRUE(orca.wait_said(dialog >= 0 ? dialog : from, line(std::string(l.query) + " text."), desktop, 10))
      << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  desktop.type("clip");
  desktop.key("Return");
  // The search has filled the list once yt-dlp was asked.
  ASSERT_TRUE(desktop.wait_for([&] { return !ytdlp->calls().empty(); }, 15));
  orca.wait_quiet(desktop, 700, 10);

  from = orca.mark();
  desktop.key("Tab");
  const int list = orca.wait_for(from, line(l.results), desktop, 10);
  ASSERT_GE(list, 0) << orca.said_since(from);
  EXPECT_TRUE(orca.wait_said(list, line("First Clip - Chan [3:45]"), desktop, 5)) << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  from = orca.mark();
  desktop.key("Down");
  ASSERT_TRUE(orca.wait_said(from, line("Second Clip - Chan [3:45]"), desktop, 8)) << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  EXPECT_EQ(orca.said().size(), from + 1) << "one move, one line:\n" << orca.said_since(from);

  from = orca.mark();
  desktop.key("shift+Tab");
  const int edit = orca.wait_for(from, line(std::string(l.query) + " text."), desktop, 10);
  ASSERT_GE(edit, 0) << orca.said_since(from);
  EXPECT_TRUE(orca.wait_said(edit, line("clip selected."), desktop, 5)) << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  from = orca.mark();
  desktop.key("Tab");
  ASSERT_TRUE(orca.wait_said(from, line(l.results), desktop, 10)) << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  for (const Utterance& u : said_after(from))
    EXPECT_EQ(u.text.find("unselected"), std::string::npos) << "the edit told its selection going:\n" << orca.said_since(from);

  expect_title_once_after("Escape");
}

// The dialog's name with the key hint of the page shown, not of both; then each kind of
// control by its label with its value: the list and its row, a button, the page tabs, the
// source box, the query, the results and a move in them.
TEST_P(OrcaDialogs, TheRadioDialogReadsItsPageHintItsTabsAndEachControlByItsLabel) {
  const DialogsLanguage& l = GetParam();
  size_t from = 0;
  const double since = time_of_day();
  const int dialog = key_then_said_or_cut(
      "ctrl+r", beginning(std::string(l.radio).substr(0, std::string(l.radio).find(" dialog"))), &from);
  ASSERT_GE(dialog, -1) << orca.said_since(from);
  if (dialog >= 0) EXPECT_TRUE(same_words(orca.said()[dialog].text, l.radio)) << orca.said_since(from);
  else EXPECT_TRUE(orca.cut_by_its_key(since, std::string(l.radio))) << orca.said_since(from);
  const int list = orca.wait_for(dialog >= 0 ? dialog : from, line(l.favorites), desktop, 10);
  ASSERT_GE(list, 0) << orca.said_since(from);
  EXPECT_TRUE(orca.wait_said(list, line("Station Alpha."), desktop, 5)) << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);

  const auto read = [&](const std::string& keys, const std::string& first, const std::string& then) {
    const size_t before = orca.mark();
    desktop.key(keys);
    // A control and its value in one line (Orca 48) or two.
    const int at = orca.wait_for(before, [&](const std::string& t) {
      return says(t, first) || (!then.empty() && same_words(t, first + " " + then));
    }, desktop, 10);
    EXPECT_GE(at, 0) << keys << ":\n" << orca.said_since(before);
    if (at >= 0 && !then.empty() && !same_words(orca.said()[at].text, first + " " + then)) {
      EXPECT_TRUE(orca.wait_said(at, line(then), desktop, 5)) << keys << ":\n" << orca.said_since(before);
    }
    orca.wait_quiet(desktop, 700, 10);
  };
  read("Down", "Station Bravo.", "");
  read("Tab", l.add, "");
  // Back into the list: the list, then its item once, from a few events, so that a key
  // pressed at once is read too.
  {
    const double since = time_of_day();
    const size_t before = orca.mark();
    read("shift+Tab", l.favorites, "Station Bravo.");
    int events = 0;
    std::string counts;
    for (const char* type : {"object:state-changed:focused", "focus:", "object:selection-changed",
                             "object:state-changed:selected", "object:active-descendant-changed"}) {
      const int n = orca.events_after(since, type);
      events += n;
      counts += std::string("  ") + type + " " + std::to_string(n) + "\n";
    }
    int items = 0;
    for (const Utterance& u : said_after(before)) items += same_words(u.text, "Station Bravo.");
    EXPECT_EQ(items, 1) << orca.said_since(before);
    EXPECT_LE(events, 7) << counts << orca.said_since(before);
  }
  read("shift+Tab", l.favorites_tab, "");
  read("Right", l.search_tab, "");
  read("Tab", l.source, "RadioBrowser.");
  read("Tab", l.query_line, "");
  desktop.type("jazz");
  orca.wait_quiet(desktop, 700, 10);
  read("Return", l.stations, "Jazz One (France) [128k]");
  read("Down", "Jazz Two (France) [64k]", "");
}

// Song History's Clear asks a question with Yes focused; Escape answers it No: the
// keyboard is back on Clear, read alone, the dialog stays, and the history is kept.
TEST_P(OrcaDialogs, EscapeAnswersAQuestionNoAndGivesTheFocusBack) {
  const DialogsLanguage& l = GetParam();
  size_t from = 0;
  ASSERT_GE(key_then_said_or_cut("ctrl+shift+h", line(std::string(l.song_history) + " dialog."), &from), -1)
      << orca.said_since(from);
  ASSERT_TRUE(orca.wait_said(from, beginning("First Song"), desktop, 10)) << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  for (const char* key : {"Tab", "Tab"}) {
    from = orca.mark();
    desktop.key(key);
    ASSERT_TRUE(orca.wait_said(from, beginning(""), desktop, 10)) << orca.said_since(from);
    orca.wait_quiet(desktop, 700, 10);
  }
  ASSERT_TRUE(same_words(orca.said().back().text, l.clear)) << orca.said_since(from);

  const int alert = key_then_said_or_cut("space", line(std::string("alert ") + l.song_history + "."), &from, 15);
  ASSERT_GE(alert, -1) << orca.said_since(from);
  EXPECT_TRUE(orca.wait_said(alert >= 0 ? alert : from, beginning(l.yes), desktop, 5))
      << "Yes is not the default:\n" << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);

  from = orca.mark();
  desktop.key("Escape");
  EXPECT_TRUE(orca.wait_said(from, line(l.clear), desktop, 10)) << "Escape left the question open:\n" << orca.said_since(from);
  orca.wait_quiet(desktop, 1500, 10);
  // The dialog coming back may be named before its button; nothing else is read.
  const std::vector<Utterance> back = said_after(from);
  EXPECT_TRUE((back.size() == 1 && same_words(back[0].text, l.clear)) ||
              (back.size() == 2 && same_words(back[0].text, std::string(l.song_history) + " dialog.") &&
               same_words(back[1].text, l.clear)))
      << orca.said_since(from);
  // Answered No: the row is still there.
  for (const char* key : {"shift+Tab", "shift+Tab"}) {
    from = orca.mark();
    desktop.key(key);
    ASSERT_TRUE(orca.wait_said(from, beginning(""), desktop, 10)) << orca.said_since(from);
    orca.wait_quiet(desktop, 700, 10);
  }
  EXPECT_GE(orca.wait_for(from, beginning("First Song"), desktop, 5), 0) << orca.said_since(from);
}

// An arrow on a push button moves the keyboard to a control Tab reaches too, never to a
// label: Orca names that control, and says no label, in the Bookmarks dialog, the
// Playlist Manager and the YouTube dialog.
TEST_P(OrcaDialogs, AnArrowOnAPushButtonNeverPutsTheKeyboardOnALabel) {
  const DialogsLanguage& l = GetParam();
  const struct {
    const char* open;
    std::string dialog;
    std::vector<const char*> keys;  // to a push button
    const char* arrow;
    std::string lands;
    std::string value = "";  // a box's, read with it in one line (Orca 48)
  } walks[] = {
      {"ctrl+m", std::string(l.bookmarks) + " dialog", {"Tab"}, "Down", l.show_box, l.all_bookmarks},
      {"ctrl+p", std::string(l.playlist_manager) + " dialog", {"Tab"}, "Down", l.playlist_list},
      {"ctrl+p", std::string(l.playlist_manager) + " dialog", {"Tab"}, "Right", l.playlist_list},
      {"ctrl+y", "YouTube dialog", {"Return", "Tab", "Tab"}, "Down", std::string(l.query) + " text."},
  };
  for (const auto& walk : walks) {
    SCOPED_TRACE(std::string(walk.open) + " then " + walk.arrow);
    size_t from = 0;
    ASSERT_GE(key_then_said_or_cut(walk.open, beginning(walk.dialog), &from), -1) << orca.said_since(from);
    orca.wait_quiet(desktop, 700, 10);
    if (std::string(walk.open) == "ctrl+y") {
      desktop.type("song");
      orca.wait_quiet(desktop, 700, 10);
    }
    for (const char* key : walk.keys) {
      from = orca.mark();
      desktop.key(key);
      if (std::string(key) == "Return") ASSERT_TRUE(desktop.wait_for([&] { return !ytdlp->calls().empty(); }, 15));
      orca.wait_quiet(desktop, 700, 10);
    }
    ASSERT_TRUE(has_words(orca.said().back().text, "push button")) << "not on a push button:\n" << orca.said_since(from);
    from = orca.mark();
    desktop.key(walk.arrow);
    EXPECT_TRUE(orca.wait_said(from, [&](const std::string& t) {
      return says(t, walk.lands) || (!walk.value.empty() && same_words(t, walk.lands + " " + walk.value));
    }, desktop, 10)) << orca.said_since(from);
    orca.wait_quiet(desktop, 1000, 10);
    for (const Utterance& u : said_after(from))
      EXPECT_FALSE(has_words(u.text, "label")) << "a label has the keyboard:\n" << orca.said_since(from);
    ASSERT_GE(key_then_said_or_cut("Escape", beginning("Sorvelin"), &from, 15), -1) << orca.said_since(from);
    orca.wait_quiet(desktop, 1000, 10);
  }
}

// The Open dialog's type box is read by the type chosen, by its name alone: never the
// patterns behind it, which for the first type are 37.
TEST_P(OrcaDialogs, TheOpenDialogsTypeBoxIsReadByTheChosenTypesName) {
  size_t from = orca.mark();
  desktop.key("ctrl+o");
  ASSERT_TRUE(orca.wait_said(from, beginning(""), desktop, 20)) << orca.said_since(from);
  orca.wait_quiet(desktop, 1000, 10);
  std::string box;
  std::string walk = orca.said_since(from);
  for (int i = 0; i < 12 && box.empty(); ++i) {
    from = orca.mark();
    desktop.key("Tab");
    orca.wait_said(from, beginning(""), desktop, 10);
    orca.wait_quiet(desktop, 700, 10);
    walk += orca.said_since(from);
    for (const Utterance& u : said_after(from))
      if (has_words(u.text, "combo box") && (u.text.find("All Supported") != std::string::npos ||
                                              u.text.find("*.") != std::string::npos))
        box = u.text;
  }
  ASSERT_FALSE(box.empty()) << "no type box reached with Tab:\n" << walk;
  EXPECT_NE(box.find("All Supported"), std::string::npos) << box;
  EXPECT_EQ(box.find("*."), std::string::npos) << "the patterns are read: " << box;
  from = orca.mark();
  const double since = time_of_day();
  desktop.key("Escape");
  EXPECT_GE(orca.wait_said_or_cut(from, since, beginning("Sorvelin"), desktop, 15), -1) << orca.said_since(from);
}

INSTANTIATE_TEST_SUITE_P(Languages, OrcaDialogs, testing::Values(kDialogsEnglish, kDialogsFrench),
                         [](const testing::TestParamInfo<DialogsLanguage>& info) { return std::string(info.param.name); });

// The searches of the radio and podcast dialogs, the program speaking through the daemon
// Orca speaks through: a directory that answers without a find is told apart from one
// that cannot be reached (TuneIn's port closed, iTunes answering 503).
class OrcaSearches : public OrcaDialogs {
 protected:
  std::map<std::string, std::string> program_changes() const override {
    return {{"SPEECHD_ADDRESS", orca.speech_address()}};
  }
  // Waits until the speech daemon began to speak `text` after its `from`-th text.
  bool heard(size_t from, const std::string& text) {
    return desktop.wait_for([&] {
      const std::vector<std::string> all = orca.spoken();
      for (size_t i = from; i < all.size(); ++i)
        if (all[i].find(text) != std::string::npos) return true;
      return false;
    }, 20);
  }
  std::string heard_since(size_t from) const {
    std::string out;
    const std::vector<std::string> all = orca.spoken();
    for (size_t i = from; i < all.size(); ++i) out += "  \"" + all[i] + "\"\n";
    return out;
  }
  // Types `query` into the focused search line and presses Enter: what the program said
  // after "Searching" holds `told`, and never `not_told`.
  void search_says(const std::string& query, const std::string& told, const std::string& not_told) {
    desktop.key("ctrl+a");
    desktop.type(query);
    orca.wait_quiet(desktop, 700, 10);
    const size_t from = orca.spoken().size();
    desktop.key("Return");
    EXPECT_TRUE(heard(from, told)) << query << ":\n" << heard_since(from);
    orca.wait_quiet(desktop, 1000, 10);
    const std::vector<std::string> all = orca.spoken();
    for (size_t i = from; i < all.size(); ++i)
      EXPECT_EQ(all[i].find(not_told), std::string::npos) << query << ":\n" << heard_since(from);
  }
};

TEST_P(OrcaSearches, ARadioSearchTellsADirectoryThatCannotBeReachedFromOneWithoutStations) {
  const DialogsLanguage& l = GetParam();
  size_t from = orca.mark();
  desktop.key("ctrl+r");
  ASSERT_TRUE(orca.wait_said(from, line(l.favorites), desktop, 20)) << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  // `first`, or a box and its `value` in one line (Orca 48).
  const auto to = [&](const std::string& keys, const std::string& first, const std::string& value = "") {
    const size_t before = orca.mark();
    desktop.key(keys);
    EXPECT_TRUE(orca.wait_said(before, [&](const std::string& t) {
      return says(t, first) || (!value.empty() && same_words(t, first + " " + value));
    }, desktop, 10)) << keys << ":\n" << orca.said_since(before);
    orca.wait_quiet(desktop, 700, 10);
  };
  to("shift+Tab", l.favorites_tab);
  to("Right", l.search_tab);
  to("Tab", l.source, "RadioBrowser");
  to("Tab", l.query_line);
  search_says("none", l.no_stations, l.stations_down);
  // TuneIn, at a port where nothing listens.
  to("shift+Tab", l.source, "RadioBrowser");
  to("Down", "TuneIn.");
  to("Tab", l.query_line);
  search_says("jazz", l.stations_down, l.no_stations);
}

TEST_P(OrcaSearches, APodcastSearchTellsADirectoryThatCannotBeReachedFromOneWithoutResults) {
  const DialogsLanguage& l = GetParam();
  size_t from = 0;
  ASSERT_GE(key_then_said_or_cut("ctrl+shift+p", [](const std::string& t) { return t.find("Podcasts") != std::string::npos; },
                                 &from),
            -1)
      << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  from = orca.mark();
  desktop.key("shift+Tab");
  ASSERT_TRUE(orca.wait_said(from, [](const std::string& t) { return t.find("page tab") != std::string::npos; }, desktop, 10))
      << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  from = orca.mark();
  desktop.key("Right");
  ASSERT_TRUE(orca.wait_said(from, line(l.search_tab), desktop, 10)) << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  from = orca.mark();
  desktop.key("Tab");
  ASSERT_TRUE(orca.wait_said(from, [](const std::string& t) { return t.find("iTunes") != std::string::npos; }, desktop, 10))
      << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  search_says("none", l.no_podcasts, l.podcasts_down);
  search_says("down", l.podcasts_down, l.no_podcasts);
}

INSTANTIATE_TEST_SUITE_P(Languages, OrcaSearches, testing::Values(kDialogsEnglish, kDialogsFrench),
                         [](const testing::TestParamInfo<DialogsLanguage>& info) { return std::string(info.param.name); });

}  // namespace
