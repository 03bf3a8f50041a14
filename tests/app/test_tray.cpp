// The tray icon through the real main window: Hide to Tray, MinimizeToTray, the icon's
// activation and its menu, with the test layer's notification area, and a desktop
// without one, where the window is minimised so that it can always be brought back.
#include "main_window_fixture.h"

#include "app/tray.h"
#include "core/app_messages.h"
#include "ids/command_ids.h"

namespace {

using main_window_test::MainWindowTest;

// The main window with the test layer's notification area. has_tray says whether that area exists.
class Tray : public MainWindowTest {
 protected:
  // Tells the test layer whether there is a notification area. NoTray clears has_tray before
  // calling this.
  void before_window() override { win32_test::use_test_tray(has_tray); }
  void press(int vk, int modifiers) {
    win32_test::press_key(vk, modifiers, main);
    // Pumps with the accelerator table so that Ctrl+H reaches its command.
    win32_test::pump(0, main, accelerators);
  }
  void minimise() {
    ShowWindow(main, SW_MINIMIZE);
    win32_test::pump();
  }
  void activate_icon() {
    // 1 is the icon id, the same one sent as wParam with WM_TRAY_NOTIFY below.
    win32_test::activate_tray_icon(main, 1);
    win32_test::pump();
  }
  // Visible, not minimised and active: back where the user can use it.
  void expect_back_and_active() {
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_FALSE(IsIconic(main));
    EXPECT_EQ(GetActiveWindow(), main);
  }
  bool has_tray = true;
};

TEST_F(Tray, CtrlHHidesAndActivatingTheIconBringsTheWindowBackWhileTheIconStays) {
  press('H', win32_test::CTRL);
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_FALSE(IsIconic(main)) << "hiding never minimises";
  // Exactly one icon, owned by the main window and tipped with the program's name.
  ASSERT_EQ(win32_test::tray_icons().size(), 1u);
  EXPECT_EQ(win32_test::tray_icons()[0].window, main);
  EXPECT_EQ(win32_test::tray_icons()[0].tip, L"Sorvelin");
  EXPECT_TRUE(g_tray_icon_shown);

  activate_icon();
  expect_back_and_active();
  // Restoring the window leaves the icon in place.
  EXPECT_EQ(win32_test::tray_icons().size(), 1u);

  // A second hide reuses the icon.
  press('H', win32_test::CTRL);
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_EQ(win32_test::tray_icons().size(), 1u);
  activate_icon();
  expect_back_and_active();
}

TEST_F(Tray, MinimisingHidesToTheTrayOnlyWithMinimizeToTray) {
  for (const bool to_tray : {true, false}) {
    SCOPED_TRACE(to_tray);
    g_minimize_to_tray = to_tray;
    minimise();
    // With MinimizeToTray the window is hidden but still iconic. Without it, the window stays
    // visible and minimised.
    EXPECT_EQ(IsWindowVisible(main) != FALSE, !to_tray);
    EXPECT_EQ(IsIconic(main) != FALSE, true);
    if (to_tray) {
      EXPECT_EQ(win32_test::tray_icons().size(), 1u);
      activate_icon();  // shown restored, not minimised
    } else {
      restore_window(main);
    }
    expect_back_and_active();
  }
  // Puts the setting back for later tests.
  g_minimize_to_tray = true;
}

TEST_F(Tray, TheIconsMenuRunsItsCommandsAndExitRunsTheFullShutdown) {
  press('H', win32_test::CTRL);
  record_commands();
  // The next popup menu is answered with Stop, as if the user had picked it.
  win32_test::answer_next_popup_menu(IDM_STOP);
  win32_test::open_tray_icon_menu(main, 1);
  win32_test::pump();
  // Empty texts are separators.
  EXPECT_EQ(win32_test::last_popup_menu_texts(),
            (std::vector<std::wstring>{L"&Restore", L"", L"&Play/Pause", L"&Stop", L"P&revious", L"&Next", L"",
                                       L"E&xit"}));
  EXPECT_EQ(main_window_test::g_commands, std::vector<int>{IDM_STOP});
  // Other mouse messages of the icon do nothing.
  main_window_test::g_commands.clear();
  // A left-button-up on icon 1 must run no command and must not bring the window back.
  PostMessageW(main, WM_TRAY_NOTIFY, 1, WM_LBUTTONUP);
  win32_test::pump();
  EXPECT_TRUE(main_window_test::g_commands.empty());
  EXPECT_FALSE(IsWindowVisible(main));

  // Puts g_main_proc back as the window procedure before Restore and Exit are chosen.
  SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(main_window_test::g_main_proc));
  win32_test::answer_next_popup_menu(IDM_TRAY_RESTORE);
  win32_test::open_tray_icon_menu(main, 1);
  win32_test::pump();
  expect_back_and_active();

  // Flipping the setting makes the value written at shutdown differ from the one already stored.
  g_shuffle = !g_shuffle;  // a setting only the shutdown writes
  const bool shuffle = g_shuffle;
  win32_test::answer_next_popup_menu(IDM_TRAY_EXIT);
  win32_test::open_tray_icon_menu(main, 1);
  win32_test::pump();
  EXPECT_FALSE(IsWindow(main));
  EXPECT_TRUE(win32_test::tray_icons().empty()) << "the icon goes with the window";
  EXPECT_FALSE(g_tray_icon_shown);
  // The default of 2 is neither 0 nor 1, so a missing key fails the check.
  EXPECT_EQ(GetPrivateProfileIntW(L"Playback", L"Shuffle", 2, g_ini_path.c_str()), shuffle ? 1u : 0u);
}

TEST_F(Tray, ToggleWindowHidesAShownWindowAndRestoresAHiddenOne) {
  // Starting shown, four toggles go hidden, shown, hidden, shown.
  for (const bool visible_after : {false, true, false, true}) {
    PostMessageW(main, WM_COMMAND, IDM_TOGGLE_WINDOW, 0);
    win32_test::pump();
    EXPECT_EQ(IsWindowVisible(main) != FALSE, visible_after);
  }
  expect_back_and_active();
}

// The same fixture, run on a desktop without a notification area.
class NoTray : public Tray {
 protected:
  void before_window() override {
    has_tray = false;
    Tray::before_window();
  }
};

TEST_F(NoTray, WithoutANotificationAreaTheWindowIsMinimisedInsteadOfHidden) {
  // Ctrl+H minimises the window, because there is no icon to bring it back.
  press('H', win32_test::CTRL);
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_TRUE(IsIconic(main));
  EXPECT_FALSE(g_tray_icon_shown);
  restore_window(main);
  expect_back_and_active();

  g_minimize_to_tray = true;
  // MinimizeToTray is on, but the window still only minimises.
  minimise();
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_TRUE(IsIconic(main));
  // Toggle Window brings a minimised window back when there is no icon to do it.
  PostMessageW(main, WM_COMMAND, IDM_TOGGLE_WINDOW, 0);
  win32_test::pump();
  expect_back_and_active();
}

}  // namespace
