// What the screen reader Orca says of the real program on a desktop of its own, driven
// from the keyboard, in English and French: a dialog by its name alone; a closed combo
// box with its value, and each new choice alone, its list opened after one read from its
// item; a date picker's new value, and its new
// field once; an edit's whole text; a chooser button by what it does; the Options
// dialog and its first control at once, and again, named, after a dialog of its own;
// the device menu's items, the window's title only once the menu is closed, and a
// device list that is empty; the main window's title once on the way back to it; message
// boxes read once with their title, text and button, the focus back where it was after them.
#include "orca_program.h"

#include "../support/media_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace desktop_test;
using test_files::read_text;

struct Language {
  const char* name;
  const char* code;
  const char* action;       // the Add form's Action box, as Orca reads its label
  const char* playback;     // its first choice
  const char* recording;    // its second
  const char* browse;       // the "..." button beside the file
  const char* options;      // the Options dialog's title
  const char* rewind_key;   // Alt+ this: the rewind edit
  const char* rewind;       // its label
  const char* date_key;     // Alt+ this: the Add form's date picker
  const char* date;         // its label
  const char* add_key;      // Alt+ this: the Scheduler's Add... button
  const char* add_form;     // the Add form's title
  const char* day;          // the picker's fields
  const char* month;
  const char* hotkeys_page;  // the Options page of global hot keys
  const char* no_devices;    // said when there is no output device
  const char* add_button;    // that page's Add button
  const char* both;              // the Action box's third choice
  const char* recording_letter;  // typed in the box, it chooses the second
  const char* help_key;          // Alt+ this opens Help
  const char* readme_key;        // then this: the readme
  const char* readme;            // the box shown when it is missing
  const char* updates_key;       // or this: the update check
  const char* updates;           // the box shown when it fails
  const char* add_hotkey;        // the dialog that adds a global hot key
};

const Language kEnglish{"English", "en", "Action:", "Playback", "Recording", "Browse...", "Options", "w",
                        "Rewind on pause (ms):", "d", "Date:", "a", "Add Scheduled Event", "Day", "Month",
                        "Global Hotkeys", "No audio devices found", "Add...", "Both", "r", "h", "r", "Readme", "u",
                        "Check for Updates", "Add Global Hotkey"};
const Language kFrench{"French", "fr", "Action :", "Lecture", "Enregistrement", "Parcourir...", "Options", "t",
                       "Retour en arrière à la pause (ms) :", "t", "Date :", "j", "Ajouter un événement planifié",
                       "Jour", "Mois", "Raccourcis globaux", "Aucun périphérique audio trouvé", "Ajouter...",
                       "Les deux", "e", "a", "l", "Lisez-moi", "m", "Rechercher des mises à jour",
                       "Ajouter un raccourci global"};

void PrintTo(const Language& l, std::ostream* out) { *out << l.name; }

bool starts(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The main window has the keyboard again, within 15 s.
bool keyboard_back(Desktop& desktop, pid_t program) {
  return desktop.wait_for([&] {
    return desktop.keyboard_owner() == program && starts(desktop.keyboard_window_title(), "Sorvelin");
  }, 15);
}

class OrcaDesktop : public testing::TestWithParam<Language> {
 protected:
  // What a case changes in the program's environment.
  virtual std::map<std::string, std::string> program_changes() const { return {}; }

  void SetUp() override {
    if (!orca_installed()) GTEST_SKIP() << "orca or speech-dispatcher is not installed";
    root = program_folder("/tmp/sorvelin-orca-XXXXXX");
    std::ofstream ini(root / "exe" / "Sorvelin.ini");
    ini << "[General]\r\nLanguage=" << GetParam().code << "\r\n[Playback]\r\nRewindOnPauseMs=1500\r\n";
    ini << offline_services();
    ini.close();
    bool skip = false;
    const std::string why = start_orca_and_program(
        desktop, orca, root, GetParam().code, [this] { return program_changes(); }, &program, &skip);
    if (skip) GTEST_SKIP() << why;
    ASSERT_TRUE(why.empty()) << why;
  }
  void TearDown() override {
    // A walk keeps Orca's own log of the last case, and the program's.
    if (const char* folder = std::getenv("SORVELIN_ORCA_WALK"); folder && !root.empty()) {
      std::error_code ignored;
      fs::copy_file(root / "orca.debug", fs::path(folder) / "last.debug", fs::copy_options::overwrite_existing, ignored);
      fs::copy_file(root / "program.err", fs::path(folder) / "last.err", fs::copy_options::overwrite_existing, ignored);
    }
    end_program(program);
    orca.stop();
    desktop.stop();
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }

  // Sends `keys` and waits until Orca says a line `matches` accepts: its place, or -1.
  template <typename Match>
  int key_then(const std::string& keys, Match matches, size_t* from = nullptr, int seconds = 15) {
    const size_t before = orca.mark();
    if (from) *from = before;
    desktop.key(keys);
    return orca.wait_for(before, matches, desktop, seconds);
  }
  static auto line(const std::string& text) {
    return [text](const std::string& t) { return says(t, text); };
  }
  static auto beginning(const std::string& text) {
    return [text](const std::string& t) { return starts_with_words(t, text); };
  }
  bool said_between(size_t from, const std::string& text) {
    const std::vector<Utterance> all = orca.said();
    for (size_t i = from; i < all.size(); ++i)
      if (same_words(all[i].text, text)) return true;
    return false;
  }
  // How many times the main window's title was said after the `from`-th utterance.
  int titles_since(size_t from) const {
    int titles = 0;
    const std::vector<Utterance> all = orca.said();
    for (size_t i = from; i < all.size(); ++i) titles += starts(all[i].text, "Sorvelin");
    return titles;
  }
  // Sends `keys` and waits until Orca says a line `matches` accepts, or presents one and
  // cuts it short for the key (Orca 48): the place of the line said, -1 for one cut, -2
  // for neither; `*from` is where the lines after the key begin.
  template <typename Match>
  int key_then_said_or_cut(const std::string& keys, Match matches, size_t* from, int seconds = 15) {
    return desktop_test::key_then_said_or_cut(desktop, orca, keys, matches, from, seconds);
  }
  // Sends `keys` that close what is over the main window: the keyboard back in it and its
  // title said once (or, Orca 48, presented once and cut short for the key, then not said).
  void expect_title_once_after(const std::string& keys) {
    size_t closed = 0;
    const int title = key_then_said_or_cut(keys, [](const std::string& t) { return starts(t, "Sorvelin"); }, &closed, 10);
    ASSERT_TRUE(keyboard_back(desktop, program));
    EXPECT_GE(title, -1) << orca.said_since(closed);
    orca.wait_quiet(desktop, 1500, 10);
    // Cut short, it may be presented again, once.
    if (title >= 0) EXPECT_EQ(titles_since(closed), 1) << orca.said_since(closed);
    else EXPECT_LE(titles_since(closed), 1) << orca.said_since(closed);
  }
  // What reports itself focused in the active window, for a failure's message.
  std::string focused_now() {
    std::string out;
    for (const Focus& f : desktop.focused_now()) out += "  " + f.describe() + "\n";
    return out;
  }

  Desktop desktop;
  OrcaReader orca;
  fs::path root;
  pid_t program = -1;
};

TEST_P(OrcaDesktop, TheAddFormReadsItsActionWithItsValueAndEachNewChoiceAndNamesItsChooser) {
  const Language& l = GetParam();
  size_t from = 0;
  ASSERT_GE(key_then("ctrl+s", beginning("")), 0) << orca.said_since(0);
  orca.wait_quiet(desktop, 700, 10);
  // Add..., read by its name alone, then in the form Alt+A: its Action box.
  from = orca.mark();
  const double since = time_of_day();
  desktop.key(std::string("alt+") + l.add_key);
  EXPECT_GE(orca.wait_said_or_cut(from, since, std::string(l.add_form) + " dialog.", desktop, 15), -1)
      << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  const std::string box = std::string(l.action) + " combo box.";
  const auto box_line = [&](const std::string& t) { return control_line(t, box, l.playback); };
  ASSERT_GE(key_then("alt+a", box_line, &from), 0) << orca.said_since(from);
  EXPECT_GE(orca.wait_read_with_value(from, box, l.playback, desktop, 5), 0)
      << "the box was read without its value:\n" << orca.said_since(from);
  orca.wait_quiet(desktop, 500, 10);
  // Opened, the list is read from the item it opens on; closed again, the box is.
  const std::string playback = std::string(l.playback) + ".";
  EXPECT_GE(key_then("alt+Down", line(playback), &from, 8), 0) << "the open list read no item:\n" << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  EXPECT_EQ(orca.said_since(from), "  \"" + playback + "\"\n") << "the open list";
  EXPECT_GE(key_then("Escape", box_line, &from, 8), 0) << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  // Each new choice of the closed box is said alone, once: no list named before it.
  for (const auto& [key, choice] : {std::pair{"Down", l.recording}, std::pair{"Up", l.playback},
                                    std::pair{"End", l.both}, std::pair{"Home", l.playback},
                                    std::pair{l.recording_letter, l.recording}, std::pair{"Up", l.playback}}) {
    const std::string told = std::string(choice) + ".";
    EXPECT_GE(key_then(key, line(told), &from, 8), 0) << key << ": the new choice was not read:\n" << orca.said_since(from);
    orca.wait_quiet(desktop, 700, 10);
    EXPECT_EQ(orca.said_since(from), "  \"" + told + "\"\n") << key << ": not the new choice alone";
  }
  // Opened after such a change, the list reads the item it opens on, as on entry.
  EXPECT_GE(key_then("alt+Down", line(playback), &from, 8), 0)
      << "the list opened after an arrow read no item:\n" << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  EXPECT_EQ(orca.said_since(from), "  \"" + playback + "\"\n") << "the list opened after an arrow";
  EXPECT_GE(key_then("Escape", box_line, &from, 8), 0) << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);

  // The date picker: read with its value, then each change as the new date, its month
  // named in the interface's language.
  const int picker = key_then(std::string("alt+") + l.date_key,
                              [&](const std::string& t) { return starts(t, l.date) && t.find("spin button") != std::string::npos; },
                              &from);
  ASSERT_GE(picker, 0) << orca.said_since(from);
  // Straight to it: nothing said first of a control the form hides (the radio list, whose
  // label shares the access key).
  EXPECT_EQ(picker, static_cast<int>(from)) << orca.said_since(from);
  if (std::string(l.code) == "fr") {
    const std::string entry = orca.said()[picker].text;
    for (const char* english : {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ", "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "})
      EXPECT_EQ(entry.find(english), std::string::npos) << entry;
  }
  orca.wait_quiet(desktop, 500, 10);
  const std::regex date_line(R"(\d{1,2} \S+ \d{4})");
  std::string last;
  for (const char* key : {"Up", "Up", "Down"}) {
    const int told = key_then(key, [&](const std::string& t) { return std::regex_match(t, date_line) && t != last; }, &from, 8);
    EXPECT_GE(told, 0) << key << ": the new date was not read:\n" << orca.said_since(from);
    if (told >= 0) last = orca.said()[told].text;
    orca.wait_quiet(desktop, 500, 10);
  }
  // Right and Left: the field the keys now change, said once, with what it shows.
  for (const auto& [key, field] : {std::pair{"Right", l.month}, std::pair{"Left", l.day}}) {
    const std::regex field_line(std::string(field) + R"( \S+)");
    const int told = key_then(key, [&](const std::string& t) { return std::regex_match(t, field_line); }, &from, 8);
    EXPECT_GE(told, 0) << key << ": the field was not read:\n" << orca.said_since(from);
    orca.wait_quiet(desktop, 700, 10);
    EXPECT_EQ(orca.mark(), from + 1) << key << ": the field was not said once alone:\n" << orca.said_since(from);
    if (told >= 0 && std::string(l.code) == "fr") {
      for (const char* english : {"Nov", "Dec", "Jan"}) EXPECT_EQ(orca.said()[told].text.find(english), std::string::npos);
    }
  }

  // The file's edit, then the button beside it that opens a chooser.
  ASSERT_GE(key_then("alt+f", [](const std::string& t) { return t.find("text") != std::string::npos; }, &from), 0)
      << orca.said_since(from);
  orca.wait_quiet(desktop, 500, 10);
  EXPECT_GE(key_then("Tab", line(std::string(l.browse) + " push button."), &from, 8), 0) << orca.said_since(from);
}

TEST_P(OrcaDesktop, OptionsIsReadAtOnceAnEditWholeAndTheTitleOnceOnTheWayBack) {
  const Language& l = GetParam();
  size_t from = 0;
  const double pressed = time_of_day();
  const int dialog = key_then_said_or_cut("ctrl+comma", line(std::string(l.options) + " dialog."), &from, 20);
  ASSERT_GE(dialog, -1) << orca.said_since(from);
  // The dialog, then its first control.
  const size_t control = dialog >= 0 ? dialog + 1 : from;
  ASSERT_TRUE(orca.wait_said(control, beginning(""), desktop, 10)) << orca.said_since(from);
  const std::vector<Utterance> all = orca.said();
  double waited = all[control].at - pressed;
  if (waited < -43200) waited += 86400;  // past midnight
  EXPECT_LT(waited, 2.0) << "the dialog and its first control came " << waited << " s after the key:\n"
                         << orca.said_since(from);
  // Nothing on the way for Orca to work through first: the window left behind is not
  // focused again, its closed menu is not told disabled, the tab row is told as its tab.
  EXPECT_EQ(orca.focus_gains_after(pressed, "frame"), 0);
  EXPECT_EQ(orca.events_after(pressed, "object:state-changed:sensitive", "[popup menu"), 0);
  EXPECT_EQ(orca.focus_gains_after(pressed, "page tab list"), 0);
  orca.wait_quiet(desktop, 700, 10);

  // The rewind edit holds 1500: read whole, all of it selected.
  const int label = key_then(std::string("alt+") + l.rewind_key, line(std::string(l.rewind) + " text."), &from);
  ASSERT_GE(label, 0) << orca.said_since(from);
  EXPECT_TRUE(orca.wait_said(label, line("1500 selected."), desktop, 5)) << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);

  // Back in the main window the title is said once.
  expect_title_once_after("Escape");
}

TEST_P(OrcaDesktop, TheDeviceMenuIsReadFromItsFirstItemAndTheTitleOnlyOnceItIsClosed) {
  size_t from = 0;
  // SDL's dummy driver lists one device; the one in use carries the check.
  EXPECT_GE(key_then("a", line("System audio output device check box checked."), &from, 10), 0)
      << orca.said_since(from);
  orca.wait_quiet(desktop, 1500, 10);
  // While the menu is up its item has the keyboard: the window is neither named nor focused.
  EXPECT_EQ(titles_since(from), 0) << "the title was said while the menu is open:\n" << orca.said_since(from);
  for (const Focus& f : desktop.focused_now()) EXPECT_NE(f.role, "frame") << focused_now();
  expect_title_once_after("Escape");
}

// Options, its page of global hot keys and the dialog that adds one, closed with Escape
// twice: Options comes back named with its page, then the window's title once, and
// nothing unnamed on the way.
TEST_P(OrcaDesktop, AHotKeyDialogGivesOptionsBackNamedAndOptionsTheTitleOnce) {
  const Language& l = GetParam();
  size_t from = 0;
  ASSERT_GE(key_then_said_or_cut("ctrl+comma", line(std::string(l.options) + " dialog."), &from, 20), -1)
      << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  for (int page = 1; page < 5; ++page) desktop.key("ctrl+Tab");
  const std::string page_line = std::string(l.hotkeys_page) + " page tab.";
  ASSERT_GE(key_then("ctrl+Tab", line(page_line), &from, 20), 0) << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  // Its Add button, past the check box and the list.
  const auto is_add = line(std::string(l.add_button) + " push button.");
  for (int stop = 0; stop < 3 && !said_between(from, std::string(l.add_button) + " push button."); ++stop) {
    key_then("Tab", beginning(""), &from, 10);
    orca.wait_quiet(desktop, 400, 10);
  }
  ASSERT_TRUE(orca.wait_said(from, is_add, desktop, 5)) << orca.said_since(from);
  ASSERT_GE(key_then_said_or_cut("space", line(std::string(l.add_hotkey) + " dialog."), &from, 20), -1)
      << orca.said_since(from);
  orca.wait_quiet(desktop, 700, 10);
  const std::vector<Focus> focused = desktop.focused_now();
  EXPECT_EQ(focused.size(), 1u) << focused_now();

  size_t back = 0;
  const double escaped = time_of_day();
  const int options = key_then_said_or_cut("Escape", line(std::string(l.options) + " dialog."), &back, 15);
  EXPECT_GE(options, -1) << orca.said_since(back);
  EXPECT_TRUE(orca.wait_said(back, line(std::string(l.add_button) + " push button."), desktop, 10))
      << orca.said_since(back);
  // Options enabled again tells its own change, not each of its hundreds of controls'.
  EXPECT_LT(orca.events_after(escaped, "object:state-changed:sensitive"), 20);
  orca.wait_quiet(desktop, 700, 10);
  expect_title_once_after("Escape");
  // A role alone ("dialog.", "push button.") is an object read after it was gone.
  const std::regex unnamed(R"([a-z ]+\.)");
  const std::vector<Utterance> all = orca.said();
  for (size_t i = back; i < all.size(); ++i)
    EXPECT_FALSE(std::regex_match(all[i].text, unnamed)) << orca.said_since(back);
}

// The message boxes the main window shows, from a key (YouTube without yt-dlp) or from
// the Help menu (the readme missing, the update check failing on 127.0.0.1), closed from
// the keyboard: each read once as an alert with its title, its text and its button, the
// button alone focused; then the keyboard back in the window, its title said once, its
// main area alone focused, and nothing unnamed on the way.
TEST_P(OrcaDesktop, AMessageBoxGivesTheWindowBackWithItsTitleOnce) {
  const Language& l = GetParam();
  const std::string help = std::string("alt+") + l.help_key;
  const struct {
    std::vector<std::string> keys;
    std::string title;
    std::string text;  // a part of it, the same in both languages
  } boxes[] = {
      {{"ctrl+y"}, "YouTube", "yt-dlp"},
      {{help, l.readme_key}, l.readme, "readme.txt"},
      {{help, l.updates_key}, l.updates, "GitHub"},
  };
  const std::regex unnamed(R"([a-z ]+\.)");
  for (const auto& box : boxes) {
    SCOPED_TRACE(box.title);
    const size_t from = orca.mark();
    // The menu first, read from its first item.
    for (size_t k = 0; k + 1 < box.keys.size(); ++k) {
      ASSERT_GE(key_then(box.keys[k], beginning(""), nullptr, 10), 0) << orca.said_since(from);
      orca.wait_quiet(desktop, 500, 10);
    }
    size_t keyed = 0;
    const double since = time_of_day();
    const int alert = key_then_said_or_cut(box.keys.back(), line("alert " + box.title + "."), &keyed, 15);
    ASSERT_GE(alert, -1) << orca.said_since(from);
    const auto box_text = [&](const std::string& t) { return t.find(box.text) != std::string::npos; };
    EXPECT_GE(orca.wait_said_or_cut(alert >= 0 ? alert : keyed, since, box_text, desktop, 5), -1)
        << "the alert's text was not presented:\n" << orca.said_since(from);
    EXPECT_TRUE(orca.wait_said(keyed, line("OK push button."), desktop, 5)) << orca.said_since(from);
    orca.wait_quiet(desktop, 700, 10);
    const std::vector<Focus> focused = desktop.focused_now();
    EXPECT_TRUE(focused.size() == 1 && focused[0].role == "push button" && focused[0].name == "OK") << focused_now();
    int alerts = 0;
    const std::vector<Utterance> shown = orca.said();
    for (size_t i = from; i < shown.size(); ++i) alerts += starts(shown[i].text, "alert ");
    if (alert >= 0) EXPECT_EQ(alerts, 1) << orca.said_since(from);
    else EXPECT_LE(alerts, 1) << orca.said_since(from);

    expect_title_once_after("Return");
    const std::vector<Focus> back = desktop.focused_now();
    EXPECT_TRUE(back.size() == 1 && main_area(back[0])) << focused_now();
    const std::vector<Utterance> all = orca.said();
    for (size_t i = from; i < all.size(); ++i)
      EXPECT_FALSE(std::regex_match(all[i].text, unnamed)) << orca.said_since(from);
  }
}

// With a sound driver that lists no device the device key says so, through the speech
// daemon the screen reader speaks through.
class OrcaWithoutDevices : public OrcaDesktop {
 protected:
  std::map<std::string, std::string> program_changes() const override {
    return {{"SDL_AUDIODRIVER", "no-such-driver,nor-this-one"}, {"SPEECHD_ADDRESS", orca.speech_address()}};
  }
};

TEST_P(OrcaWithoutDevices, TheDeviceKeySaysThereIsNone) {
  const std::string none = GetParam().no_devices;
  const auto heard = [&] {
    for (const std::string& text : orca.spoken())
      if (text.find(none) != std::string::npos) return true;
    return false;
  };
  desktop.key("a");
  EXPECT_TRUE(desktop.wait_for(heard, 10)) << orca.said_since(0);
  EXPECT_TRUE(keyboard_back(desktop, program));
}

INSTANTIATE_TEST_SUITE_P(Languages, OrcaDesktop, testing::Values(kEnglish, kFrench),
                         [](const testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Languages, OrcaWithoutDevices, testing::Values(kEnglish, kFrench),
                         [](const testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

}  // namespace
