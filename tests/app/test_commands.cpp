// The main window's menu and accelerators, driven as a user would.
#include "app/localisation.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<int> g_commands;
WNDPROC g_main_proc = nullptr;

// Records the commands instead of running them.
LRESULT CALLBACK recording_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) {
    g_commands.push_back(LOWORD(wp));
    return 0;
  }
  return CallWindowProcW(g_main_proc, hwnd, msg, wp, lp);
}

class CommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sorvelin-commands-XXXXXX";
    root = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    speech_log = root / "speech.log";
    setenv("SORVELIN_SPEECH_LOG", speech_log.c_str(), 1);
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
    accelerators = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(300));
    ASSERT_NE(accelerators, nullptr);
    g_commands.clear();
    win32_test::pump();
  }
  void TearDown() override {
    if (IsWindow(main)) DestroyWindow(main);
    win32_test::pump();
    unsetenv("SORVELIN_SPEECH_LOG");
    fs::remove_all(root);
  }
  void record_commands() {
    g_main_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recording_proc)));
  }
  std::string spoken() {
    std::ifstream in(speech_log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path root, speech_log;
  HWND main = nullptr;
  HACCEL accelerators = nullptr;
};

TEST_F(CommandsTest, EveryAcceleratorReachesItsCommandWithExactModifiers) {
  record_commands();
  for (const ACCEL& a : main_accelerator_table()) {
    g_commands.clear();
    int mods = win32_test::NONE;
    if (a.fVirt & FCONTROL) mods |= win32_test::CTRL;
    if (a.fVirt & FSHIFT) mods |= win32_test::SHIFT;
    if (a.fVirt & FALT) mods |= win32_test::ALT;
    win32_test::press_key(a.key, mods, main);
    win32_test::pump(0, main, accelerators);
    EXPECT_EQ(g_commands, std::vector<int>{a.cmd}) << "key " << a.key << " modifiers " << mods;
  }
  // X, Shift+X and Ctrl+X: one command, and two keys that are no command at all.
  g_commands.clear();
  win32_test::press_key('X', win32_test::NONE, main);
  win32_test::press_key('X', win32_test::SHIFT, main);
  win32_test::press_key('X', win32_test::CTRL, main);
  win32_test::press_key('O', win32_test::CTRL | win32_test::ALT, main);
  win32_test::pump(0, main, accelerators);
  EXPECT_EQ(g_commands, std::vector<int>{212});
}

TEST_F(CommandsTest, TheMenuShowsItsItemsWithMnemonicsAndShortcuts) {
  HMENU menu = GetMenu(main);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(win32_test::menu_item_texts(menu),
            (std::vector<std::wstring>{L"&File", L"&Playback", L"&Video", L"&Help"}));
  const std::vector<std::wstring> playback = win32_test::menu_item_texts(GetSubMenu(menu, 1));
  ASSERT_GE(playback.size(), 3u);
  EXPECT_EQ(playback[0], L"&Play\tX");
  EXPECT_EQ(playback[2], L"Play/Pause\tSpace");
  record_commands();
  EXPECT_TRUE(win32_test::choose_menu_command(main, 1280));
  win32_test::pump();
  EXPECT_EQ(g_commands, std::vector<int>{1280});
}

TEST_F(CommandsTest, ShuffleFlipsSpeaksChecksAndSaves) {
  g_shuffle = false;
  win32_test::press_key('H', win32_test::NONE, main);
  win32_test::pump(0, main, accelerators);
  win32_test::pump(20);
  EXPECT_TRUE(g_shuffle);
  EXPECT_EQ(GetMenuState(GetMenu(main), 215, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(GetPrivateProfileIntW(L"Playback", L"Shuffle", 0, g_ini_path.c_str()), 1u);
  win32_test::press_key('H', win32_test::NONE, main);
  win32_test::pump(0, main, accelerators);
  win32_test::pump(20);
  EXPECT_FALSE(g_shuffle);
  // An interrupting announcement silences what is being said first.
  EXPECT_EQ(spoken(), "stop\nsay!\tShuffle on\nstop\nsay!\tShuffle off\n");
}

TEST_F(CommandsTest, ReadmeThatIsMissingIsReported) {
  win32_test::clear_message_boxes();
  win32_test::answer_next_message_box(IDOK);
  ASSERT_TRUE(win32_test::choose_menu_command(main, 114));
  win32_test::pump();
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  EXPECT_EQ(win32_test::message_boxes()[0].caption, L"Readme");
  EXPECT_EQ(win32_test::message_boxes()[0].type, static_cast<UINT>(MB_ICONWARNING));
}

TEST_F(CommandsTest, ExitFromTheFileMenuClosesTheWindow) {
  ASSERT_TRUE(win32_test::choose_menu_command(main, 102));
  win32_test::pump();
  EXPECT_FALSE(IsWindow(main));
}

}  // namespace
