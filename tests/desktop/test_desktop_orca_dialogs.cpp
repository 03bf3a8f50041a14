// What Orca says of the program's list dialogs, driven from the keyboard in English and
// French, each with rows to read: the Internet Radio dialog over stations stored by the
// program's own database functions and a directory answering from 127.0.0.1, the YouTube
// dialog over a stand-in yt-dlp beside the program.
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

struct Language {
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
};

const Language kEnglish{"English", "en", "Search or paste URL:", "Results:",
                        "Internet Radio dialog Enter = play, Delete = remove, Escape = close.", "Favorites.",
                        "Add... push button.", "Favorites page tab.", "Search page tab.", "Source: combo box.",
                        "Search text.", "Stations:"};
const Language kFrench{"French", "fr", "Rechercher ou coller une URL :", "Résultats :",
                       "Radio Internet dialog Entrée = lire, Suppr = supprimer, Échap = fermer.", "Favoris.",
                       "Ajouter... push button.", "Favoris page tab.", "Recherche page tab.", "Source : combo box.",
                       "Recherche text.", "Stations :"};

void PrintTo(const Language& l, std::ostream* out) { *out << l.name; }

bool starts(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

class OrcaDialogs : public testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    if (!orca_installed()) GTEST_SKIP() << "orca or speech-dispatcher is not installed";
    root = program_folder("/tmp/sorvelin-od-XXXXXX");
    serve();
    ytdlp = std::make_unique<youtube_test::FakeYtdlp>(root / "exe");
    ytdlp->print(youtube_test::ytdlp_line("y1", "First Clip", "Chan") + youtube_test::ytdlp_line("y2", "Second Clip", "Chan"));
    std::ofstream ini(root / "exe" / "Sorvelin.ini");
    ini << "[General]\r\nLanguage=" << GetParam().code << "\r\n[Services]\r\nRadioBrowser=" << server.base() << "\r\n";
    for (const char* service : {"TuneIn", "iHeart", "iTunes", "YouTubeApi", "YouTubeWeb", "GitHubApi", "GitHubWeb"})
      ini << service << "=http://127.0.0.1:9\r\n";
    ini.close();
    fill_database();
    bool skip = false;
    const std::string why = start_orca_and_program(desktop, orca, root, GetParam().code, nullptr, &program, &skip);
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
    answer("/json/stations/search",
           "[{\"name\":\"Jazz One\",\"url\":\"" + base + "/audio/j1\",\"url_resolved\":\"" + base +
               "/audio/j1\",\"country\":\"France\",\"codec\":\"MP3\",\"bitrate\":128},{\"name\":\"Jazz Two\",\"url\":\"" +
               base + "/audio/j2\",\"url_resolved\":\"" + base + "/audio/j2\",\"country\":\"France\",\"codec\":\"MP3\",\"bitrate\":64}]",
           "application/json");
    server.start();
  }
  void fill_database() {
    set_module_path_for_tests((root / "exe" / "sorvelin").wstring());
    ASSERT_TRUE(db_open());
    db_radio_favorite_insert(L"Station Alpha", L"http://127.0.0.1:9/alpha");
    db_radio_favorite_insert(L"Station Bravo", L"http://127.0.0.1:9/bravo");
    db_close();
  }
  // What Orca said after the `from`-th utterance.
  std::vector<Utterance> said_after(size_t from) const {
    std::vector<Utterance> all = orca.said();
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())));
    return all;
  }
  static auto line(const std::string& text) {
    return [text](const std::string& t) { return same_words(t, text); };
  }
  static auto beginning(const std::string& text) {
    return [text](const std::string& t) { return starts_with_words(t, text); };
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
  const Language& l = GetParam();
  size_t from = orca.mark();
  desktop.key("ctrl+y");
  const int dialog = orca.wait_for(from, line("YouTube dialog."), desktop, 20);
  ASSERT_GE(dialog, 0) << orca.said_since(from);
  EXPECT_TRUE(orca.wait_said(dialog, line(std::string(l.query) + " text."), desktop, 10)) << orca.said_since(from);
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

  from = orca.mark();
  desktop.key("Escape");
  ASSERT_TRUE(orca.wait_said(from, beginning("Sorvelin"), desktop, 15)) << orca.said_since(from);
  orca.wait_quiet(desktop, 1500, 10);
  int titles = 0;
  for (const Utterance& u : said_after(from)) titles += starts(u.text, "Sorvelin");
  EXPECT_EQ(titles, 1) << orca.said_since(from);
}

// The dialog's name with the key hint of the page shown, not of both; then each kind of
// control by its label with its value: the list and its row, a button, the page tabs, the
// source box, the query, the results and a move in them.
TEST_P(OrcaDialogs, TheRadioDialogReadsItsPageHintItsTabsAndEachControlByItsLabel) {
  const Language& l = GetParam();
  size_t from = orca.mark();
  desktop.key("ctrl+r");
  const int dialog = orca.wait_for(from, beginning(std::string(l.radio).substr(0, std::string(l.radio).find(" dialog"))),
                                   desktop, 20);
  ASSERT_GE(dialog, 0) << orca.said_since(from);
  EXPECT_TRUE(same_words(orca.said()[dialog].text, l.radio)) << orca.said_since(from);
  const int list = orca.wait_for(dialog, line(l.favorites), desktop, 10);
  ASSERT_GE(list, 0) << orca.said_since(from);
  EXPECT_TRUE(orca.wait_said(list, line("Station Alpha."), desktop, 5)) << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);

  const auto read = [&](const std::string& keys, const std::string& first, const std::string& then) {
    const size_t before = orca.mark();
    desktop.key(keys);
    const int at = orca.wait_for(before, line(first), desktop, 10);
    EXPECT_GE(at, 0) << keys << ":\n" << orca.said_since(before);
    if (at >= 0 && !then.empty()) {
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

INSTANTIATE_TEST_SUITE_P(Languages, OrcaDialogs, testing::Values(kEnglish, kFrench),
                         [](const testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

}  // namespace
