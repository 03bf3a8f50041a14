// The main window's keys and mouse rules while a video is shown or full screen.
#include "main_window_fixture.h"

#include "ids/command_ids.h"
#include "playback/video_state.h"

namespace {

using main_window_test::g_commands;

class VideoInputTest : public main_window_test::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    record_commands();
    g_video_shown = false;
    g_fullscreen = false;
  }
  void TearDown() override {
    g_video_shown = false;
    g_fullscreen = false;
    MainWindowTest::TearDown();
  }
  void key(int vk) {
    win32_test::press_key(vk, win32_test::NONE, main);
    win32_test::pump();  // no accelerators: the window's own handling
  }
};

TEST_F(VideoInputTest, F11AndEscapeToggleFullScreenOnlyWhenTheyMeanIt) {
  key(VK_F11);
  key(VK_ESCAPE);
  EXPECT_TRUE(g_commands.empty());
  g_video_shown = true;
  key(VK_F11);
  key(VK_ESCAPE);  // not full screen yet
  EXPECT_EQ(g_commands, std::vector<int>{IDM_FULLSCREEN});
  g_fullscreen = true;
  key(VK_ESCAPE);
  EXPECT_EQ(g_commands, (std::vector<int>{IDM_FULLSCREEN, IDM_FULLSCREEN}));
}

TEST_F(VideoInputTest, RightClickShowsTheVideoMenuOnlyWithAVideo) {
  SendMessageW(main, WM_RBUTTONUP, 0, 0);  // no video: no menu
  EXPECT_TRUE(win32_test::last_popup_menu_texts().empty());
  g_video_shown = true;
  win32_test::answer_next_popup_menu(IDM_SCREENSHOT);
  SendMessageW(main, WM_RBUTTONUP, 0, 0);
  win32_test::pump();
  EXPECT_EQ(win32_test::last_popup_menu_texts(),
            (std::vector<std::wstring>{L"Fullscreen\tF11", L"", L"Cycle Subtitles", L"Load Subtitle File...",
                                       L"Cycle Audio Track", L"Cycle Aspect Ratio", L"", L"Take Screenshot"}));
  EXPECT_EQ(g_commands, std::vector<int>{IDM_SCREENSHOT});
  SendMessageW(main, WM_LBUTTONDBLCLK, 0, 0);
  win32_test::pump();
  EXPECT_EQ(g_commands, (std::vector<int>{IDM_SCREENSHOT, IDM_FULLSCREEN}));
}

}  // namespace

namespace {

TEST_F(VideoInputTest, MediaKeysPostTheirCommands) {
  for (WPARAM id : {0x7F00, 0x7F01, 0x7F02, 0x7F03, 0x1234}) SendMessageW(main, WM_HOTKEY, id, 0);
  EXPECT_TRUE(g_commands.empty());  // posted, not sent
  win32_test::pump();
  EXPECT_EQ(g_commands, (std::vector<int>{IDM_PLAY_PAUSE, IDM_STOP, IDM_PREVIOUS, IDM_NEXT}));
}

}  // namespace
