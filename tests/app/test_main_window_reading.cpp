// What a screen reader is told of the main window: one focus event at start, the
// Shuffle item that can be checked, a status bar without empty parts or grip, the text
// viewer's edit named by its caption, and a repeating track that tells nothing new.
#include "main_window_fixture.h"

#include "core/player_state.h"
#include "core/settings.h"
#include "ids/command_ids.h"
#include "platform/win32/win32_test_accessible.h"
#include "playback/play_entry.h"

#include "../support/media_files.h"

#include <algorithm>
#include <fstream>

namespace {

using win32_test::AccessibleEvent;
using win32_test::EventKind;

class MainWindowReading : public main_window_test::MainWindowTest {
 protected:
  // From before the window exists, as a screen reader already running sees it.
  void before_window() override { win32_test::record_accessibility_events(true); }
  void TearDown() override {
    win32_test::record_accessibility_events(false);
    g_repeat_mode.store(0);
    g_playlist.clear();
    g_current_index = -1;
    MainWindowTest::TearDown();
  }
  int count(const std::vector<AccessibleEvent>& events, EventKind kind) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const AccessibleEvent& e) {
      return e.kind == kind && e.window == main;
    }));
  }
};

TEST_F(MainWindowReading, AtStartOneFocusEventNamesTheMainWindow) {
  std::vector<AccessibleEvent> focus;
  for (const AccessibleEvent& e : win32_test::take_accessible_events())
    if (e.kind == EventKind::focus) focus.push_back(e);
  // Qt tells the focus as the window shows, before a desktop's reader listens, and the
  // activation tells it again: both name the main area, never anything else.
  ASSERT_GE(focus.size(), 1u);
  ASSERT_LE(focus.size(), 2u);
  for (const AccessibleEvent& e : focus) {
    EXPECT_EQ(e.window, main);
    EXPECT_EQ(e.name, L"Sorvelin");
  }
  // Asked for the focus it has, the window keeps it without a word.
  SetFocus(main);
  win32_test::pump();
  EXPECT_EQ(count(win32_test::take_accessible_events(), EventKind::focus), 0);
}

TEST_F(MainWindowReading, ShuffleSaysItCanBeCheckedAndWhetherItIs) {
  win32_test::AccessibleNode shuffle = win32_test::accessible_menu_item(main, 215);
  EXPECT_EQ(shuffle.name, L"Shuffle");
  // Qt's bridge has no check menu item and drops "checkable": a check box is what
  // reaches a screen reader as something that can be checked.
  EXPECT_EQ(shuffle.role, L"check box");
  EXPECT_TRUE(shuffle.checkable);
  EXPECT_FALSE(shuffle.checked);
  win32_test::press_key('H', win32_test::NONE, main);
  win32_test::pump(0, main, accelerators);
  shuffle = win32_test::accessible_menu_item(main, 215);
  EXPECT_TRUE(shuffle.checkable);
  EXPECT_TRUE(shuffle.checked);
  win32_test::press_key('H', win32_test::NONE, main);
  win32_test::pump(0, main, accelerators);
  EXPECT_FALSE(win32_test::accessible_menu_item(main, 215).checked);
  // Items the program never checks stay menu items.
  EXPECT_EQ(win32_test::accessible_menu_item(main, 219).role, L"menu item");
}

TEST_F(MainWindowReading, TheStatusBarGivesNoUnnamedPartAndNoGrip) {
  bool bar = false;
  for (const win32_test::AccessibleNode& n : win32_test::accessible_tree(main)) {
    bar = bar || n.role == L"status bar";
    EXPECT_NE(n.role, L"grip");
    if (n.role == L"label") {
      EXPECT_FALSE(n.name.empty()) << "an unnamed label";
    }
  }
  EXPECT_TRUE(bar);
}

TEST_F(MainWindowReading, TheTextViewersEditIsNamedByTheCaption) {
  const std::filesystem::path tone = root / "untagged.wav";
  std::ofstream(tone, std::ios::binary) << test_files::tone_wav(2);
  g_playlist = {tone.wstring()};
  play_index(0, false);
  bool shown = false;
  win32_test::on_next_dialog([&](HWND dialog) {
    shown = true;
    EXPECT_EQ(win32_test::window_title(dialog), L"Title");
    HWND edit = GetFocus();
    EXPECT_EQ(GetDlgCtrlID(edit), IDC_TEXT_VIEWER_EDIT);
    EXPECT_EQ(win32_test::accessible_name(edit), L"Title");
    EndDialog(dialog, IDCANCEL);
  });
  PostMessageW(main, WM_COMMAND, IDM_SHOW_TITLE, 0);
  win32_test::pump(0, main, accelerators);
  EXPECT_TRUE(shown);
}

TEST_F(MainWindowReading, ATrackThatRepeatsTellsItsNameOnce) {
  const std::filesystem::path tone = root / "loop.wav";
  std::ofstream(tone, std::ios::binary) << test_files::tone_wav(0.3);
  g_repeat_mode.store(1);
  g_playlist = {tone.wstring()};
  play_index(0, true);
  ASSERT_NE(g_output_stream, 0u);
  win32_test::pump();
  win32_test::take_accessible_events();
  // Three times round: each loop opens the file again.
  int loops = 0;
  DWORD stream = g_output_stream;
  ASSERT_TRUE(win32_test::pump_until(
      [&] {
        if (g_output_stream != stream && g_output_stream != 0) {
          stream = g_output_stream;
          ++loops;
        }
        return loops >= 3;
      },
      20000));
  const std::vector<AccessibleEvent> told = win32_test::take_accessible_events();
  EXPECT_EQ(count(told, EventKind::name_changed), 0);
  EXPECT_EQ(count(told, EventKind::focus), 0);
  EXPECT_EQ(win32_test::window_title(main), L"Sorvelin - loop.wav");
}

}  // namespace
