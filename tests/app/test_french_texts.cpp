// Under the French interface no text that the tables hold in French is shown in English:
// the whole main menu and every dialog template, as the program translates them.
#include "main_window_fixture.h"

#include "core/text_utils.h"
#include "platform/win32/win32_dialog.h"

#include <cwchar>

namespace {

// The forms of a shown text that can be a table key: as shown, without its mnemonic
// marker, without its shortcut column.
std::vector<std::wstring> key_forms(const std::wstring& shown) {
  std::wstring plain;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == L'&' && i + 1 < shown.size() && shown[i + 1] != L'&') continue;
    plain += shown[i];
  }
  std::vector<std::wstring> forms{shown, plain};
  for (const std::wstring& form : std::vector<std::wstring>{shown, plain})
    if (const size_t tab = form.find(L'\t'); tab != std::wstring::npos) forms.push_back(form.substr(0, tab));
  return forms;
}

// Empty when the text is French (or has no French), else the key it was left as.
std::wstring left_in_english(const std::wstring& shown) {
  for (const std::wstring& form : key_forms(shown)) {
    if (form.empty()) continue;
    const std::string key = wide_to_utf8(form);
    if (std::wcscmp(tr(key.c_str()), form.c_str()) != 0) return form;
  }
  return {};
}

void walk_menu(HMENU menu, std::vector<std::wstring>& english, int depth = 0) {
  const std::vector<std::wstring> texts = win32_test::menu_item_texts(menu);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (const std::wstring key = left_in_english(texts[i]); !key.empty()) english.push_back(texts[i]);
    if (HMENU sub = GetSubMenu(menu, static_cast<int>(i)); sub && depth < 6) walk_menu(sub, english, depth + 1);
  }
}

INT_PTR CALLBACK translating_proc(HWND dialog, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) translate_dialog(dialog);
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

class FrenchTextsTest : public main_window_test::MainWindowTest {
 protected:
  void before_window() override { set_language("fr"); }
  void TearDown() override {
    set_language("en");
    MainWindowTest::TearDown();
  }
};

TEST_F(FrenchTextsTest, MenuAndDialogTemplatesShowNoEnglishTextTheTablesHoldInFrench) {
  std::vector<std::wstring> english;
  walk_menu(GetMenu(main), english);
  // The items that were left in English before: the self-test item of the Help menu.
  const std::vector<std::wstring> help = win32_test::menu_item_texts(GetSubMenu(GetMenu(main), 3));
  EXPECT_NE(std::find(help.begin(), help.end(), L"&Tester la lecture YouTube"), help.end());

  int templates = 0;
  for (int id = 1; id < 0x10000; ++id) {
    const DialogTemplate* t = find_dialog_template(MAKEINTRESOURCEW(id));
    if (!t) continue;
    ++templates;
    HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(id), main, translating_proc, 0);
    ASSERT_NE(dialog, nullptr) << id;
    if (!left_in_english(win32_test::window_title(dialog)).empty())
      english.push_back(L"[" + std::to_wstring(id) + L"] " + win32_test::window_title(dialog));
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      wchar_t kind[32] = {};
      GetClassNameW(c, kind, 32);
      const std::wstring text = win32_test::control_text(c);
      if (!left_in_english(text).empty())
        english.push_back(L"[" + std::to_wstring(id) + L" " + kind + L"] " + text);
    }
    DestroyWindow(dialog);
  }
  EXPECT_GT(templates, 5);
  std::string listed;
  for (const std::wstring& text : english) listed += wide_to_utf8(text) + "\n";
  EXPECT_TRUE(english.empty()) << listed;
}

}  // namespace
