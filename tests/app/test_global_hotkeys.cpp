// Global hot keys through the real main window: the [Hotkeys] section as read, what is
// registered at creation, what a pressed combination runs, and what the Options page's
// actions keep. The desktop is the test layer's own (grabs, a second program's keys).
#include "main_window_fixture.h"

#include "app/hotkeys.h"
#include "core/app_messages.h"
#include "ids/command_ids.h"
#include "platform/win32/win32_profile.h"

#include <filesystem>
#include <fstream>
#include <utility>

namespace {

using main_window_test::MainWindowTest;
using Grab = std::pair<UINT, UINT>;

const std::vector<Grab> kMediaGrabs = {
    {0, VK_MEDIA_PLAY_PAUSE}, {0, VK_MEDIA_STOP}, {0, VK_MEDIA_PREV_TRACK}, {0, VK_MEDIA_NEXT_TRACK}};

class GlobalHotkeys : public MainWindowTest {
 protected:
  void before_window() override {
    win32_test::use_test_hotkeys();
    for (const Grab& g : held_elsewhere) win32_test::hold_hotkey_elsewhere(g.first, g.second);
    std::ofstream(std::filesystem::path(g_ini_path), std::ios::app) << "[Hotkeys]\n" << section;
    g_next_hotkey_id = 1;  // as at the program's start
    load_hotkeys();
  }
  std::vector<Grab> user_grabs() const {
    std::vector<Grab> grabs = win32_test::grabbed_hotkeys();
    std::erase_if(grabs, [](const Grab& g) { return g.first == 0; });
    return grabs;
  }
  // The user presses a combination in another program; what the window then runs.
  std::vector<int> press(UINT modifiers, UINT vk) {
    main_window_test::g_commands.clear();
    win32_test::press_global_hotkey(modifiers, vk);
    win32_test::pump();
    return main_window_test::g_commands;
  }
  std::wstring saved(const wchar_t* key) {
    wchar_t text[64] = {};
    GetPrivateProfileStringW(L"Hotkeys", key, L"<none>", text, 64, g_ini_path.c_str());
    return text;
  }

  std::string section;
  std::vector<Grab> held_elsewhere;
};

class LoadedBindings : public GlobalHotkeys {
 protected:
  void before_window() override {
    section =
        "Count=7\n"
        "Hotkey0=3,116,13\n"   // Ctrl+Alt+F5: Speak Elapsed
        "Hotkey1=garbage\n"
        "Hotkey3=2,80,36\n"    // Ctrl+P: Toggle Shuffle
        "Hotkey4=2,80,39\n"    // no action 39
        "Hotkey5=2,80\n"       // two fields
        "Hotkey6=5,38,-1\n";   // no action -1
    GlobalHotkeys::before_window();
  }
};

TEST_F(LoadedBindings, WellFormedEntriesBecomeBindingsNumberedInOrderAndAreGrabbed) {
  ASSERT_EQ(g_hotkey_bindings.size(), 2u);
  EXPECT_TRUE(g_hotkeys_enabled);
  const HotkeyBinding expected[] = {{1, MOD_CONTROL | MOD_ALT, VK_F5, 13}, {2, MOD_CONTROL, 'P', 36}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_hotkey_bindings[i].id, expected[i].id);
    EXPECT_EQ(g_hotkey_bindings[i].modifiers, expected[i].modifiers);
    EXPECT_EQ(g_hotkey_bindings[i].vk, expected[i].vk);
    EXPECT_EQ(g_hotkey_bindings[i].action, expected[i].action);
  }
  EXPECT_EQ(g_next_hotkey_id, 3);
  // The media keys first, then the bindings.
  std::vector<Grab> grabs = kMediaGrabs;
  grabs.push_back({MOD_CONTROL | MOD_ALT, VK_F5});
  grabs.push_back({MOD_CONTROL, 'P'});
  EXPECT_EQ(win32_test::grabbed_hotkeys(), grabs);
  EXPECT_EQ(hotkey_binding_line(g_hotkey_bindings[1]), L"Ctrl+P - Toggle Shuffle");
}

TEST_F(LoadedBindings, APressedCombinationRunsItsActionAndTheMediaKeysTheirCommands) {
  const bool shuffle = g_shuffle;
  EXPECT_TRUE(win32_test::press_global_hotkey(MOD_CONTROL, 'P'));
  win32_test::pump();
  EXPECT_EQ(g_shuffle, !shuffle);
  EXPECT_NE(spoken().find(shuffle ? "Shuffle off" : "Shuffle on"), std::string::npos) << spoken();

  record_commands();
  const struct {
    UINT modifiers, vk;
    std::vector<int> commands;
  } cases[] = {
      {MOD_CONTROL | MOD_ALT, VK_F5, {IDM_SPEAK_ELAPSED}},
      {0, VK_MEDIA_PLAY_PAUSE, {IDM_PLAY_PAUSE}},
      {0, VK_MEDIA_STOP, {IDM_STOP}},
      {0, VK_MEDIA_PREV_TRACK, {IDM_PREVIOUS}},
      {0, VK_MEDIA_NEXT_TRACK, {IDM_NEXT}},
      {MOD_CONTROL | MOD_SHIFT, 'P', {}},  // not bound
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vk);
    EXPECT_EQ(press(c.modifiers, c.vk), c.commands);
  }
  // An id nobody bound posts nothing.
  main_window_test::g_commands.clear();
  PostMessageW(main, WM_HOTKEY, 77, 0);
  win32_test::pump();
  EXPECT_TRUE(main_window_test::g_commands.empty());
}

TEST_F(LoadedBindings, DestroyingTheWindowReleasesEverything) {
  DestroyWindow(main);
  win32_test::pump();
  EXPECT_TRUE(win32_test::grabbed_hotkeys().empty());
}

// A damaged Count: the Hotkey keys there are get read, in the order of their numbers,
// whatever their gaps and the case of their names.
class DamagedCount : public GlobalHotkeys {
 protected:
  void before_window() override {
    section = "Count=2147483647\nHotkey2147483000=1,65,0\nHotkey0=3,116,13\nHOTKEY9=2,80,36\nHotkey010=2,81,37\n";
    GlobalHotkeys::before_window();
  }
};

TEST_F(DamagedCount, TheBindingsThereAreLoadedAndNoMore) {
  ASSERT_EQ(g_hotkey_bindings.size(), 3u);
  EXPECT_EQ(g_hotkey_bindings[0].action, 13);
  EXPECT_EQ(g_hotkey_bindings[1].action, 36);
  EXPECT_EQ(g_hotkey_bindings[2].action, 0);
}

class DisabledBindings : public GlobalHotkeys {
 protected:
  void before_window() override {
    section = "Enabled=0\nCount=1\nHotkey0=2,80,36\n";
    GlobalHotkeys::before_window();
  }
};

TEST_F(DisabledBindings, OnlyTheMediaKeysAreTakenUntilTheBoxIsTurnedOn) {
  EXPECT_FALSE(g_hotkeys_enabled);
  EXPECT_EQ(win32_test::grabbed_hotkeys(), kMediaGrabs);
  record_commands();
  EXPECT_EQ(press(0, VK_MEDIA_STOP), std::vector<int>{IDM_STOP});
  EXPECT_TRUE(press(MOD_CONTROL, 'P').empty());

  set_hotkeys_enabled(true);
  EXPECT_EQ(user_grabs(), (std::vector<Grab>{{MOD_CONTROL, 'P'}}));
  EXPECT_EQ(press(MOD_CONTROL, 'P'), std::vector<int>{IDM_SHUFFLE});
  EXPECT_EQ(saved(L"Enabled"), L"1");

  // Turned off, the media keys go too.
  set_hotkeys_enabled(false);
  EXPECT_TRUE(win32_test::grabbed_hotkeys().empty());
  EXPECT_TRUE(press(0, VK_MEDIA_STOP).empty());
  EXPECT_EQ(saved(L"Enabled"), L"0");
}

class SharedCombination : public GlobalHotkeys {
 protected:
  void before_window() override {
    section = "Count=2\nHotkey0=2,80,36\nHotkey1=2,80,38\n";  // Ctrl+P twice: shuffle, then mute
    GlobalHotkeys::before_window();
  }
};

TEST_F(SharedCombination, TwoBindingsOfOneCombinationFireOnceForTheFirst) {
  ASSERT_EQ(g_hotkey_bindings.size(), 2u);
  record_commands();
  EXPECT_EQ(press(MOD_CONTROL, 'P'), std::vector<int>{IDM_SHUFFLE});
  // The combination is held once, whoever asks for it again.
  EXPECT_EQ(user_grabs(), (std::vector<Grab>{{MOD_CONTROL, 'P'}}));
  SetLastError(0);
  EXPECT_FALSE(RegisterHotKey(main, 900, MOD_CONTROL, 'P'));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_HOTKEY_ALREADY_REGISTERED));
  EXPECT_EQ(user_grabs(), (std::vector<Grab>{{MOD_CONTROL, 'P'}}));
}

class HeldByAnotherProgram : public GlobalHotkeys {
 protected:
  void before_window() override {
    section = "Count=1\nHotkey0=3,116,13\n";
    held_elsewhere = {{MOD_CONTROL | MOD_ALT, VK_F6}, {0, VK_MEDIA_STOP}};
    GlobalHotkeys::before_window();
  }
};

TEST_F(HeldByAnotherProgram, ACombinationTakenElsewhereStaysListedAndSavedButNeverFires) {
  // The media key another program holds is left; the rest are taken.
  EXPECT_EQ(win32_test::grabbed_hotkeys(),
            (std::vector<Grab>{{0, VK_MEDIA_PLAY_PAUSE}, {0, VK_MEDIA_PREV_TRACK}, {0, VK_MEDIA_NEXT_TRACK},
                               {MOD_CONTROL | MOD_ALT, VK_F5}}));
  const size_t index = add_hotkey_binding({MOD_CONTROL | MOD_ALT, VK_F6, 36, false});
  ASSERT_EQ(index, 1u);
  EXPECT_EQ(g_hotkey_bindings[1].id, 2);
  EXPECT_EQ(hotkey_binding_line(g_hotkey_bindings[1]), L"Ctrl+Alt+F6 - Toggle Shuffle");
  EXPECT_EQ(saved(L"Count"), L"2");
  EXPECT_EQ(saved(L"Hotkey1"), L"3,117,36");
  record_commands();
  EXPECT_TRUE(press(MOD_CONTROL | MOD_ALT, VK_F6).empty());
  EXPECT_EQ(press(MOD_CONTROL | MOD_ALT, VK_F5), std::vector<int>{IDM_SPEAK_ELAPSED});
}

TEST_F(HeldByAnotherProgram, EditKeepsTheIdAndRemoveLeavesOldKeysUnread) {
  add_hotkey_binding({MOD_SHIFT, VK_F9, 0, false});
  ASSERT_EQ(g_hotkey_bindings.size(), 2u);
  // Edited: the same id, the new combination grabbed and the old one let go, also while
  // global hot keys are off.
  set_hotkeys_enabled(false);
  ASSERT_TRUE(edit_hotkey_binding(0, {MOD_CONTROL | MOD_SHIFT, VK_UP, 11, true}));
  EXPECT_EQ(g_hotkey_bindings[0].id, 1);
  EXPECT_EQ(user_grabs(), (std::vector<Grab>{{MOD_CONTROL | MOD_SHIFT, VK_UP}}));
  EXPECT_EQ(saved(L"Hotkey0"), L"6,38,11");
  EXPECT_EQ(hotkey_binding_line(g_hotkey_bindings[0]), L"Ctrl+Shift+Up - Volume Up");

  ASSERT_TRUE(remove_hotkey_binding(0));
  EXPECT_TRUE(user_grabs().empty());
  ASSERT_EQ(g_hotkey_bindings.size(), 1u);
  EXPECT_EQ(g_hotkey_bindings[0].id, 2);
  EXPECT_EQ(saved(L"Count"), L"1");
  EXPECT_EQ(saved(L"Hotkey0"), L"4,120,0");
  EXPECT_EQ(saved(L"Hotkey1"), L"4,120,0");  // past Count, never read again
  EXPECT_FALSE(remove_hotkey_binding(5));

  g_next_hotkey_id = 1;
  load_hotkeys();
  ASSERT_EQ(g_hotkey_bindings.size(), 1u);
  EXPECT_EQ(g_hotkey_bindings[0].vk, static_cast<uint32_t>(VK_F9));
}

class WindowToggle : public GlobalHotkeys {
 protected:
  void before_window() override {
    win32_test::use_test_tray(true);
    section = "Count=1\nHotkey0=3,87,33\n";  // Ctrl+Alt+W: Toggle Window
    GlobalHotkeys::before_window();
  }
};

TEST_F(WindowToggle, ToggleWindowAlternatesBetweenHiddenAndShown) {
  for (const bool visible_after : {false, true, false, true}) {
    SCOPED_TRACE(visible_after);
    win32_test::press_global_hotkey(MOD_CONTROL | MOD_ALT, 'W');
    win32_test::pump();
    EXPECT_EQ(IsWindowVisible(main) != FALSE, visible_after);
  }
  EXPECT_EQ(GetActiveWindow(), main);
}

TEST(HotkeyText, ModifiersInOrderThenTheNameOfTheKeyBound) {
  const struct {
    UINT modifiers, vk;
    const wchar_t* text;
  } cases[] = {
      {MOD_CONTROL | MOD_ALT, VK_F5, L"Ctrl+Alt+F5"},
      {MOD_WIN | MOD_SHIFT | MOD_ALT | MOD_CONTROL, 'K', L"Ctrl+Alt+Shift+Win+K"},
      {MOD_CONTROL, VK_UP, L"Ctrl+Up"},        // not its keypad twin
      {MOD_CONTROL, VK_NUMPAD8, L"Ctrl+Num 8"},
      {MOD_SHIFT, VK_PRIOR, L"Shift+Page Up"},
      {MOD_ALT, '7', L"Alt+7"},
      {MOD_ALT, 0xE9, L"Alt+0xE9"},            // a key the layer has no name for
  };
  for (const auto& c : cases) EXPECT_EQ(hotkey_to_text(c.modifiers, c.vk), c.text);
}

TEST(HotkeyText, KeyNamesFollowTheInterfaceLanguage) {
  init_translations();
  set_language("fr");
  const struct {
    UINT modifiers, vk;
    const wchar_t* text;
  } cases[] = {
      {MOD_CONTROL, VK_UP, L"Ctrl+Haut"},
      {MOD_SHIFT, VK_PRIOR, L"Shift+Page pr\u00e9c"},
      {MOD_ALT, VK_RETURN, L"Alt+Entr\u00e9e"},
      {MOD_CONTROL | MOD_ALT, VK_ESCAPE, L"Ctrl+Alt+\u00c9chap"},
      {MOD_CONTROL | MOD_ALT, VK_F5, L"Ctrl+Alt+F5"},
      {MOD_CONTROL, 'P', L"Ctrl+P"},
  };
  for (const auto& c : cases) EXPECT_EQ(hotkey_to_text(c.modifiers, c.vk), c.text);
  set_language("en");
  EXPECT_EQ(hotkey_to_text(MOD_CONTROL, VK_UP), L"Ctrl+Up");
}

}  // namespace
