// The real program on a desktop of its own with a notification-area host (a
// StatusNotifierWatcher on the desktop's bus) or without one, and global hot keys
// pressed by a second X client while another window has the keyboard.
#include "desktop_program.h"
#include "status_watcher.h"
#include "x_windows.h"

#include "../support/media_files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

namespace {

using namespace desktop_test;
using test_files::read_text;
using test_files::tone_wav;

// Each test gets its own temporary folder, X desktop and X connection from SetUp, and TearDown
// takes them down in reverse. A test that has seen the program exit sets `program` to 0, so
// TearDown is not handed that pid again.
class DesktopTray : public testing::Test {
 protected:
  void SetUp() override {
    root = program_folder("/tmp/sorvelin-tray-XXXXXX");
    // One generated tone is written under three names. The tray tests open one of them, and the
    // media-key test needs two distinct titles so that a track change can be heard.
    for (const char* name : {"tone.wav", "first-song.wav", "second-song.wav"})
      std::ofstream(root / name, std::ios::binary) << tone_wav(30);
    std::string why;
    // On failure the message carries the reason, then the X server's and the window manager's
    // error logs.
    ASSERT_TRUE(desktop.start(root, &why)) << why << read_text(root / "xvfb.err") << read_text(root / "openbox.err");
    // The test's own X connection can only open once the desktop is up, since it needs the
    // desktop's display name.
    ASSERT_TRUE(x.open(desktop.display()));
    // As on a desktop that leaves Ctrl+Alt+F1 ... F12 to programs: the X server's own
    // keyboard map keeps them for switching consoles and never hands them on.
    ASSERT_EQ(run({"/usr/bin/setxkbmap", "-option", "srvrkeys:none"}), 0);
  }
  void TearDown() override {
    // The program goes first, while the watcher and the X server it is connected to are still
    // there.
    end_program(program);
    watcher.stop();
    x.close();  // before its server goes
    desktop.stop();
    // Removal errors are swallowed, so a half-made folder never fails the teardown.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // A desktop program run to its end; its exit status.
  int run(const std::vector<std::string>& args) {
    const pid_t pid = spawn(args, {{"DISPLAY", desktop.display()}}, root / "tool.out", root / "tool.err");
    int status = -1;
    waitpid(pid, &status, 0);
    // A tool killed by a signal counts as -1, not as an exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void with_tray_host() {
    std::string why;
    // Tests call this before start_program, so the notification host is already on the bus when
    // the program starts.
    ASSERT_TRUE(watcher.start(desktop.session_bus(), &why)) << why;
  }

  void start_program(const std::string& ini, const std::vector<std::string>& files = {},
                     const std::map<std::string, std::string>& more_env = {}) {
    // The settings beside the executable are written fresh for each start: the test's ini text,
    // then offline_services(). An empty ini gives only the latter.
    std::ofstream(root / "exe" / "Sorvelin.ini") << ini << offline_services();
    std::map<std::string, std::string> env = program_environment(desktop, root, "en", false);
    // std::map::insert keeps keys already present, so more_env can only add variables that
    // program_environment did not set; it never overrides them.
    env.insert(more_env.begin(), more_env.end());
    program = start_program_in(root, files, env);
    ASSERT_GT(program, 0);
    // The predicate sets `window` on every poll, so after a true result `window` holds the main
    // window. The program must be mapped and hold the keyboard within the limit, not merely have a
    // window.
    ASSERT_TRUE(desktop.wait_for([&] {
      window = x.main_window(program, "Sorvelin");
      return window && x.viewable(window) && desktop.keyboard_owner() == program;
    }, 60)) << "the program did not come up with the keyboard\n" << read_text(root / "program.err");
  }

  bool wait(const std::function<bool()>& done) { return desktop.wait_for(done, 20); }
  // A window hidden to the tray is withdrawn (WM_STATE 0 or -1), while a minimised one is iconic
  // (3). That is why the two checks differ only in that state.
  bool hidden() { return !x.viewable(window) && x.wm_state(window) != 3; }
  bool minimised() { return x.wm_state(window) == 3; }
  // A restore that leaves the keyboard with another window, or the window iconic, does not count.
  bool back_and_active() {
    return x.viewable(window) && x.wm_state(window) == 1 && desktop.keyboard_owner() == program;
  }
  std::string spoken() { return speech(root); }
  std::string the_item() {
    std::string item;
    // The result is the first registered item, or empty if none appears within the wait. Callers
    // assert on it.
    wait([&] {
      const auto items = watcher.items();
      if (!items.empty()) item = items.front();
      return !item.empty();
    });
    return item;
  }
  std::string program_errors() { return read_text(root / "program.err"); }

  fs::path root;
  Desktop desktop;
  XClient x;
  StatusWatcher watcher;
  pid_t program = 0;
  unsigned long window = 0;
};

TEST_F(DesktopTray, CtrlHHidesAndActivatingTheIconBringsTheWindowBackActiveWithTheIconStaying) {
  with_tray_host();
  start_program("");
  desktop.key("ctrl+h");
  ASSERT_TRUE(wait([&] { return hidden(); })) << "state " << x.wm_state(window);
  const std::string item = the_item();
  ASSERT_FALSE(item.empty()) << "no StatusNotifierItem was registered\n" << program_errors();
  EXPECT_EQ(watcher.tooltip_title(item), "Sorvelin");

  ASSERT_TRUE(watcher.call_item(item, "Activate"));
  EXPECT_TRUE(wait([&] { return back_and_active(); })) << "state " << x.wm_state(window) << ", keyboard with "
                                                       << desktop.keyboard_owner();
  // The item's bus name must outlive the restore.
  EXPECT_TRUE(watcher.name_owned(item)) << "the icon stays";

  // Hidden again behind the same icon.
  desktop.key("ctrl+h");
  EXPECT_TRUE(wait([&] { return hidden(); }));
  // Hiding again must reuse the item already registered rather than add a second one.
  EXPECT_EQ(watcher.items().size(), 1u);
  ASSERT_TRUE(watcher.call_item(item, "Activate"));
  EXPECT_TRUE(wait([&] { return back_and_active(); }));
}

TEST_F(DesktopTray, MinimisingWithMinimizeToTrayHidesAndTheIconRestoresUnminimised) {
  with_tray_host();
  start_program("[Playback]\r\nMinimizeToTray=1\r\n");
  // With MinimizeToTray=1, this minimise must end withdrawn rather than iconic, which is what
  // hidden() tells apart.
  ASSERT_TRUE(run({"/usr/bin/xdotool", "windowminimize", std::to_string(window)}) == 0);
  ASSERT_TRUE(wait([&] { return hidden(); })) << "state " << x.wm_state(window);
  const std::string item = the_item();
  ASSERT_FALSE(item.empty());
  ASSERT_TRUE(watcher.call_item(item, "Activate"));
  EXPECT_TRUE(wait([&] { return back_and_active(); })) << "state " << x.wm_state(window);
}

TEST_F(DesktopTray, ExitFromTheIconsMenuRunsTheFullShutdown) {
  with_tray_host();
  start_program("", {"tone.wav"});
  desktop.key("ctrl+h");
  ASSERT_TRUE(wait([&] { return hidden(); }));
  const std::string item = the_item();
  ASSERT_TRUE(watcher.call_item(item, "ContextMenu", 20, 20));
  int status = -1;
  bool gone = false;
  // The menu may show a moment before it has the keyboard: the key again while it shows.
  for (int attempt = 0; attempt < 3 && !gone; ++attempt) {
    // The predicate also records an exit, so a program that has already ended is not reported as
    // "no menu". The assignment inside sets `gone`.
    ASSERT_TRUE(wait([&] { return x.popup_shown(program) || (gone = exited(program, &status)); })) << "no menu";
    if (gone) break;
    desktop.key("x");  // E&xit
    gone = desktop.wait_for([&] { return exited(program, &status); }, 5);
  }
  ASSERT_TRUE(gone) << "still running";
  // The exit has been seen, so `program` is cleared for TearDown.
  program = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string settings = read_text(root / "exe" / "Sorvelin.ini");
  // Leaving through the menu must still save settings and the play list, and must release the
  // item's bus name.
  EXPECT_NE(settings.find("Volume="), std::string::npos) << "the settings were saved: " << settings;
  EXPECT_NE(settings.find("tone.wav"), std::string::npos) << "the play list was saved: " << settings;
  EXPECT_FALSE(watcher.name_owned(item));
}

TEST_F(DesktopTray, InAnXEmbedTrayTheIconIsClickedToBringTheWindowBackAndForItsMenu) {
  const pid_t tray = spawn({"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                            "--height", "32", "--SetDockType", "true"},
                           {{"DISPLAY", desktop.display()}, {"DBUS_SESSION_BUS_ADDRESS", desktop.session_bus()}},
                           root / "trayer.out", root / "trayer.err");
  ASSERT_GT(tray, 0);
  // No watcher runs in this test, so the notification area the program can find is the tray that
  // owns this selection.
  ASSERT_TRUE(wait([&] { return x.tray_owned(); })) << read_text(root / "trayer.err");
  start_program("");
  desktop.key("ctrl+h");
  ASSERT_TRUE(wait([&] { return hidden(); })) << "state " << x.wm_state(window);
  unsigned long icon = 0;
  // While the main window is hidden, the docked icon is the program's other viewable window.
  ASSERT_TRUE(wait([&] { return (icon = x.other_window(program, window)) != 0; })) << "no icon in the tray";
  // The icon may be on the screen a moment before it takes clicks: clicked again then.
  bool back = false;
  for (int attempt = 0; attempt < 3 && !back; ++attempt) {
    ASSERT_EQ(run({"/usr/bin/xdotool", "mousemove", "--window", std::to_string(icon), "4", "4", "click", "1"}), 0);
    back = desktop.wait_for([&] { return back_and_active(); }, 5);
  }
  EXPECT_TRUE(back) << "state " << x.wm_state(window);

  desktop.key("ctrl+h");
  ASSERT_TRUE(wait([&] { return hidden(); }));
  // Button 3 asks for the menu. The icon is excluded so that the icon itself can never count as
  // the popup.
  ASSERT_EQ(run({"/usr/bin/xdotool", "mousemove", "--window", std::to_string(icon), "4", "4", "click", "3"}), 0);
  ASSERT_TRUE(wait([&] { return x.popup_shown(program, icon); })) << "no menu" << program_errors();
  desktop.key("Escape");
  EXPECT_TRUE(wait([&] { return !x.popup_shown(program, icon); }));
  EXPECT_TRUE(hidden()) << "closing the menu leaves the window where it was";
  end_group(tray);
}

TEST_F(DesktopTray, WithoutANotificationAreaHideToTrayMinimises) {
  // With neither a watcher nor a tray, Ctrl+H must leave the window iconic (WM_STATE 3).
  start_program("");
  desktop.key("ctrl+h");
  EXPECT_TRUE(wait([&] { return minimised(); })) << "state " << x.wm_state(window) << " viewable "
                                                 << x.viewable(window);
}

TEST_F(DesktopTray, ABoundCombinationRunsItsActionWhileAnotherWindowHasTheKeyboard) {
  // Ctrl+Alt+F5: Toggle Shuffle, and again Toggle Mute (the second binding of it never
  // fires); Ctrl+Alt+F6 (held by this test's client): Toggle Mute.
  ASSERT_TRUE(x.hold_key("F6", true, true));
  // Qt prints every X error it is handed in its xcb category.
  start_program("[Playback]\r\nShuffle=0\r\n[Hotkeys]\r\nCount=3\r\nHotkey0=3,116,36\r\nHotkey1=3,117,38\r\nHotkey2=3,116,38\r\n", {},
                {{"QT_LOGGING_RULES", "qt.qpa.xcb=true"}});
  // A focused window of the test's client takes the keyboard from the program, so only the
  // program's global grabs can reach it.
  x.show_focus_window("Another program");
  ASSERT_TRUE(wait([&] { return desktop.keyboard_window_title() == "Another program"; }));

  ASSERT_EQ(run({"/usr/bin/xdotool", "key", "ctrl+alt+F5"}), 0);
  EXPECT_TRUE(wait([&] { return spoken().find("Shuffle on") != std::string::npos; })) << spoken();
  // This press goes to the test's grab, not to the program, so no "Muted" may follow.
  ASSERT_EQ(run({"/usr/bin/xdotool", "key", "ctrl+alt+F6"}), 0);
  ASSERT_EQ(run({"/usr/bin/xdotool", "key", "ctrl+alt+F5"}), 0);
  // Two presses of F5 give on, then off: each press runs only the first binding of that
  // combination.
  EXPECT_TRUE(wait([&] { return spoken().find("Shuffle off") != std::string::npos; })) << spoken();
  EXPECT_EQ(spoken().find("Muted"), std::string::npos) << "the held and the repeated combination never fire";
  EXPECT_EQ(desktop.keyboard_window_title(), "Another program");
  // The refused grab is no X error anywhere.
  const std::string errors = program_errors();
  // These are searched for in the log of the xcb category, which was switched on at the start.
  for (const char* said : {"XCB error", "X Error", "BadAccess"}) EXPECT_EQ(errors.find(said), std::string::npos) << errors;

  // The program's settings as written at this exit are read next.
  kill(program, SIGTERM);
  int status = -1;
  ASSERT_TRUE(wait([&] { return exited(program, &status); }));
  program = 0;
  const std::string settings = read_text(root / "exe" / "Sorvelin.ini");
  // A binding whose grab was refused is still saved as it was configured.
  EXPECT_NE(settings.find("Hotkey1=3,117,38"), std::string::npos) << "the held binding is kept: " << settings;
}

TEST_F(DesktopTray, TheMediaKeysAreTakenWhateverEnabledSays) {
  // Enabled=0 switches hot keys off, yet the media keys must still act. TrackChange=1 makes titles
  // spoken, so each change can be heard.
  start_program("[Speech]\r\nTrackChange=1\r\n[Hotkeys]\r\nEnabled=0\r\n", {"first-song.wav", "second-song.wav"});
  ASSERT_TRUE(wait([&] { return spoken().find("first-song") != std::string::npos; })) << spoken();
  x.show_focus_window("Another program");
  ASSERT_TRUE(wait([&] { return desktop.keyboard_window_title() == "Another program"; }));
  ASSERT_EQ(run({"/usr/bin/xdotool", "key", "XF86AudioNext"}), 0);
  EXPECT_TRUE(wait([&] { return spoken().find("second-song") != std::string::npos; })) << spoken();
  ASSERT_EQ(run({"/usr/bin/xdotool", "key", "XF86AudioPrev"}), 0);
  EXPECT_TRUE(wait([&] {
    const std::string said = spoken();
    // "first-song" must be spoken again after "second-song". If "second-song" is missing, the
    // inner find gives npos, the search from npos finds nothing, and the check fails.
    return said.find("first-song", said.find("second-song")) != std::string::npos;
  })) << spoken();
}

}  // namespace
