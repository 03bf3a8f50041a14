// The main window's keys and mouse rules while a video is shown or full screen.
#include "app/localisation.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"
#include "playback/video_state.h"
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

std::vector<int> g_commands;
WNDPROC g_main_proc = nullptr;

LRESULT CALLBACK recording_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) {
    g_commands.push_back(LOWORD(wp));
    return 0;
  }
  return CallWindowProcW(g_main_proc, hwnd, msg, wp, lp);
}

class VideoInputTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sorvelin-video-input-XXXXXX";
    root = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    set_module_path_for_tests((root / "sorvelin").wstring());
    init_translations();
    load_settings();
    register_resources();
    static bool registered = false;
    if (!registered) registered = register_main_window_class(GetModuleHandleW(nullptr));
    main = create_main_window(GetModuleHandleW(nullptr));
    ASSERT_NE(main, nullptr);
    ShowWindow(main, SW_SHOW);
    SetFocus(main);
    g_main_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recording_proc)));
    g_commands.clear();
    g_video_shown = false;
    g_fullscreen = false;
    win32_test::pump();
  }
  void TearDown() override {
    g_video_shown = false;
    g_fullscreen = false;
    DestroyWindow(main);
    win32_test::pump();
    std::filesystem::remove_all(root);
  }
  void key(int vk) {
    win32_test::press_key(vk, win32_test::NONE, main);
    win32_test::pump();  // no accelerators: the window's own handling
  }
  std::filesystem::path root;
  HWND main = nullptr;
};

TEST_F(VideoInputTest, F11AndEscapeToggleFullScreenOnlyWhenTheyMeanIt) {
  key(VK_F11);
  key(VK_ESCAPE);
  EXPECT_TRUE(g_commands.empty());
  g_video_shown = true;
  key(VK_F11);
  key(VK_ESCAPE);  // not full screen yet
  EXPECT_EQ(g_commands, std::vector<int>{1200});
  g_fullscreen = true;
  key(VK_ESCAPE);
  EXPECT_EQ(g_commands, (std::vector<int>{1200, 1200}));
}

TEST_F(VideoInputTest, RightClickShowsTheVideoMenuOnlyWithAVideo) {
  SendMessageW(main, WM_RBUTTONUP, 0, 0);  // no video: no menu
  EXPECT_TRUE(win32_test::last_popup_menu_texts().empty());
  g_video_shown = true;
  win32_test::answer_next_popup_menu(1280);
  SendMessageW(main, WM_RBUTTONUP, 0, 0);
  win32_test::pump();
  EXPECT_EQ(win32_test::last_popup_menu_texts(),
            (std::vector<std::wstring>{L"Fullscreen\tF11", L"", L"Cycle Subtitles", L"Load Subtitle File...",
                                       L"Cycle Audio Track", L"Cycle Aspect Ratio", L"", L"Take Screenshot"}));
  EXPECT_EQ(g_commands, std::vector<int>{1280});
  SendMessageW(main, WM_LBUTTONDBLCLK, 0, 0);
  win32_test::pump();
  EXPECT_EQ(g_commands, (std::vector<int>{1280, 1200}));
}

}  // namespace

namespace {

TEST_F(VideoInputTest, MediaKeysPostTheirCommands) {
  for (WPARAM id : {0x7F00, 0x7F01, 0x7F02, 0x7F03, 0x1234}) SendMessageW(main, WM_HOTKEY, id, 0);
  EXPECT_TRUE(g_commands.empty());  // posted, not sent
  win32_test::pump();
  EXPECT_EQ(g_commands, (std::vector<int>{201, 202, 203, 204}));
}

}  // namespace
