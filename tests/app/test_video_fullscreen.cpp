// Borderless full screen around a playing video: in with F11 or a double-click on the
// video, out with Escape, back to the same place, style, status bar and translated
// menu; left on its own when no video is shown any more; the pointer hidden after 3 s
// without movement; the video's popup menu on a right-click.
#include "video_fixture.h"

#include "ids/command_ids.h"
#include "playback/video_window.h"

#include <string>
#include <vector>

namespace {

using video_test::VideoWindowTest;

class FullScreenTest : public VideoWindowTest {
 protected:
  void SetUp() override {
    VideoWindowTest::SetUp();
    play_video({clip, tone});
    command(IDM_PLAY_PAUSE);  // paused: the video does not end while the test looks
    SetWindowPos(main, nullptr, 40, 30, 900, 560, SWP_NOZORDER);
    win32_test::pump();
    windowed = window_rect();
    windowed_style = GetWindowLongW(main, GWL_STYLE);
    said();
  }
  void TearDown() override {
    g_shuffle = false;
    VideoWindowTest::TearDown();
  }
  void key(int vk) {
    win32_test::press_key(vk, win32_test::NONE, main);
    win32_test::pump(0, main, accelerators);
  }
  RECT monitor() const {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcMonitor;
  }
  static std::string text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
  }
  // The host's height against the client's: the whole of it, or less the status bar.
  int uncovered_height() {
    RECT client{}, host{};
    GetClientRect(main, &client);
    GetClientRect(g_video_host, &host);
    return client.bottom - host.bottom;
  }
  static int cursor_count() {
    ShowCursor(TRUE);
    return ShowCursor(FALSE);
  }
  void expect_full_screen() {
    EXPECT_TRUE(g_fullscreen);
    wait([&] { return text(window_rect()) == text(monitor()); });
    EXPECT_EQ(text(window_rect()), text(monitor()));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(main, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
    EXPECT_EQ(GetMenu(main), nullptr);
    EXPECT_FALSE(IsWindowVisible(g_status_bar));
    EXPECT_EQ(uncovered_height(), 0) << "the video fills the screen";
  }
  // Back as it was: place, size, style, status bar, and a menu made anew.
  void expect_windowed(const RECT& where) {
    EXPECT_FALSE(g_fullscreen);
    wait([&] { return text(window_rect()) == text(where); });
    EXPECT_EQ(text(window_rect()), text(where));
    EXPECT_EQ(GetWindowLongW(main, GWL_STYLE), windowed_style);
    EXPECT_NE(GetMenu(main), nullptr);
    EXPECT_TRUE(IsWindowVisible(g_status_bar));
    EXPECT_GE(cursor_count(), 0) << "the pointer is shown again";
  }

  RECT windowed{};
  LONG windowed_style = 0;
};

TEST_F(FullScreenTest, F11FillsTheScreenAndEscapeBringsBackTheTranslatedMenu) {
  key(VK_F11);
  EXPECT_EQ(said(), "stop\nsay!\tFullscreen\n");
  expect_full_screen();

  g_shuffle = true;
  set_language("fr");
  key(VK_ESCAPE);
  EXPECT_EQ(said(), "stop\nsay!\tFen\xc3\xaatr\xc3\xa9\n");
  expect_windowed(windowed);
  HMENU menu = GetMenu(main);
  EXPECT_EQ(win32_test::menu_item_texts(menu).front(), L"&Fichier");
  EXPECT_TRUE(GetMenuState(menu, IDM_SHUFFLE, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_GT(uncovered_height(), 0) << "the status bar has its place again";
  key(VK_ESCAPE);  // not in full screen: nothing
  EXPECT_EQ(said(), "");
}

TEST_F(FullScreenTest, ADoubleClickOnTheVideoTogglesAndARightClickOpensItsMenu) {
  win32_test::click(g_video_host, win32_test::LEFT_BUTTON, true);
  win32_test::pump();
  EXPECT_EQ(said(), "stop\nsay!\tFullscreen\n");
  expect_full_screen();
  win32_test::answer_next_popup_menu(1270);
  win32_test::click(g_video_host, win32_test::RIGHT_BUTTON);
  win32_test::pump();
  EXPECT_EQ(said(), "stop\nsay!\tAspect: 4:3\n");
  EXPECT_EQ(win32_test::last_popup_menu_texts().front(), L"Fullscreen\tF11");
  win32_test::click(g_video_host, win32_test::LEFT_BUTTON, true);
  win32_test::pump();
  EXPECT_EQ(said(), "stop\nsay!\tWindowed\n");
  expect_windowed(windowed);
}

TEST_F(FullScreenTest, ThePointerHidesAfterThreeSecondsWithoutMovingAndShowsOnAMove) {
  command(IDM_FULLSCREEN);
  ASSERT_TRUE(g_fullscreen);
  const RECT screen = window_rect();
  SetCursorPos((screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2);
  SendMessageW(main, WM_MOUSEMOVE, 0, 0);
  EXPECT_GE(cursor_count(), 0);
  EXPECT_TRUE(win32_test::pump_until([] { return cursor_count() < 0; }, 10000)) << "still shown";
  SendMessageW(main, WM_MOUSEMOVE, 0, 0);
  EXPECT_GE(cursor_count(), 0);
  while (ShowCursor(FALSE) >= 0) {
  }
  command(IDM_FULLSCREEN);  // leaving shows it
  expect_windowed(windowed);
}

TEST_F(FullScreenTest, WhenNoVideoIsShownAnyMoreFullScreenIsLeftFirst) {
  struct Case {
    const char* name;
    int command;  // what ends the video
  } const cases[] = {{"the next entry plays as audio", IDM_NEXT}, {"stop", IDM_STOP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!g_video_shown) {
      play_video({clip, tone});
      command(IDM_PLAY_PAUSE);
    }
    command(IDM_FULLSCREEN);
    said();
    ASSERT_TRUE(g_fullscreen);
    command(c.command);
    EXPECT_FALSE(g_video_shown);
    EXPECT_FALSE(IsWindowVisible(g_video_host));
    // The place it had, the size of a window without video.
    expect_windowed({windowed.left, windowed.top, windowed.left + 500, windowed.top + 150});
    EXPECT_EQ(said(), "");
    key(VK_ESCAPE);
    key(VK_F11);
    EXPECT_EQ(said(), "") << "no video: the keys do nothing";
    SetWindowPos(main, nullptr, windowed.left, windowed.top, 900, 560, SWP_NOZORDER);
  }
}

}  // namespace
