// The real program on a desktop of its own, used from the keyboard as a screen-reader
// user does, read through the accessibility bus as the screen reader reads it: after a
// dialog, a file dialog, a message box, a popup menu or the menu bar, the focus is back
// on the main window's named area, a focus event says so and the player's keys work; a
// list that takes the focus has a selected, focused item that the focus event names; a
// popup menu opened from the keyboard has its first item focused. In English and French.
#include "desktop_program.h"

#include "../support/media_files.h"
#include "../support/tls_server.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <span>
#include <string>

namespace {

using namespace desktop_test;
using test_files::read_text;
using test_files::tone_wav;

struct Language {
  const char* name;
  const char* code;
  const char* file_menu;     // the File menu's name in the bar
  const char* help_key;      // Alt+ this opens Help
  const char* plugins_key;   // then this: Loaded Plugins
  const char* radio_title;   // the Internet Radio dialog
  const char* import_button;  // the Import... button's name
  const char* playlist_help;  // the Playlist Manager's line of keys
};

const Language kEnglish{"English", "en", "File", "h", "l", "Internet Radio", "Import",
                        "Alt+Up/Down: Move  |  Delete: Remove  |  Enter: Play  |  Ctrl+V: Paste  |  Esc: Close"};
const Language kFrench{"French", "fr", "Fichier", "a", "g", "Radio Internet", "Importer",
                       "Alt+Haut/Bas : déplacer  |  Suppr : retirer  |  Entrée : lire  |  Ctrl+V : coller  |  Échap : fermer"};

void PrintTo(const Language& l, std::ostream* out) { *out << l.name; }

// A French locale for the program: installed, or made from the locale sources.
std::string french_locale_folder(const fs::path& root) {
  if (setlocale(LC_ALL, "fr_FR.UTF-8")) {
    setlocale(LC_ALL, "C");
    return "";
  }
  const fs::path folder = root / "locales";
  fs::create_directories(folder);
  const std::string command = "localedef -i fr_FR -f UTF-8 '" + (folder / "fr_FR.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 && !fs::exists(folder / "fr_FR.UTF-8")) return "";
  return folder.string();
}

class DesktopAccessibility : public testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    root = program_folder("/tmp/sorvelin-desktop-XXXXXX");
    std::ofstream ini(root / "exe" / "Sorvelin.ini");
    ini << "[General]\r\nLanguage=" << GetParam().code << "\r\n[Speech]\r\nTrackChange=1\r\n[Advanced]\r\nDisableBatchDelay=1\r\n";
    ini << offline_services();
    ini.close();
    std::ofstream(root / "tone.wav", std::ios::binary) << tone_wav(30);
    for (const char* song : {"one.wav", "two.wav", "three.wav"})
      std::ofstream(root / song, std::ios::binary) << tone_wav(30);
    std::ofstream(root / "songs.m3u") << "#EXTM3U\none.wav\ntwo.wav\nthree.wav\n";
    std::ofstream(root / "stations.m3u") << "#EXTM3U\n#EXTINF:-1,Station One\nhttp://127.0.0.1:9/one\n"
                                         << "#EXTINF:-1,Station Two\nhttp://127.0.0.1:9/two\n";
    // yt-dlp answers every search with the same three videos.
    {
      std::ofstream ytdlp(root / "exe" / "yt-dlp");
      ytdlp << "#!/bin/sh\ncat <<'EOF'\n";
      for (const char* id : {"v1", "v2", "v3"})
        ytdlp << "{\"_type\": \"url\", \"ie_key\": \"Youtube\", \"id\": \"" << id
              << "\", \"url\": \"https://www.youtube.com/watch?v=" << id << "\", \"title\": \"Video " << id
              << "\", \"description\": null, \"duration\": 225.0, \"channel_id\": \"UC" << id
              << "\", \"channel\": \"Channel\", \"view_count\": 1234}\n";
      ytdlp << "EOF\n";
    }
    fs::permissions(root / "exe" / "yt-dlp", fs::perms::owner_all);
    std::string why;
    ASSERT_TRUE(desktop.start(root, &why)) << why << "\n" << read_text(root / "xvfb.err") << read_text(root / "dbus.err")
                                           << read_text(root / "atspi.err") << read_text(root / "openbox.err");
  }
  void TearDown() override {
    end_program(program);
    desktop.stop();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Starts the program (with `file` to play, which then says `spoken`, by default the
  // file's name) and waits for its first focus event.
  void start_program(const std::string& file = "", std::string spoken = "") {
    const bool french = std::string(GetParam().code) == "fr";
    std::map<std::string, std::string> env =
        program_environment(desktop, root, GetParam().code, true, french ? "fr_FR.UTF-8" : "C.UTF-8");
    for (const auto& [name, value] : program_env) env[name] = value;
    if (french) {
      const std::string locales = french_locale_folder(root);
      if (!locales.empty()) env["LOCPATH"] = locales;
    }
    std::vector<std::string> files;
    if (!file.empty()) files.push_back(file);
    program = start_program_in(root, files, env);
    ASSERT_GT(program, 0);
    // Up, with the keyboard in its main area.
    const std::string not_up = wait_main_area_up(desktop, program, root);
    ASSERT_TRUE(not_up.empty()) << not_up;
    if (!file.empty()) {
      ASSERT_TRUE(said(spoken.empty() ? file : spoken)) << speech();
    }
  }

  std::string speech() const { return desktop_test::speech(root); }
  bool said(const std::string& text) { return desktop_test::said(desktop, root, text); }
  int wait_main_area(size_t from) { return desktop.wait_focus(from, main_area, 15); }
  // Keys go where the X server sends them: wait until that is a window of the program
  // other than the main one (a dialog that just opened), or the main one again.
  bool keyboard_in_dialog() {
    return desktop.wait_for([&] {
      return desktop.keyboard_owner() == program && !starts_with(desktop.keyboard_window_title(), "Sorvelin");
    }, 15);
  }
  bool keyboard_in_main_window() {
    return desktop.wait_for([&] {
      return desktop.keyboard_owner() == program && starts_with(desktop.keyboard_window_title(), "Sorvelin");
    }, 15);
  }
  size_t mark() {
    desktop.settle();
    return desktop.focus_events().size();
  }

  // The focus is on the main area, a focus event after `from` said so, no later one moved
  // it, and a player key that speaks still works.
  void expect_back_on_main_area(size_t from, const std::string& after) {
    const int back = wait_main_area(from);
    EXPECT_GE(back, 0) << "after " << after << ", no focus event on the main area:\n" << desktop.focus_log(from);
    desktop.settle();
    const auto& events = desktop.focus_events();
    if (back >= 0) {
      EXPECT_TRUE(main_area(events.back())) << "after " << after << ":\n" << desktop.focus_log(from);
    }
    EXPECT_TRUE(keyboard_in_main_window()) << "after " << after << ", the keyboard is in \""
                                           << desktop.keyboard_window_title() << "\"";
    const size_t said_before = speech().size();
    desktop.key("h");  // Shuffle, which always says its new state
    EXPECT_TRUE(desktop.wait_for([&] { return speech().size() > said_before; }, 10))
        << "after " << after << ", the player's key said nothing:\n" << speech();
  }

  // `name` is the one object of the active window, or of its open menu, that says it is
  // focused.
  void expect_focused_alone(const std::string& name, const std::string& after) {
    desktop.settle();
    const std::vector<Focus> focused = desktop.focused_now();
    std::string seen;
    for (const Focus& f : focused) seen += "  " + f.describe() + "\n";
    EXPECT_TRUE(focused.size() == 1 && focused[0].name == name) << "after " << after << ", focused:\n" << seen;
  }

  fs::path root;
  Desktop desktop;
  pid_t program = -1;
  std::map<std::string, std::string> program_env;  // what a test adds for the program
};

TEST_P(DesktopAccessibility, TheOpenDialogGivesTheFocusBackToTheMainArea) {
  ASSERT_NO_FATAL_FAILURE(start_program());
  const size_t before = mark();
  desktop.key("ctrl+o");
  const int in_dialog = desktop.wait_focus(before, [](const Focus& f) { return !main_area(f); }, 15);
  ASSERT_GE(in_dialog, 0) << "the Open dialog took no focus:\n" << desktop.focus_log(before);
  ASSERT_TRUE(keyboard_in_dialog());
  // Walked with Tab, then the path typed into its name line.
  const size_t walked = mark();
  desktop.key("Tab");
  EXPECT_GE(desktop.wait_focus(walked, [](const Focus& f) { return !main_area(f) && !f.role.empty(); }, 10), 0)
      << desktop.focus_log(walked);
  desktop.key("shift+Tab");
  const size_t typing = mark();
  desktop.type((root / "tone.wav").string());
  desktop.key("Return");
  ASSERT_TRUE(said("tone.wav")) << speech();
  expect_back_on_main_area(typing, "the Open dialog");
  // The menu bar after it gives the keyboard back too.
  size_t trip = mark();
  desktop.key("F10");
  ASSERT_GE(desktop.wait_focus(trip, [&](const Focus& f) { return f.name == GetParam().file_menu; }, 15), 0)
      << "F10 did not reach the menu bar:\n" << desktop.focus_log(trip);
  trip = mark();
  desktop.key("Escape");
  expect_back_on_main_area(trip, "the Open dialog, then F10 and Escape");

  // Closed with Escape, the same.
  const size_t again = mark();
  desktop.key("ctrl+o");
  ASSERT_GE(desktop.wait_focus(again, [](const Focus& f) { return !main_area(f); }, 15), 0) << desktop.focus_log(again);
  ASSERT_TRUE(keyboard_in_dialog());
  const size_t escaped = mark();
  desktop.key("Escape");
  expect_back_on_main_area(escaped, "Escape in the Open dialog");
}

TEST_P(DesktopAccessibility, LeavingTheMenuBarGivesTheFocusBackToTheMainArea) {
  ASSERT_NO_FATAL_FAILURE(start_program("tone.wav"));
  const std::string file_menu = GetParam().file_menu;
  size_t before = mark();
  desktop.key("F10");
  ASSERT_GE(desktop.wait_focus(before, [&](const Focus& f) { return f.name == file_menu; }, 15), 0)
      << "F10 did not reach the menu bar:\n" << desktop.focus_log(before);
  expect_focused_alone(file_menu, "F10");
  before = mark();
  desktop.key("Escape");
  expect_back_on_main_area(before, "F10 and Escape");

  before = mark();
  desktop.key("alt+f");
  const int open_item = desktop.wait_focus(
      before, [](const Focus& f) { return f.role == "menu item" && f.parent_role != "menu bar"; }, 15);
  ASSERT_GE(open_item, 0) << "Alt+F opened no menu:\n" << desktop.focus_log(before);
  // Its first item, Open, read with its shortcut as key binding.
  const Focus& open = desktop.focus_events()[static_cast<size_t>(open_item)];
  EXPECT_EQ(open.index_in_parent, open.first_enabled_sibling) << open.describe();
  bool ctrl_o = false;
  for (const std::string& binding : open.key_bindings) ctrl_o = ctrl_o || binding.find("Ctrl+O") != std::string::npos;
  EXPECT_TRUE(ctrl_o) << open.describe();
  // Neither the window behind the menu, nor the bar or its item that opened it.
  expect_focused_alone(open.name, "Alt+F");
  before = mark();
  desktop.key("Escape");
  // The popup closes onto its title in the bar; Escape again leaves the bar.
  desktop.wait_focus(before, [&](const Focus& f) { return f.name == file_menu; }, 5);
  desktop.key("Escape");
  expect_back_on_main_area(before, "Alt+F and Escape twice");
}

TEST_P(DesktopAccessibility, AMessageBoxGivesTheFocusBackToTheMainArea) {
  ASSERT_NO_FATAL_FAILURE(start_program("tone.wav"));
  const size_t before = mark();
  desktop.key(std::string("alt+") + GetParam().help_key);
  ASSERT_GE(desktop.wait_focus(before, [](const Focus& f) { return f.role == "menu item"; }, 15), 0)
      << desktop.focus_log(before);
  const size_t chosen = mark();
  desktop.key(GetParam().plugins_key);
  const int button = desktop.wait_focus(chosen, [](const Focus& f) { return f.role == "push button"; }, 15);
  ASSERT_GE(button, 0) << "the box's button took no focus:\n" << desktop.focus_log(chosen);
  EXPECT_EQ(desktop.focus_events()[static_cast<size_t>(button)].name, "OK");
  ASSERT_TRUE(keyboard_in_dialog());
  // The button alone has the keyboard, not the row it is in.
  expect_focused_alone("OK", "the message box");
  const size_t escaped = mark();
  desktop.key("Escape");
  expect_back_on_main_area(escaped, "the message box");
}

TEST_P(DesktopAccessibility, APopupMenuFromTheKeyboardFocusesItsFirstItemAndGivesTheFocusBack) {
  ASSERT_NO_FATAL_FAILURE(start_program("tone.wav"));
  const size_t before = mark();
  desktop.key("p");
  const int item = desktop.wait_focus(before, [](const Focus& f) { return f.role == "menu item"; }, 15);
  ASSERT_GE(item, 0) << "the preset menu focused no item:\n" << desktop.focus_log(before);
  const Focus& first = desktop.focus_events()[static_cast<size_t>(item)];
  EXPECT_EQ(first.index_in_parent, first.first_enabled_sibling) << first.describe();
  EXPECT_FALSE(first.name.empty());
  const size_t escaped = mark();
  desktop.key("Escape");
  expect_back_on_main_area(escaped, "the preset menu");
}

// The A key's device menu on two devices of one name (SDL's dummy and disk drivers): a
// popup menu of the device names with the one in use checked, first the default, then
// the one chosen; it gives the focus back.
TEST_P(DesktopAccessibility, TheDeviceMenuNamesTheDevicesAndChecksTheOneInUse) {
  program_env = {{"SDL_AUDIODRIVER", "dummy,disk"}, {"SDL_DISKAUDIOFILE", (root / "disk.raw").string()}};
  ASSERT_NO_FATAL_FAILURE(start_program("tone.wav"));
  const std::string name = "System audio output device";
  // The menu item the focus moved to after `from`.
  const auto item_after = [&](size_t from) -> Focus {
    const int at = desktop.wait_focus(from, [&](const Focus& f) { return f.parent_role == "popup menu"; }, 15);
    EXPECT_GE(at, 0) << "no focus on a menu item:\n" << desktop.focus_log(from);
    return at < 0 ? Focus{} : desktop.focus_events()[static_cast<size_t>(at)];
  };
  const struct {
    const char* round;
    bool first_checked, second_checked;  // the second is chosen when not checked
  } rounds[] = {{"the default in use", true, false}, {"the second in use", false, true}};
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.round);
    size_t before = mark();
    desktop.key("a");
    const Focus first = item_after(before);
    EXPECT_EQ(first.name, name) << first.describe();
    EXPECT_EQ(first.has("checked"), round.first_checked) << first.describe();
    before = mark();
    desktop.key("Down");
    const Focus second = item_after(before);
    EXPECT_EQ(second.name, name) << second.describe();
    EXPECT_EQ(second.has("checked"), round.second_checked) << second.describe();
    const size_t said_before = speech().size();
    before = mark();
    if (round.second_checked) {
      desktop.key("Escape");
    } else {
      desktop.key("Return");  // the second device
      EXPECT_TRUE(desktop.wait_for([&] { return speech().find("Switched to " + name, said_before) != std::string::npos ||
                                                speech().find("Basculé vers " + name, said_before) != std::string::npos; }, 20))
          << speech();
    }
    expect_back_on_main_area(before, "the device menu");
  }
}

TEST_P(DesktopAccessibility, TheRadioDialogsListHasASelectedFocusedItemAfterImportAndTab) {
  ASSERT_NO_FATAL_FAILURE(start_program("tone.wav"));
  const std::string title = GetParam().radio_title;
  size_t before = mark();
  desktop.key("ctrl+r");
  ASSERT_GE(desktop.wait_focus(before, [](const Focus& f) { return !main_area(f); }, 15), 0)
      << "the radio dialog took no focus:\n" << desktop.focus_log(before);
  ASSERT_TRUE(keyboard_in_dialog());

  // Import fills the empty favourites list from a playlist through the file dialog.
  // Tab to Import, and Space on it.
  int import_at = -1;
  for (int step = 0; step < 6 && import_at < 0; ++step) {
    before = mark();
    desktop.key("Tab");
    import_at = desktop.wait_focus(before, [&](const Focus& f) {
      return f.role == "push button" && starts_with(f.name, GetParam().import_button);
    }, 3);
  }
  ASSERT_GE(import_at, 0) << "Tab never reached Import:\n" << desktop.focus_log();
  before = mark();
  desktop.key("space");
  ASSERT_GE(desktop.wait_focus(before, [](const Focus& f) { return f.role == "text"; }, 15), 0)
      << "no file dialog:\n" << desktop.focus_log();
  const std::string radio_window = desktop.keyboard_window_title();
  ASSERT_TRUE(desktop.wait_for([&] { return desktop.keyboard_window_title() != title; }, 15));
  before = mark();
  desktop.type((root / "stations.m3u").string());
  desktop.key("Return");
  // The file dialog gives the focus back to the button that opened it.
  const int back = desktop.wait_focus(before, [](const Focus& f) { return f.role == "push button"; }, 15);
  ASSERT_GE(back, 0) << "the focus did not come back from the file dialog:\n" << desktop.focus_log(before);
  const std::string import_button = desktop.focus_events()[static_cast<size_t>(back)].name;
  ASSERT_TRUE(desktop.wait_for([&] { return desktop.keyboard_window_title() == title; }, 15));

  // Shift+Tab back to the list: its first item, selected, and the focus event names it.
  auto list_item = [](const Focus& f) { return f.role == "list item"; };
  int item = -1;
  for (int step = 0; step < 4 && item < 0; ++step) {
    before = mark();
    desktop.key("shift+Tab");
    desktop.wait_focus(before, [](const Focus&) { return true; }, 5);
    desktop.settle();
    item = desktop.wait_focus(before, list_item, 1);
  }
  ASSERT_GE(item, 0) << "no focus event named an item of the list:\n" << desktop.focus_log();
  const Focus& first = desktop.focus_events()[static_cast<size_t>(item)];
  EXPECT_EQ(first.name, "Station One") << first.describe();
  EXPECT_TRUE(first.has("selected")) << first.describe();
  EXPECT_TRUE(first.has("focused")) << first.describe();
  desktop.settle();
  EXPECT_TRUE(list_item(desktop.focus_events().back())) << desktop.focus_log(before);
  // Only that item says it has the focus.
  const std::vector<Focus> focused = desktop.focused_now();
  for (const Focus& f : focused)
    EXPECT_TRUE(f.role == "list item" || f.role == "list") << "also focused: " << f.describe();

  // Tab on to the button after it and back: the same item again.
  before = mark();
  desktop.key("Tab");
  ASSERT_GE(desktop.wait_focus(before, [](const Focus& f) { return f.role == "push button"; }, 10), 0)
      << desktop.focus_log(before);
  before = mark();
  desktop.key("shift+Tab");
  const int again = desktop.wait_focus(before, list_item, 10);
  ASSERT_GE(again, 0) << desktop.focus_log(before);
  EXPECT_EQ(desktop.focus_events()[static_cast<size_t>(again)].name, "Station One");
  EXPECT_TRUE(desktop.focus_events()[static_cast<size_t>(again)].has("selected"));
  (void)import_button;
  (void)radio_window;

  // Enter on it acts: the station is played (here it cannot be reached, which is said
  // or shown in a box); a box gives the keyboard back to the item.
  const size_t said_before = speech().size();
  before = mark();
  desktop.key("Return");
  int box = -1;
  const bool acted = desktop.wait_for([&] {
    box = -1;
    for (size_t i = before; i < desktop.focus_events().size(); ++i)
      if (desktop.focus_events()[i].role == "push button") box = static_cast<int>(i);
    return box >= 0 || speech().size() > said_before;
  }, 20);
  EXPECT_TRUE(acted) << "Enter on the item did nothing:\n" << desktop.focus_log(before) << speech();
  if (box >= 0) {
    ASSERT_TRUE(desktop.wait_for([&] { return desktop.keyboard_window_title() != title; }, 15))
        << "the box has not the keyboard";
    before = mark();
    desktop.key("Escape");
    const int item_again = desktop.wait_focus(before, list_item, 15);
    EXPECT_GE(item_again, 0) << "the box did not give the keyboard back to the item:\n" << desktop.focus_log(before);
    ASSERT_TRUE(desktop.wait_for([&] { return desktop.keyboard_window_title() == title; }, 15));
  }

  before = mark();
  desktop.key("Escape");
  expect_back_on_main_area(before, "the radio dialog");
}

// Results come into a list while the keyboard stays in the search line: only the line
// says it has the focus; Tab into the list then names its first result, selected.
TEST_P(DesktopAccessibility, SearchResultsTellNothingOfFocusUntilTheListGetsTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(start_program("tone.wav"));
  size_t before = mark();
  desktop.key("ctrl+y");
  ASSERT_GE(desktop.wait_focus(before, [](const Focus& f) { return f.role == "text"; }, 15), 0)
      << "the YouTube dialog's search line took no focus:\n" << desktop.focus_log(before);
  ASSERT_TRUE(keyboard_in_dialog());
  before = mark();
  const size_t said_before = speech().size();
  desktop.type("rock");
  desktop.key("Return");
  ASSERT_TRUE(desktop.wait_for([&] { return speech().size() > said_before; }, 20)) << speech();
  desktop.settle();
  for (size_t i = before; i < desktop.focus_events().size(); ++i)
    EXPECT_NE(desktop.focus_events()[i].role, "list item") << "a result took a focus event while the keyboard "
                                                              "stayed in the line:\n" << desktop.focus_log(before);
  for (const Focus& f : desktop.focused_now())
    EXPECT_EQ(f.role, "text") << "also focused: " << f.describe();

  before = mark();
  desktop.key("Tab");
  const int item = desktop.wait_focus(before, [](const Focus& f) { return f.role == "list item"; }, 15);
  ASSERT_GE(item, 0) << desktop.focus_log(before);
  const Focus& first = desktop.focus_events()[static_cast<size_t>(item)];
  EXPECT_TRUE(starts_with(first.name, "Video v1")) << first.describe();
  EXPECT_TRUE(first.has("selected")) << first.describe();

  before = mark();
  desktop.key("Escape");
  expect_back_on_main_area(before, "the YouTube dialog");
}

// The Playlist Manager from its key: the focus event names the current entry's item as
// "N. name", selected; arrows move that, and a Delete leaves the next entry selected; the
// line of keys can be read; Escape gives the keyboard back to the main area.
TEST_P(DesktopAccessibility, ThePlaylistManagerNamesItsSelectedItemAndItsLineOfKeys) {
  ASSERT_NO_FATAL_FAILURE(start_program("songs.m3u", "one.wav"));
  auto list_item = [](const Focus& f) { return f.role == "list item"; };
  size_t before = mark();
  desktop.key("ctrl+p");
  const int item = desktop.wait_focus(before, list_item, 15);
  ASSERT_GE(item, 0) << "the Playlist Manager's list took no focus:\n" << desktop.focus_log(before);
  ASSERT_TRUE(keyboard_in_dialog());
  const Focus first = desktop.focus_events()[static_cast<size_t>(item)];
  EXPECT_EQ(first.name, "1. one.wav") << first.describe();
  EXPECT_TRUE(first.has("selected")) << first.describe();
  EXPECT_TRUE(first.has("focused")) << first.describe();

  before = mark();
  desktop.key("Down");
  const int next = desktop.wait_focus(before, list_item, 10);
  ASSERT_GE(next, 0) << desktop.focus_log(before);
  EXPECT_EQ(desktop.focus_events()[static_cast<size_t>(next)].name, "2. two.wav");
  EXPECT_TRUE(desktop.focus_events()[static_cast<size_t>(next)].has("selected"));

  // A Delete leaves the keyboard on the entry that took the place, selected, not on a
  // caret alone.
  before = mark();
  desktop.key("Delete");
  const int after_delete = desktop.wait_focus(before, list_item, 10);
  ASSERT_GE(after_delete, 0) << desktop.focus_log(before);
  const Focus taken = desktop.focus_events()[static_cast<size_t>(after_delete)];
  EXPECT_EQ(taken.name, "2. three.wav") << taken.describe();
  EXPECT_TRUE(taken.has("selected")) << taken.describe();
  // And so it stays, as the tree shows it at rest.
  desktop.settle();
  std::string rows;
  bool selected = false;
  for (const Focus& f : desktop.active_window_objects()) {
    if (f.role != "list item") continue;
    rows += "  " + f.describe() + "\n";
    selected = selected || (f.name == "2. three.wav" && f.has("selected") && f.has("focused"));
  }
  EXPECT_TRUE(selected) << rows;

  bool help = false;
  std::string seen;
  for (const Focus& f : desktop.active_window_objects()) {
    help = help || f.name == GetParam().playlist_help;
    seen += "  " + f.describe() + "\n";
  }
  EXPECT_TRUE(help) << "the line of keys is nowhere in the dialog:\n" << seen;

  before = mark();
  desktop.key("Escape");
  expect_back_on_main_area(before, "the Playlist Manager");
}

// The update's progress dialog as the screen reader has it: the keyboard on Cancel, the
// bar named and showing its value, the status line there to be read; the progress
// itself moves no focus; Escape ends the download and gives the focus back.
TEST_P(DesktopAccessibility, TheUpdateDialogShowsItsProgressWithoutMovingTheFocus) {
  test_tls::Server server;
  const std::string archive_path = "/download/sorvelin-2.0.0-linux-x86_64.tar.gz";
  test_tls::Answer feed;
  feed.body = "[{\"tag_name\": \"v2.0.0\", \"body\": \"commit 7777777\", \"assets\": [{\"name\": "
              "\"sorvelin-2.0.0-linux-x86_64.tar.gz\", \"browser_download_url\": \"" + server.base() + archive_path +
              "\"}]}]";
  server.answer("/repos/Plimworth/Sorvelin/releases", feed);
  test_tls::Answer archive;
  archive.body = std::string((1 << 20) - 2, 'a');
  archive.declared_length = 10 << 20;
  archive.end = test_tls::Answer::End::hold;
  server.answer(archive_path, archive);
  {
    std::string ini = read_text(root / "exe" / "Sorvelin.ini");
    const std::string closed = "GitHubApi=http://127.0.0.1:9";
    ini.replace(ini.find(closed), closed.size(), "GitHubApi=" + server.base());
    std::ofstream(root / "exe" / "Sorvelin.ini", std::ios::binary) << ini;
  }
  program_env["SSL_CERT_FILE"] = server.ca_file();
  const bool french = std::string(GetParam().code) == "fr";
  const std::string cancel = french ? "Annuler" : "Cancel";
  const std::string bar_name = french ? "Progression du téléchargement :" : "Download progress:";
  const std::string status = french ? "Téléchargement : 1.0 Mo / 10.0 Mo (9 %)" : "Downloading: 1.0 MB / 10.0 MB (9%)";
  start_program();

  // The check 3 s after start asks; its default button has the keyboard.
  size_t before = mark();
  const int question = desktop.wait_focus(before, [](const Focus& f) { return f.role == "push button"; }, 30);
  ASSERT_GE(question, 0) << desktop.focus_log(before);
  desktop.key("Return");
  const int on_cancel = desktop.wait_focus(
      static_cast<size_t>(question) + 1, [&](const Focus& f) { return f.role == "push button" && f.name == cancel; }, 30);
  ASSERT_GE(on_cancel, 0) << desktop.focus_log(before);
  ASSERT_TRUE(server.wait_for_hold(std::chrono::seconds(30)));

  std::string seen;
  const bool shown = desktop.wait_for([&] {
    bool bar = false, line = false;
    seen.clear();
    for (const Focus& f : desktop.active_window_objects()) {
      bar = bar || (f.role == "progress bar" && f.name == bar_name && f.has_value && f.value == 9);
      line = line || (f.role == "label" && f.name == status);
      seen += "  " + f.describe() + (f.has_value ? " value " + std::to_string(f.value) : "") + "\n";
    }
    return bar && line;
  }, 30);
  EXPECT_TRUE(shown) << seen;
  // Neither the box's close nor the progress moved the focus: from the question to the
  // dialog the main window is never read, and the keyboard rests on Cancel.
  desktop.settle();
  const auto& events = desktop.focus_events();
  for (size_t i = static_cast<size_t>(question) + 1; i < events.size(); ++i) {
    EXPECT_FALSE(starts_with(events[i].name, "Sorvelin") || starts_with(events[i].parent_name, "Sorvelin"))
        << "focus " << i + 1 - before << ":\n" << desktop.focus_log(before);
    if (i >= static_cast<size_t>(on_cancel))
      EXPECT_EQ(events[i].name, cancel) << "focus " << i + 1 - before << ":\n" << desktop.focus_log(before);
  }
  EXPECT_EQ(events.back().name, cancel) << desktop.focus_log(before);

  before = mark();
  desktop.key("Escape");
  expect_back_on_main_area(before, "the update's progress dialog");
  EXPECT_EQ(speech().find("Failed"), std::string::npos) << speech();
}

// The Add Scheduled Event form walked with Tab: each control named by its label, in the
// template's order, the hidden one of file field and radio list left out; the date and
// time pickers give their value as text and their field as description.
TEST_P(DesktopAccessibility, TheScheduleFormIsNamedByItsLabelsAndTabFollowsTheTemplate) {
  const bool french = std::string(GetParam().code) == "fr";
  const std::vector<std::string> with_file =
      french ? std::vector<std::string>{"Nom :", "Action :", "Source :", "Fichier :", "Parcourir...", "Date :", "Heure :",
                                        "Répétition :", "Durée :", "Arrêt :", "Activé", "OK", "Annuler", "Nom :"}
             : std::vector<std::string>{"Name:", "Action:", "Source:", "File:", "Browse...", "Date:", "Time:", "Repeat:",
                                        "Duration:", "Stop:", "Enabled", "OK", "Cancel", "Name:"};
  const std::vector<std::string> fields = french ? std::vector<std::string>{"Année", "Mois", "Jour", "Heure", "Minute"}
                                                 : std::vector<std::string>{"Year", "Month", "Day", "Hour", "Minute"};
  ASSERT_NO_FATAL_FAILURE(start_program());
  size_t before = mark();
  desktop.key("ctrl+s");
  ASSERT_TRUE(keyboard_in_dialog());
  desktop.wait_focus(before, [](const Focus& f) { return !main_area(f); }, 15);
  before = mark();
  desktop.key(french ? "alt+j" : "alt+a");  // Add...
  const auto named = [](const std::string& name) { return [name](const Focus& f) { return f.name == name; }; };
  int at = desktop.wait_focus(before, named(with_file[0]), 15);
  ASSERT_GE(at, 0) << "the form's name field took no focus:\n" << desktop.focus_log(before);

  // Tab from the name field round to it again.
  for (size_t i = 1; i < with_file.size(); ++i) {
    before = mark();
    desktop.key("Tab");
    at = desktop.wait_focus(before, named(with_file[i]), 10);
    ASSERT_GE(at, 0) << "after " << with_file[i - 1] << ", Tab did not reach " << with_file[i] << ":\n"
                     << desktop.focus_log(before);
    desktop.settle();
    const Focus& f = desktop.focus_events().back();
    EXPECT_EQ(f.name, with_file[i]) << "Tab went on to " << f.describe();
    if (i == 5 || i == 6) {  // the pickers
      EXPECT_EQ(f.role, "spin button") << f.describe();
      // Typed into, and so read anew after each change by a reader that keeps what
      // cannot change under it.
      EXPECT_TRUE(f.has("editable")) << f.describe();
      EXPECT_NE(f.text.find_first_of("0123456789"), std::string::npos) << "no value: " << f.describe();
      bool field = false;
      for (const std::string& name : fields) field = field || starts_with(f.description, name + " ");
      EXPECT_TRUE(field) << "no field: " << f.describe();
    }
  }

  // Source Radio: the radio list takes the file field's place in the order.
  for (size_t i = 1; i <= 2; ++i) {
    before = mark();
    desktop.key("Tab");
    ASSERT_GE(desktop.wait_focus(before, named(with_file[i]), 10), 0) << desktop.focus_log(before);
  }
  desktop.key("Down");
  before = mark();
  desktop.key("Tab");
  const std::string radio = french ? "Radio :" : "Radio:";
  ASSERT_GE(desktop.wait_focus(before, named(radio), 10), 0) << desktop.focus_log(before);
  before = mark();
  desktop.key("Tab");
  ASSERT_GE(desktop.wait_focus(before, named(with_file[5]), 10), 0) << "the date after the radio list:\n"
                                                                  << desktop.focus_log(before);

  before = mark();
  desktop.key("Escape");
  ASSERT_GE(desktop.wait_focus(before, [](const Focus& f) { return f.role == "list"; }, 15), 0)
      << "the focus is not back on the list of events:\n" << desktop.focus_log(before);
  before = mark();
  desktop.key("Escape");
  expect_back_on_main_area(before, "the Scheduler");
}

// The Options dialog as a screen reader reads it: its page tabs, on every page each control
// named by its label with its checked state or selected item (as a new profile has them),
// Tab in the visual order of the page that shows and never on a hidden one, Ctrl+Tab round
// the pages, Escape closing it. A page's table lists its controls in template order.
struct OptionsStop {
  const char* role;
  const char* english;
  const char* french;
  int checked;           // -1: not a check box
  const char* selected;  // a combo box's item ("" for the language)
  const char* selected_french = nullptr;  // where the French interface names it otherwise
};

const OptionsStop kPlaybackStops[] = {
    {"combo box", "Output device:", "P\u00e9riph\u00e9rique de sortie :", -1, "System audio output device"},
    {"check box", "Allow volume above 100%", "Autoriser le volume au-dessus de 100%", 0, nullptr},
    {"check box", "Remember playback state on exit", "M\u00e9moriser l'\u00e9tat de lecture \u00e0 la sortie", 0,
     nullptr},
    {"combo box", "Remember position if longer than:", "M\u00e9moriser la position si plus long que :", -1, "Off",
     "D\u00e9sactiv\u00e9"},
    {"check box", "Bring window to front when opening files",
     "Mettre la fen\u00eatre au premier plan \u00e0 l'ouverture", 1, nullptr},
    {"check box", "Load all files in folder when opening single file",
     "Charger tous les fichiers du dossier \u00e0 l'ouverture d'un seul", 0, nullptr},
    {"check box", "Minimize to system tray", "R\u00e9duire dans la zone de notification", 1, nullptr},
    {"check box", "Show track name in window title", "Afficher le nom de la piste dans le titre", 1, nullptr},
    {"check box", "Auto-advance to next playlist item", "Avancer automatiquement \u00e0 la piste suivante", 1, nullptr},
    {"check box", "Follow playback in playlist dialog", "Suivre la lecture dans la liste", 1, nullptr},
    {"check box", "Check for updates on startup", "V\u00e9rifier les mises \u00e0 jour au d\u00e9marrage", 1, nullptr},
    {"check box", "Allow multiple instances", "Autoriser plusieurs instances", 0, nullptr},
    {"check box", "Register all supported file types", "Associer tous les types de fichiers pris en charge", 0,
     nullptr},
    {"text", "Rewind on pause (ms):", "Retour en arri\u00e8re \u00e0 la pause (ms) :", -1, nullptr},
    {"combo box", "Volume step:", "Pas du volume :", -1, "2%"},
    {"combo box", "Language:", "Langue :", -1, ""},
};
const OptionsStop kRecordingStops[] = {
    {"text", "Output folder:", "Dossier de sortie :", -1, nullptr},
    {"push button", "Browse...", "Parcourir...", -1, nullptr},
    {"text", "Filename template:", "Mod\u00e8le de nom de fichier :", -1, nullptr},
    {"combo box", "Format:", "Format :", -1, "WAV (lossless)", "WAV (sans perte)"},
    // The bit rate is no stop: it is disabled for WAV.
};
const OptionsStop kDownloadsStops[] = {
    {"text", "Downloads folder:", "Dossier de t\u00e9l\u00e9chargement :", -1, nullptr},
    {"push button", "Browse...", "Parcourir...", -1, nullptr},
    {"check box", "Organize downloads into folders by feed title",
     "Organiser les t\u00e9l\u00e9chargements en dossiers par flux", 0, nullptr},
};
const OptionsStop kSpeechStops[] = {
    {"check box", "Announce track changes", "Annoncer les changements de piste", 1, nullptr},
    {"check box", "Speak volume when adjusted", "Annoncer le volume lors du r\u00e9glage", 1, nullptr},
    {"check box", "Speak effect value when adjusted", "Annoncer la valeur d'effet lors du r\u00e9glage", 1, nullptr},
};
const OptionsStop kMovementStops[] = {
    {"check box", "1 second", "1 seconde", 0, nullptr},
    {"check box", "5 seconds", "5 secondes", 1, nullptr},
    {"check box", "10 seconds", "10 secondes", 0, nullptr},
    {"check box", "30 seconds", "30 secondes", 0, nullptr},
    {"check box", "1 minute", "1 minute", 0, nullptr},
    {"check box", "5 minutes", "5 minutes", 0, nullptr},
    {"check box", "10 minutes", "10 minutes", 0, nullptr},
    {"check box", "30 minutes", "30 minutes", 0, nullptr},
    {"check box", "1 hour", "1 heure", 0, nullptr},
    {"check box", "1 track", "1 piste", 0, nullptr},
    {"check box", "5 tracks", "5 pistes", 0, nullptr},
    {"check box", "10 tracks", "10 pistes", 0, nullptr},
    {"check box", "1 chapter (if available)", "1 chapitre (si disponible)", 1, nullptr},
};
const OptionsStop kHotkeysStops[] = {
    {"check box", "Enable global hotkeys", "Activer les raccourcis globaux", 1, nullptr},
    {"list", "Global Hotkeys", "Raccourcis globaux", -1, nullptr},
    {"push button", "Add...", "Ajouter...", -1, nullptr},
    {"push button", "Edit...", "Modifier...", -1, nullptr},
    {"push button", "Remove", "Retirer", -1, nullptr},
};
const OptionsStop kEffectsStops[] = {
    {"check box", "Volume (0-400%)", "Volume (0-400%)", 1, nullptr},
    {"check box", "Pitch (-12 to +12 semitones)", "Hauteur (-12 \u00e0 +12 demi-tons)", 0, nullptr},
    {"check box", "Tempo (-50% to +100%)", "Tempo (-50% \u00e0 +100%)", 0, nullptr},
    {"check box", "Playback Rate (0.5x - 2x)", "Vitesse de lecture (0.5x - 2x)", 0, nullptr},
    {"combo box", "Step:", "Pas :", -1, "0.01x"},
    {"combo box", "Reverb:", "R\u00e9verb\u00e9ration :", -1, "Off", "D\u00e9sactiv\u00e9"},
    {"check box", "Echo", "\u00c9cho", 0, nullptr},
    {"check box", "EQ (Bass/Mid/Treble)", "\u00c9galiseur (Graves/M\u00e9diums/Aigus)", 0, nullptr},
    {"check box", "Compressor", "Compresseur", 0, nullptr},
    {"check box", "Stereo Width (0-200%)", "Largeur st\u00e9r\u00e9o (0-200%)", 0, nullptr},
    {"check box", "Center Cancel (-100 to +100%)", "Annulation centre (-100 \u00e0 +100%)", 0, nullptr},
    {"check box", "3D Audio (HRTF/Binaural)", "Audio 3D (HRTF/Binaural)", 0, nullptr},
    {"check box", "Convolution Reverb", "R\u00e9verb\u00e9ration par convolution", 0, nullptr},
    {"text", "IR File:", "Fichier IR :", -1, nullptr},
    {"push button", "Browse...", "Parcourir...", -1, nullptr},  // it shows "..."
};
const OptionsStop kAdvancedStops[] = {
    {"combo box", "Buffer size:", "Taille de la m\u00e9moire tampon :", -1, "500 ms"},
    {"combo box", "Update period:", "P\u00e9riode de mise \u00e0 jour :", -1, "100 ms"},
    {"combo box", "Tempo/pitch algorithm (changes apply on next file load):",
     "Algorithme tempo/hauteur (effectif au prochain chargement) :", -1,
     "SoundTouch (BASS_FX) - Fast, good for speech", "SoundTouch (BASS_FX) - Rapide, bon pour la parole"},
    {"text", "Bass (20-500):", "Graves (20-500) :", -1, nullptr},
    {"text", "Mid (200-5k):", "M\u00e9diums (200-5k) :", -1, nullptr},
    {"text", "Treble (2k-20k):", "Aigus (2k-20k) :", -1, nullptr},
    {"check box", "Legacy volume (faster, but affects recordings)",
     "Volume h\u00e9rit\u00e9 (plus rapide, mais affecte les enregistrements)", 0, nullptr},
    {"check box", "Disable batch delay (only catches one file at a time)",
     "D\u00e9sactiver le d\u00e9lai de regroupement (un fichier \u00e0 la fois)", 1, nullptr},
    {"push button", "Reset station/podcast order to alphabetical",
     "R\u00e9tablir l'ordre alphab\u00e9tique des stations/podcasts", -1, nullptr},
};
const OptionsStop kYouTubeStops[] = {
    {"password text", "YouTube Data API key (optional, enables search):",
     "Cl\u00e9 API YouTube Data (facultative, active la recherche) :", -1, nullptr},
};
const OptionsStop kSoundTouchStops[] = {
    {"check box", "Anti-alias filter", "Filtre anti-repliement", 1, nullptr},
    {"combo box", "AA filter length:", "Longueur du filtre AA :", -1, "32"},
    {"check box", "Quick algorithm (lower quality, less CPU)",
     "Algorithme rapide (qualit\u00e9 moindre, moins de processeur)", 0, nullptr},
    {"check box", "Prevent click (reduces artifacts)", "\u00c9viter les clics (r\u00e9duit les artefacts)", 0, nullptr},
    {"combo box", "Interpolation:", "Interpolation :", -1, "Cubic", "Cubique"},
    {"text", "Sequence (ms):", "S\u00e9quence (ms) :", -1, nullptr},
    {"text", "Seek window:", "Fen\u00eatre de recherche :", -1, nullptr},
    {"text", "Overlap:", "Chevauchement :", -1, nullptr},
};
const OptionsStop kSpeedyStops[] = {
    {"check box", "Enable nonlinear speedup (recommended for speech)",
     "Activer l'acc\u00e9l\u00e9ration non lin\u00e9aire (recommand\u00e9 pour la parole)", 1, nullptr},
};
const OptionsStop kSignalsmithStops[] = {
    {"combo box", "Quality preset:", "Pr\u00e9r\u00e9glage de qualit\u00e9 :", -1, "Default (higher quality)",
     "Par d\u00e9faut (meilleure qualit\u00e9)"},
    {"text", "Tonality limit (Hz, 0 = auto):", "Limite de tonalit\u00e9 (Hz, 0 = auto) :", -1, nullptr},
};
const OptionsStop kMidiStops[] = {
    {"text", "SoundFont (.sf2/.sf3):", "SoundFont (.sf2/.sf3) :", -1, nullptr},
    {"push button", "Browse...", "Parcourir...", -1, nullptr},
    {"text", "Max voices (polyphony):", "Nombre maximal de voix (polyphonie) :", -1, nullptr},
    {"check box", "Use sinc interpolation (higher quality, more CPU)",
     "Interpolation sinc (meilleure qualit\u00e9, plus de processeur)", 0, nullptr},
};

// Every page's walk ends on the dialog's buttons.
const OptionsStop kButtonStops[] = {
    {"push button", "OK", "OK", -1, nullptr},
    {"push button", "Cancel", "Annuler", -1, nullptr},
};

template <size_t N>
constexpr std::span<const OptionsStop> stops(const OptionsStop (&table)[N]) {
  return {table, N};
}

// The pages in tab order.
const std::span<const OptionsStop> kOptionsPages[13] = {
    stops(kPlaybackStops), stops(kRecordingStops),  stops(kDownloadsStops), stops(kSpeechStops),
    stops(kMovementStops), stops(kHotkeysStops),    stops(kEffectsStops),   stops(kAdvancedStops),
    stops(kYouTubeStops),  stops(kSoundTouchStops), stops(kSpeedyStops),    stops(kSignalsmithStops),
    stops(kMidiStops)};

const char* const kOptionsTabs[2][13] = {
    {"Playback", "Recording", "Downloads", "Speech", "Movement", "Global Hotkeys", "Effects", "Advanced", "YouTube",
     "SoundTouch", "Speedy", "Signalsmith", "MIDI"},
    {"Lecture", "Enregistrement", "T\u00e9l\u00e9chargements", "Parole", "D\u00e9placement", "Raccourcis globaux",
     "Effets", "Avanc\u00e9", "YouTube", "SoundTouch", "Speedy", "Signalsmith", "MIDI"}};

TEST_P(DesktopAccessibility, TheOptionsDialogNamesItsPagesAndControlsAndTabsThroughTheShownPage) {
  ASSERT_NO_FATAL_FAILURE(start_program());
  const bool french = std::string(GetParam().code) == "fr";
  const char* const* tabs = kOptionsTabs[french ? 1 : 0];
  // The next focus event after `from`.
  const auto next_focus = [&](size_t from) -> Focus {
    const int at = desktop.wait_focus(from, [](const Focus&) { return true; }, 10);
    desktop.settle();
    EXPECT_GE(at, 0) << "no focus event:\n" << desktop.focus_log(from);
    return at < 0 ? Focus{} : desktop.focus_events().back();
  };
  const auto press = [&](const char* key) {
    const size_t before = mark();
    desktop.key(key);
    return next_focus(before);
  };

  const Focus first = press("ctrl+comma");
  ASSERT_TRUE(keyboard_in_dialog());
  EXPECT_EQ(desktop.keyboard_window_title(), "Options");
  EXPECT_EQ(first.role, "page tab") << first.describe();
  EXPECT_EQ(first.name, tabs[0]) << first.describe();
  EXPECT_TRUE(first.has("selected")) << first.describe();
  EXPECT_EQ(first.parent_role, "page tab list") << first.describe();
  // The shown tab has the keyboard, not its row as well.
  expect_focused_alone(tabs[0], "entering Options");
  std::vector<std::string> listed;
  for (const Focus& f : desktop.active_window_objects())
    if (f.role == "page tab") listed.push_back(f.name);
  EXPECT_EQ(listed, std::vector<std::string>(tabs, tabs + 13));
  // A reader walking the dialog meets the controls of the page that shows, not the
  // hidden ones of the twelve others.
  const auto expect_only_shown = [&](const char* page) {
    int in_dialog = 0;
    for (const Focus& o : desktop.active_window_objects()) {
      if (o.parent_role != "dialog") continue;
      ++in_dialog;
      EXPECT_TRUE(o.has("showing")) << page << ": " << o.describe();
    }
    EXPECT_GT(in_dialog, 3) << page;
  };
  expect_only_shown(tabs[0]);

  // On every page Tab walks the page's controls in their visual order, then the buttons,
  // then comes back to the page's tab; Ctrl+Tab there turns to the next page.
  const auto check_stop = [&](const Focus& f, const OptionsStop& stop, const char* page) {
    EXPECT_EQ(f.role, stop.role) << page << ": " << f.describe();
    EXPECT_EQ(f.name, french ? stop.french : stop.english) << page << ": " << f.describe();
    if (stop.checked >= 0) EXPECT_EQ(f.has("checked"), stop.checked == 1) << page << ": " << f.describe();
    if (stop.selected) {
      const char* item = french && stop.selected_french ? stop.selected_french : stop.selected;
      EXPECT_EQ(f.selected_item, *item ? item : (french ? "Fran\u00e7ais" : "English")) << page << ": " << f.describe();
    }
  };
  Focus f;
  for (size_t page = 0; page < 13; ++page) {
    if (page > 0) {
      f = press("ctrl+Tab");
      EXPECT_EQ(f.role, "page tab") << f.describe();
      EXPECT_EQ(f.name, tabs[page]) << f.describe();
      EXPECT_TRUE(f.has("selected")) << f.describe();
    }
    for (const OptionsStop& stop : kOptionsPages[page]) check_stop(press("Tab"), stop, tabs[page]);
    if (page == 1) {
      // The bit rate Tab passes by is there, named, and disabled.
      int bitrates = 0;
      for (const Focus& o : desktop.active_window_objects())
        if (o.role == "combo box" && o.name == (french ? "D\u00e9bit :" : "Bitrate:")) {
          ++bitrates;
          EXPECT_FALSE(o.has("enabled")) << o.describe();
        }
      EXPECT_EQ(bitrates, 1);
      expect_only_shown(tabs[page]);
    }
    for (const OptionsStop& stop : kButtonStops) check_stop(press("Tab"), stop, tabs[page]);
    f = press("Tab");
    EXPECT_EQ(f.role, "page tab") << tabs[page] << ": " << f.describe();
    EXPECT_EQ(f.name, tabs[page]) << f.describe();
  }
  // Round from the last page to the first.
  f = press("ctrl+Tab");
  EXPECT_EQ(f.role, "page tab") << f.describe();
  EXPECT_EQ(f.name, tabs[0]) << f.describe();

  // Ctrl+Tab turns the page and lands on the tabs, which name the new page, from the tabs
  // as from inside a page; Tab then reaches the new page only.
  f = press("ctrl+Tab");
  EXPECT_EQ(f.role, "page tab") << f.describe();
  EXPECT_EQ(f.name, tabs[1]) << f.describe();
  EXPECT_TRUE(f.has("selected")) << f.describe();
  expect_focused_alone(tabs[1], "Ctrl+Tab on the tabs");
  f = press("Tab");
  EXPECT_EQ(f.role, "text") << f.describe();
  EXPECT_EQ(f.name, french ? "Dossier de sortie :" : "Output folder:") << f.describe();
  expect_focused_alone(f.name, "Tab into the page");
  const struct {
    const char* key;
    int page;  // the page tab it lands on, or -1 for a control
    const char* role;
    const char* english;
    const char* french;
    int checked;
  } turns[] = {
      {"ctrl+Tab", 2, "page tab", "", "", -1},
      {"Tab", -1, "text", "Downloads folder:", "Dossier de t\u00e9l\u00e9chargement :", -1},
      {"ctrl+Tab", 3, "page tab", "", "", -1},
      {"Tab", -1, "check box", "Announce track changes", "Annoncer les changements de piste", 1},
      {"ctrl+Tab", 4, "page tab", "", "", -1},
      {"Tab", -1, "check box", "1 second", "1 seconde", 0},
      {"Tab", -1, "check box", "5 seconds", "5 secondes", 1},
      {"ctrl+shift+Tab", 3, "page tab", "", "", -1},
  };
  for (const auto& turn : turns) {
    f = press(turn.key);
    if (turn.page >= 0) expect_focused_alone(tabs[turn.page], std::string(turn.key) + " from inside a page");
    EXPECT_EQ(f.role, turn.role) << turn.key << ": " << f.describe();
    EXPECT_EQ(f.name, turn.page >= 0 ? tabs[turn.page] : french ? turn.french : turn.english)
        << turn.key << ": " << f.describe();
    if (turn.page >= 0) EXPECT_TRUE(f.has("selected")) << f.describe();
    if (turn.checked >= 0) EXPECT_EQ(f.has("checked"), turn.checked == 1) << f.describe();
  }

  const size_t escaped = mark();
  desktop.key("Escape");
  expect_back_on_main_area(escaped, "the Options dialog");
}

INSTANTIATE_TEST_SUITE_P(Languages, DesktopAccessibility, testing::Values(kEnglish, kFrench),
                         [](const testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

}  // namespace
