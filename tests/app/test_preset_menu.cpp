// The preset menu (key P) and the save dialog on the real main window: what the menu
// lists, saving under a cleaned name, loading and deleting from the menu, and a list
// longer than the menu shows.
#include "speech_keys_fixture.h"

#include "audio/effect_params.h"
#include "audio/effect_presets.h"
#include "core/settings.h"
#include "ids/command_ids.h"
#include "resources/dialog_save_preset.h"

#include <filesystem>

namespace {

using main_window_test::SpeechKeysTest;

class PresetMenu : public SpeechKeysTest {
 protected:
  void TearDown() override {
    set_effect_param(PARAM_ECHO_DELAY, 300);
    SpeechKeysTest::TearDown();
  }
  // P with the menu answered by `command` (0 leaves it); what was said.
  std::string choose(int command) {
    win32_test::answer_next_popup_menu(command);
    return say_after('P');
  }
  struct Dialog {
    std::wstring caption, label;
    bool focus_on_name = false;
  };
  // The save dialog from the menu, `typed` entered and closed with `close_key`.
  std::string save_through_dialog(const std::wstring& typed, int close_key, Dialog* seen = nullptr) {
    win32_test::on_next_dialog([=](HWND dialog) {
      HWND edit = GetDlgItem(dialog, IDC_SAVE_PRESET_NAME);
      if (seen) {
        seen->caption = win32_test::window_title(dialog);
        seen->label = win32_test::accessible_name(edit);
        seen->focus_on_name = GetFocus() == edit;
      }
      win32_test::type_text(typed);
      win32_test::press_key(close_key);
    });
    const std::string said = choose(IDM_SAVE_PRESET);
    EXPECT_TRUE(win32_test::pump_until([] { return win32_test::modal_loops_open() == 0; }, 10000));
    return said;
  }
};

TEST_F(PresetMenu, SavedFromTheDialogThenLoadedAndDeletedFromTheMenu) {
  EXPECT_EQ(choose(0), "");
  EXPECT_EQ(win32_test::last_popup_menu_texts(),
            (std::vector<std::wstring>{L"(No presets saved)", L"", L"&Save current as new preset..."}));

  Dialog seen;
  set_effect_param(PARAM_ECHO_DELAY, 800);
  EXPECT_EQ(save_through_dialog(L"  a=b [c]  ", VK_RETURN, &seen), interrupting("Saved preset a_b _c_"));
  EXPECT_EQ(seen.caption, L"Save Effect Preset");
  EXPECT_TRUE(seen.focus_on_name);
  EXPECT_EQ(seen.label, L"Preset name:");
  EXPECT_EQ(list_effect_presets(), std::vector<std::wstring>{L"a_b _c_"});

  // Blank, or cancelled: nothing saved, nothing said.
  EXPECT_EQ(save_through_dialog(L" \t ", VK_RETURN), "");
  EXPECT_EQ(save_through_dialog(L"Other", VK_ESCAPE), "");
  EXPECT_EQ(list_effect_presets().size(), 1u);

  set_effect_param(PARAM_ECHO_DELAY, 100);
  EXPECT_EQ(choose(IDM_LOAD_PRESET_FIRST), interrupting("Loaded preset a_b _c_"));
  EXPECT_FLOAT_EQ(g_effect_param_values[PARAM_ECHO_DELAY], 800);
  EXPECT_EQ(win32_test::last_popup_menu_texts(),
            (std::vector<std::wstring>{L"a_b _c_", L"", L"&Delete preset", L"", L"&Save current as new preset..."}));
  EXPECT_EQ(choose(IDM_DELETE_PRESET_FIRST + 1), "");  // past the list: nothing
  EXPECT_EQ(choose(IDM_DELETE_PRESET_FIRST), interrupting("Deleted preset a_b _c_"));
  EXPECT_TRUE(list_effect_presets().empty());
  EXPECT_EQ(choose(IDM_LOAD_PRESET_FIRST), "");
}

TEST_F(PresetMenu, OfAHundredAndTwentyTheMenuShowsTheFirstHundred) {
  std::string ini = "[Presets]\nCount=120\n";
  for (int i = 0; i < 120; ++i) ini += "Name" + std::to_string(i) + "=P" + std::to_string(i) + "\n";
  for (int i = 0; i < 120; ++i) ini += "[Preset_P" + std::to_string(i) + "]\nPitch=0\nParam14=" + std::to_string(100 + i) + "\n";
  std::ofstream(std::filesystem::path(g_ini_path), std::ios::app) << ini;

  EXPECT_EQ(choose(0), "");
  const std::vector<std::wstring> texts = win32_test::last_popup_menu_texts();
  ASSERT_EQ(texts.size(), 104u);
  EXPECT_EQ(texts[0], L"P0");
  EXPECT_EQ(texts[99], L"P99");
  EXPECT_EQ(texts[101], L"&Delete preset");
  EXPECT_EQ(choose(IDM_LOAD_PRESET_FIRST + 99), interrupting("Loaded preset P99"));
  EXPECT_FLOAT_EQ(g_effect_param_values[PARAM_ECHO_DELAY], 199);
  EXPECT_EQ(choose(IDM_DELETE_PRESET_FIRST + 99), interrupting("Deleted preset P99"));
  EXPECT_EQ(list_effect_presets().size(), 119u);
  EXPECT_EQ(list_effect_presets()[99], L"P100");
}

}  // namespace
