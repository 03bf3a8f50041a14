// What the screen reader Orca says of the Options pages, the Loaded Plugins box, the text
// viewer and the update's boxes and progress dialog, driven from the keyboard, in English
// and French, with the release feed and its download on a local TLS server.
#include "orca_program.h"

#include "../support/media_files.h"
#include "../support/tls_server.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace desktop_test;

struct OptionsLanguage {
  const char* name;
  const char* code;
  const char* help_key;     // Alt+ this opens Help
  const char* plugins_key;  // then this: Loaded Plugins
  const char* updates_key;  // or this: Check for Updates
  const char* recording;    // the Options pages' second tab
  const char* downloads;    // their third
  const char* folder;       // the Recording page's folder edit
  const char* browse;       // the button beside it
  const char* hotkeys;      // the sixth tab
  const char* hotkey_key;   // Alt+ this in the Add form: its hot-key control
  const char* hotkey;       // that control's label
  const char* none;         // what it shows while empty
  const char* playback;     // the Options pages' first tab
  const char* const* pages;  // all thirteen tabs, in order
};

const char* const kEnglishPages[] = {"Playback",       "Recording", "Downloads", "Speech",     "Movement",
                                     "Global Hotkeys", "Effects",   "Advanced",  "YouTube",    "SoundTouch",
                                     "Speedy",         "Signalsmith", "MIDI"};
const char* const kFrenchPages[] = {"Lecture", "Enregistrement", "T\u00e9l\u00e9chargements", "Parole",
                                    "D\u00e9placement", "Raccourcis globaux", "Effets", "Avanc\u00e9", "YouTube",
                                    "SoundTouch", "Speedy", "Signalsmith", "MIDI"};
constexpr int kPages = 13;

const OptionsLanguage kOptionsEnglish{"English",   "en",      "h",      "l",        "u", "Recording", "Downloads", "Output folder:",
                        "Browse...", "Global Hotkeys", "h", "Hotkey:", "None",
                        "Playback", kEnglishPages};
const OptionsLanguage kOptionsFrench{"French",      "fr",       "a", "g", "m", "Enregistrement", "T\u00e9l\u00e9chargements",
                       "Dossier de sortie :", "Parcourir...", "Raccourcis globaux", "r", "Raccourci :", "Aucun",
                       "Lecture", kFrenchPages};

void PrintTo(const OptionsLanguage& l, std::ostream* out) { *out << l.name; }

bool opens_with(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

constexpr char kArchivePath[] = "/download/sorvelin-linux-x86_64.tar.gz";

class OrcaOptions : public testing::TestWithParam<OptionsLanguage> {
 protected:
  void SetUp() override {
    if (!orca_installed()) GTEST_SKIP() << "orca or speech-dispatcher is not installed";
    root = program_folder("/tmp/sorvelin-orca-XXXXXX");
    std::ofstream ini(root / "exe" / "Sorvelin.ini");
    ini << "[General]\r\nLanguage=" << GetParam().code << "\r\n[Playback]\r\nCheckForUpdates=0\r\n";
    std::string services = offline_services();
    const std::string api = "GitHubApi=http://127.0.0.1:9";
    services.replace(services.find(api), api.size(), "GitHubApi=" + server.base());
    ini << services;
    ini.close();
    Answer feed;
    feed.body = R"([{"tag_name": "v99.0.0", "body": "**Version:** 99.0.0", "assets": [{"name": ")" +
                fs::path(kArchivePath).filename().string() + R"(", "browser_download_url": ")" + server.base() +
                kArchivePath + R"("}]}])";
    server.answer(kReleaseFeed, feed);
    fs::create_directories(root / "tmp");
    bool skip = false;
    const std::string why = start_orca_and_program(desktop, orca, root, GetParam().code, [this] {
      return std::map<std::string, std::string>{{"SSL_CERT_FILE", server.ca_file()}, {"TMPDIR", (root / "tmp").string()}};
    }, &program, &skip);
    if (skip) GTEST_SKIP() << why;
    ASSERT_TRUE(why.empty()) << why;
  }
  void TearDown() override {
    // A walk keeps Orca's own log of the last case.
    if (const char* folder = std::getenv("SORVELIN_ORCA_WALK"); folder && !root.empty()) {
      std::error_code ignored;
      fs::copy_file(root / "orca.debug", fs::path(folder) / "last.debug", fs::copy_options::overwrite_existing, ignored);
    }
    end_program(program);
    orca.stop();
    desktop.stop();
    server.stop();
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }

  using Answer = test_tls::Answer;
  static constexpr char kReleaseFeed[] = "/repos/Plimworth/Sorvelin/releases";

  // Sends `keys`, lets Orca finish, and returns what it said meanwhile.
  std::vector<std::string> step(const std::string& keys, int quiet_ms = 900) {
    const size_t before = orca.mark();
    desktop.key(keys);
    orca.wait_quiet(desktop, quiet_ms, 12);
    std::vector<std::string> out;
    const std::vector<Utterance> all = orca.said();
    for (size_t i = before; i < all.size(); ++i) out.push_back(all[i].text);
    walk_log << "[" << keys << "]\n";
    for (const std::string& t : out) walk_log << "    \"" << t << "\"\n";
    return out;
  }
  static bool any(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& l : lines)
      if (has(l, part)) return true;
    return false;
  }

  // Sends `keys` and waits until Orca says a line `matches` accepts: its place, or -1.
  template <typename Match>
  int key_then(const std::string& keys, Match matches, size_t* from, int seconds = 15) {
    *from = orca.mark();
    desktop.key(keys);
    return orca.wait_for(*from, matches, desktop, seconds);
  }
  static auto line(const std::string& text) {
    return [text](const std::string& t) { return says(t, text); };
  }
  template <typename Match>
  int key_then_said_or_cut(const std::string& keys, Match matches, size_t* from, int seconds = 15) {
    return desktop_test::key_then_said_or_cut(desktop, orca, keys, matches, from, seconds);
  }

  std::ostringstream walk_log;
  test_tls::Server server;
  Desktop desktop;
  OrcaReader orca;
  fs::path root;
  pid_t program = -1;
};

// The Options pages from the keyboard: each turn of the pages names the new page, from
// the tab row as from inside a page; an edit the keyboard leaves says nothing more; the
// hot-key control of the Add form reads its empty value in the interface's language.
TEST_P(OrcaOptions, OptionsNamesEachNewPageAndAnEditLeftSaysNothing) {
  const OptionsLanguage& l = GetParam();
  // Each wait ends as soon as Orca says it; the limit only has to outlast a loaded machine.
  constexpr int kSaid = 60;
  size_t from = 0;
  // Each page tab reached is said once, after the dialog's name for the first.
  const auto said_once = [&](const std::string& said) {
    orca.wait_quiet(desktop, 500, 10);
    int times = 0;
    const std::vector<Utterance> all = orca.said();
    for (size_t i = from; i < all.size(); ++i) times += same_words(all[i].text, said);
    EXPECT_EQ(times, 1) << said << "\n" << orca.said_since(from);
  };
  ASSERT_GE(key_then_said_or_cut("ctrl+comma", line("Options dialog."), &from, kSaid), -1) << orca.said_since(from);
  EXPECT_GE(orca.wait_for(from, line(std::string(l.playback) + " page tab."), desktop, kSaid), 0) << orca.said_since(from);
  said_once(std::string(l.playback) + " page tab.");
  orca.wait_quiet(desktop, 700, 10);
  for (const auto& [key, page] : {std::pair{"Right", l.recording}, {"Left", l.playback}, {"ctrl+Tab", l.recording}}) {
    EXPECT_GE(key_then(key, line(std::string(page) + " page tab."), &from, kSaid), 0) << key << "\n" << orca.said_since(from);
    said_once(std::string(page) + " page tab.");
  }
  // The folder edit, read with its whole text selected; leaving it names the button only.
  const int edit = key_then("Tab", line(std::string(l.folder) + " text."), &from, kSaid);
  ASSERT_GE(edit, 0) << orca.said_since(from);
  EXPECT_TRUE(orca.wait_said(edit, [&](const std::string& t) { return opens_with(t, root.string()) && has(t, " selected."); }, desktop, kSaid))
      << orca.said_since(from);
  orca.wait_quiet(desktop, 500, 10);
  ASSERT_GE(key_then("Tab", line(std::string(l.browse) + " push button."), &from, kSaid), 0) << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  const std::vector<Utterance> left = orca.said();
  for (size_t i = from; i < left.size(); ++i) EXPECT_EQ(left[i].text.find("unselected"), std::string::npos) << left[i].text;
  // From the button, inside the page, the next page is named.
  EXPECT_GE(key_then("ctrl+Tab", line(std::string(l.downloads) + " page tab."), &from, kSaid), 0) << orca.said_since(from);
  orca.wait_quiet(desktop, 500, 10);

  for (int turn = 0; turn < 3; ++turn) desktop.key("ctrl+Tab");
  ASSERT_GE(orca.wait_for(from, line(std::string(l.hotkeys) + " page tab."), desktop, kSaid), 0) << orca.said_since(from);
  orca.wait_quiet(desktop, 500, 10);
  // Its check box, its list, then Add..., pressed; the form has the keyboard. The list,
  // empty, is read by its name and role (Orca 43: the name, then "list."). Orca 48 names
  // a list's role only in its count of items ("List with 2 items"), so of an empty list
  // it says the name alone: right only while the object focused is that list, empty.
  const std::string list_label = l.hotkeys;
  for (const std::string stop : {"check box", "list", "push button"}) {
    const bool list = stop == "list";
    const auto reached = [&](const std::string& t) {
      if (list) return same_words(t, list_label + " list") || same_words(t, list_label);
      const std::vector<std::string> words = words_of(t), role = words_of(stop);
      return std::search(words.begin(), words.end(), role.begin(), role.end()) != words.end();
    };
    const int at = key_then("Tab", reached, &from, kSaid);
    ASSERT_GE(at, 0) << orca.said_since(from);
    if (list && same_words(orca.said()[static_cast<size_t>(at)].text, list_label)) {
      const std::vector<Focus> focused = desktop.focused_now();
      std::string seen;
      for (const Focus& f : focused) seen += "  " + f.describe() + "\n";
      EXPECT_TRUE(focused.size() == 1 && focused[0].role == "list" && focused[0].name == list_label &&
                  focused[0].child_count == 0)
          << "read by its name alone, and focused:\n" << seen;
    }
    orca.wait_quiet(desktop, 500, 10);
  }
  desktop.key("space");
  ASSERT_TRUE(desktop.wait_for([&] { return !opens_with(desktop.keyboard_window_title(), "Options"); }, kSaid));
  orca.wait_quiet(desktop, 1000, 10);
  const int control = key_then(std::string("alt+") + l.hotkey_key, line(std::string(l.hotkey) + " read only text."), &from, kSaid);
  ASSERT_GE(control, 0) << orca.said_since(from);
  EXPECT_TRUE(orca.wait_said(control, [&](const std::string& t) {
    return t == std::string(l.none) + "." || t == std::string(l.none) + " selected.";
  }, desktop, kSaid)) << orca.said_since(from);
}

// Every turn of the pages names the new page first: Ctrl+Tab and Ctrl+Shift+Tab from the
// first control inside each page, and the arrows on the tab row, whatever the new page
// holds (a list, an edit, only a check box under notes).
TEST_P(OrcaOptions, EveryTurnOfThePagesNamesTheNewPageFirst) {
  const OptionsLanguage& l = GetParam();
  size_t from = 0;
  ASSERT_GE(key_then_said_or_cut("ctrl+comma", line("Options dialog."), &from, 20), -1) << orca.said_since(from);
  ASSERT_GE(orca.wait_for(from, line(std::string(l.playback) + " page tab."), desktop, 10), 0) << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  // `keys` turns to `page`: the first thing said names it, and the focus Orca is told of
  // is the new tab's alone, never a walk through the controls of the page left.
  const auto turn = [&](const std::string& keys, int page) {
    const std::string tab = std::string(l.pages[page]) + " page tab.";
    from = orca.mark();
    const double since = time_of_day();
    desktop.key(keys);
    const int at = orca.wait_for(from, [](const std::string&) { return true; }, desktop, 10);
    orca.wait_quiet(desktop, 700, 10);
    EXPECT_TRUE(at >= 0 && same_words(orca.said()[static_cast<size_t>(at)].text, tab))
        << keys << " to " << tab << "\n" << orca.said_since(from);
    const int focus = orca.focus_gains_after(since);
    const int on_tab = orca.focus_gains_after(since, "page tab", l.pages[page]);
    EXPECT_EQ(on_tab, 1) << keys << " to " << tab;
    EXPECT_EQ(focus, on_tab) << keys << " to " << tab << ": Orca was told of " << focus - on_tab
                             << " other focus on the way";
  };
  const auto into_page = [&] {
    from = orca.mark();
    desktop.key("Tab");
    orca.wait_for(from, [](const std::string&) { return true; }, desktop, 10);
    orca.wait_quiet(desktop, 700, 10);
  };
  for (int page = 1; page < kPages; ++page) {
    into_page();
    turn("ctrl+Tab", page);
  }
  for (int page = kPages - 1; page-- > 0;) {
    into_page();
    turn("ctrl+shift+Tab", page);
  }
  for (int page = 1; page < kPages; ++page) turn("Right", page);
  for (int page = kPages - 1; page-- > 0;) turn("Left", page);
}

void write_walk(const std::string& name, const std::string& text) {
  const char* folder = std::getenv("SORVELIN_ORCA_WALK");
  if (folder) std::ofstream(fs::path(folder) / name) << text;
}

// Not a check: every page and control of these dialogs walked, what Orca said written
// to the folder SORVELIN_ORCA_WALK names.
TEST_P(OrcaOptions, DISABLED_Walk) {
  const OptionsLanguage& l = GetParam();
  walk_log << "== Options\n";
  step("ctrl+comma", 1500);
  for (int page = 0; page < 13; ++page) {
    if (page > 0) {
      walk_log << "-- next page\n";
      step("ctrl+Tab");
    }
    for (int control = 0; control < 40; ++control) {
      const std::vector<std::string> said = step("Tab");
      if (any(said, "page tab")) break;
      if (any(said, "check box")) {
        step("space");
        step("space");
      } else if (any(said, "combo box")) {
        step("Down");
        step("Up");
      } else if (page == 5 && any(said, "push button") && control < 4 && !any(said, "OK")) {
        walk_log << "-- the Add dialog\n";
        step("space", 1500);
        for (int i = 0; i < 6; ++i) step("Tab");
        step("Escape", 1500);
        break;
      }
    }
  }
  walk_log << "-- close\n";
  step("Escape", 1500);
  walk_log << "== Loaded Plugins\n";
  step(std::string("alt+") + l.help_key);
  step(l.plugins_key, 1500);
  step("Tab");
  step("Escape", 1500);
  walk_log << "== Text viewer\n";
  step("shift+1", 1500);
  step("Right");
  step("Tab");
  step("Escape", 1500);
  walk_log << "== Update prompt, then the error box\n";
  Answer junk;
  junk.body = std::string(4096, 'x');
  server.answer(kArchivePath, junk);
  step(std::string("alt+") + l.help_key);
  step(l.updates_key, 3000);
  step("Tab");
  step("Tab");
  walk_log << "-- yes\n";
  step("Return", 4000);
  step("Tab");
  step("Escape", 1500);
  walk_log << "== Progress dialog\n";
  Answer held;
  held.body = std::string(1 << 20, 'x');
  held.declared_length = 10 << 20;
  held.end = Answer::End::hold;
  server.answer(kArchivePath, held);
  step(std::string("alt+") + l.help_key);
  step(l.updates_key, 3000);
  step("Return", 3000);
  step("Tab");
  step("space", 1500);
  server.stop();
  orca.wait_quiet(desktop, 2000, 12);
  walk_log << "-- after the download ended\n";
  step("Tab", 1500);
  write_walk(std::string("walk-") + l.code + ".txt", walk_log.str() + "\n== all\n" + orca.said_since(0));
}

// Not a check: a turn of the pages from inside an edit whose text is selected.
TEST_P(OrcaOptions, DISABLED_WalkTurnFromAnEdit) {
  step("ctrl+comma", 2500);
  step("ctrl+Tab", 2000);
  step("Tab", 2500);
  step("ctrl+Tab", 2500);
  step("Tab", 2500);
  write_walk(std::string("turn-") + GetParam().code + ".txt", walk_log.str() + "\n== all\n" + orca.said_since(0));
}

// Not a check: the update's error box, slowly, and Orca's own log kept beside.
TEST_P(OrcaOptions, DISABLED_WalkUpdateError) {
  const OptionsLanguage& l = GetParam();
  Answer junk;
  junk.body = std::string(4096, 'x');
  server.answer(kArchivePath, junk);
  step(std::string("alt+") + l.help_key, 2000);
  step(l.updates_key, 4000);
  step("Return", 5000);
  step("Escape", 4000);
  step("Tab", 2000);
  write_walk(std::string("error-") + l.code + ".txt", walk_log.str() + "\n== all\n" + orca.said_since(0));
}

// Not a check: the Global Hotkeys page and a turn from inside each page, walked slowly.
TEST_P(OrcaOptions, DISABLED_WalkHotkeysPage) {
  const OptionsLanguage& l = GetParam();
  step("ctrl+comma", 2500);
  for (int i = 0; i < 5; ++i) step("ctrl+Tab", 2000);
  for (int i = 0; i < 6; ++i) step("Tab", 2500);
  step("Down", 2000);
  step("shift+Tab", 2500);
  step("ctrl+Tab", 2500);
  step("Tab", 2500);
  step("Tab", 2500);
  step("ctrl+shift+Tab", 2500);
  step("Escape", 2500);
  write_walk(std::string("hotkeys-") + l.code + ".txt", walk_log.str() + "\n== all\n" + orca.said_since(0));
}

INSTANTIATE_TEST_SUITE_P(Languages, OrcaOptions, testing::Values(kOptionsEnglish, kOptionsFrench),
                         [](const testing::TestParamInfo<OptionsLanguage>& info) { return std::string(info.param.name); });

}  // namespace
