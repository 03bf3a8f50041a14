// Lookup with its fall-backs, the language choice, and translating dialogs and menus.
#include "core/localisation.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

class LocalisationTest : public testing::Test {
 protected:
  void SetUp() override {
    init_translations();
    set_language("en");
  }
  void TearDown() override { set_language("en"); }
};

TEST_F(LocalisationTest, LookupFollowsTheCurrentLanguageAndFallsBackToTheKey) {
  struct Case {
    const char* language;
    const char* key;
    const wchar_t* text;
  };
  const Case cases[] = {
      {"fr", "&File", L"&Fichier"},
      {"en", "&File", L"&File"},
      {"fr", "Play/Pause\tSpace", L"Lecture/Pause\tEspace"},
      {"fr", "&Add...", L"A&jouter..."},
      {"fr", "&Add", L"&Add"},          // keys are exact: not a key
      {"fr", "playing", L"playing"},    // and case-sensitive
      {"fr", "my song.mp3", L"my song.mp3"},
      {"fr", "42", L"42"},
      {"fr", "", L""},
      {"en", "", L""},
      {"fr", nullptr, L""},
      {"FR", "&File", L"&File"},        // "FR" selects English
      {"de", "Cancel", L"Cancel"},
      {"fr", "Caf\xc3\xa9 Radio", L"Caf\u00e9 Radio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + (c.key ? c.key : "(null)"));
    set_language(c.language);
    EXPECT_STREQ(tr(c.key), c.text);
  }
}

TEST_F(LocalisationTest, SetLanguageKeepsOnlyExactFrench) {
  set_language("fr");
  EXPECT_STREQ(current_language(), "fr");
  set_language(nullptr);
  EXPECT_STREQ(current_language(), "fr");
  for (const char* code : {"FR", "fr_FR", "en", "", "xx"}) {
    set_language("fr");
    set_language(code);
    EXPECT_STREQ(current_language(), "en") << code;
  }
}

TEST_F(LocalisationTest, AKeyOnlyTheOtherTableHoldsGivesThatText) {
  add_translation("fr", "only in French", L"seulement en fran\u00e7ais");
  add_translation("en", "only in English", L"English only");
  add_translation("de", "Cancel", L"Abbrechen");  // ignored
  add_translation("en", nullptr, L"x");
  add_translation("en", "null text", nullptr);
  EXPECT_STREQ(tr("only in French"), L"seulement en fran\u00e7ais");
  set_language("fr");
  EXPECT_STREQ(tr("only in English"), L"English only");
  EXPECT_STREQ(tr("Cancel"), L"Annuler");
  EXPECT_STREQ(tr("null text"), L"null text");
}

TEST_F(LocalisationTest, MissesAreCutAt512Utf16UnitsAndKeptPerThread) {
  const std::string fits(511, 'a');
  EXPECT_EQ(std::wstring(tr(fits.c_str())), std::wstring(511, L'a'));
  const std::string too_long(512, 'a');
  EXPECT_STREQ(tr(too_long.c_str()), L"");
  // A character outside the basic plane takes two UTF-16 units.
  const std::string astral = std::string(510, 'a') + "\xf0\x9f\x8e\xb5";
  EXPECT_STREQ(tr(astral.c_str()), L"");

  const wchar_t* mine = tr("first miss");
  std::wstring other;
  std::thread([&] { other = tr("second miss"); }).join();
  EXPECT_STREQ(mine, L"first miss");
  EXPECT_EQ(other, L"second miss");
}

TEST_F(LocalisationTest, Utf8LookupGivesTheTextAsUtf8) {
  set_language("fr");
  EXPECT_EQ(tr_utf8("LANG_FRENCH"), "Fran\xc3\xa7" "ais");
  EXPECT_EQ(tr_utf8("Imported %d feeds, %d skipped"), "%d flux import\xc3\xa9s, %d ignor\xc3\xa9s");
  EXPECT_EQ(tr_utf8("not a key"), "not a key");
  EXPECT_EQ(tr_utf8(nullptr), "");
}

TEST_F(LocalisationTest, DefaultLanguageComesFromTheFirstLocaleVariableSet) {
  struct Case {
    const char* language;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, "en"},
      {nullptr, nullptr, nullptr, "fr_FR.UTF-8", "fr"},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", "en"},
      {nullptr, nullptr, "fr_CA.UTF-8", "en_US.UTF-8", "fr"},
      {nullptr, "en_GB.UTF-8", "fr_FR.UTF-8", "fr_FR.UTF-8", "en"},
      {nullptr, "fr_BE.UTF-8", nullptr, "en_US.UTF-8", "fr"},
      {"fr:en", "en_US.UTF-8", nullptr, nullptr, "fr"},
      {"en_US:fr", nullptr, nullptr, "fr_FR.UTF-8", "en"},
      {"", "", "", "fr_FR", "fr"},  // empty counts as unset
      {nullptr, nullptr, nullptr, "FR_fr", "en"},
  };
  const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  for (const Case& c : cases) {
    const char* values[] = {c.language, c.lc_all, c.lc_messages, c.lang};
    std::string trace;
    for (int i = 0; i < 4; ++i) {
      if (values[i])
        setenv(names[i], values[i], 1);
      else
        unsetenv(names[i]);
      trace += std::string(names[i]) + "=" + (values[i] ? values[i] : "(unset)") + " ";
    }
    EXPECT_STREQ(default_language(), c.expected) << trace;
  }
}

constexpr int kStatic = 101, kPush = 102, kCheck = 103, kGroup = 104, kRadio = 105, kEdit = 106, kList = 107,
              kCombo = 108, kFileName = 109, kHint = 110;

const DialogTemplate kEventDialog{
    9702, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 220, 160, L"Add Scheduled Event", L"MS Shell Dlg", 8,
    {
        {L"STATIC", L"&Name:", kStatic, WS_VISIBLE, 5, 5, 60, 10},
        // User data that happens to equal a key stays as it is.
        {L"EDIT", L"Recording", kEdit, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 70, 5, 140, 12},
        {L"BUTTON", L"Seek amounts (use , and . to cycle):", kGroup, WS_VISIBLE | BS_GROUPBOX, 5, 20, 210, 40},
        {L"BUTTON", L"&Enabled", kCheck, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 10, 30, 80, 12},
        {L"BUTTON", L"Once", kRadio, WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, 100, 30, 80, 12},
        {L"LISTBOX", L"", kList, WS_VISIBLE | WS_TABSTOP | LBS_NOTIFY, 5, 65, 100, 40},
        {L"COMBOBOX", L"", kCombo, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, 110, 65, 100, 60},
        {L"STATIC", L"my_song.mp3", kFileName, WS_VISIBLE, 5, 110, 100, 10},
        {L"STATIC", L"(Uses strftime format: %Y=year, %m=month, %d=day, %H=hour, %M=min, %S=sec)", kHint,
         WS_VISIBLE, 5, 122, 210, 10},
        {L"BUTTON", L"Cancel", kPush, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 160, 140, 50, 14},
    }};

INT_PTR CALLBACK plain_dialog_proc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

std::wstring text_of(HWND dialog, int id) {
  wchar_t text[1024] = {};
  GetDlgItemTextW(dialog, id, text, 1024);
  return text;
}

std::wstring caption_of(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return text;
}

TEST_F(LocalisationTest, ADialogGetsItsLabelsTranslatedButNotTheUsersData) {
  register_dialog_template(&kEventDialog);
  struct Case {
    const char* language;
    const wchar_t* caption;
    const wchar_t* label;
    const wchar_t* check;
    const wchar_t* group;
    const wchar_t* radio;
    const wchar_t* push;
    const wchar_t* hint;
  };
  const Case cases[] = {
      {"fr", L"Ajouter un \u00e9v\u00e9nement planifi\u00e9", L"&Nom :", L"A&ctiv\u00e9",
       L"Pas de recherche (utilisez , et . pour parcourir) :", L"Une fois", L"Annuler",
       L"(Disponibles : {ann\u00e9e}, {mois}, {jour}, {heure}, {minute}, {seconde})"},
      {"en", L"Add Scheduled Event", L"&Name:", L"&Enabled", L"Seek amounts (use , and . to cycle):", L"Once",
       L"Cancel", L"(Available: {year}, {month}, {day}, {hour}, {minute}, {second})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    set_language(c.language);
    HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(9702), nullptr, plain_dialog_proc, 0);
    ASSERT_NE(dialog, nullptr);
    SendDlgItemMessageW(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Recording"));
    SetDlgItemTextW(dialog, kCombo, L"Playback");
    // A second pass changes nothing.
    for (int pass = 0; pass < 2; ++pass) {
      translate_dialog(dialog);
      EXPECT_EQ(caption_of(dialog), c.caption);
      EXPECT_EQ(text_of(dialog, kStatic), c.label);
      EXPECT_EQ(text_of(dialog, kCheck), c.check);
      EXPECT_EQ(text_of(dialog, kGroup), c.group);
      EXPECT_EQ(text_of(dialog, kRadio), c.radio);
      EXPECT_EQ(text_of(dialog, kPush), c.push);
      EXPECT_EQ(text_of(dialog, kHint), c.hint);
      EXPECT_EQ(text_of(dialog, kFileName), L"my_song.mp3");
      EXPECT_EQ(text_of(dialog, kEdit), L"Recording");
      EXPECT_EQ(text_of(dialog, kCombo), L"Playback");
      EXPECT_EQ(win32_test::list_items(GetDlgItem(dialog, kList)), std::vector<std::wstring>{L"Recording"});
    }
    DestroyWindow(dialog);
  }
  translate_dialog(nullptr);
}

TEST_F(LocalisationTest, ALabelLongerThan511CharactersIsNoKey) {
  const std::string long_key(600, 'k');
  add_translation("fr", long_key.c_str(), L"court");
  register_dialog_template(&kEventDialog);
  set_language("fr");
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(9702), nullptr, plain_dialog_proc, 0);
  ASSERT_NE(dialog, nullptr);
  SetDlgItemTextW(dialog, kStatic, std::wstring(600, L'k').c_str());
  translate_dialog(dialog);
  EXPECT_NE(text_of(dialog, kStatic), L"court");
  DestroyWindow(dialog);
}

HMENU build_menu(UINT* recent_id) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  HMENU recent = CreatePopupMenu();
  AppendMenuW(recent, MF_STRING, 501, L"(Empty)");
  AppendMenuW(recent, MF_STRING, 502, L"/music/Playing.mp3");
  AppendMenuW(file, MF_STRING, 101, L"&Open...\tCtrl+O");
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), L"Recent &Files");
  AppendMenuW(file, MF_STRING, 102, L"E&xit\tAlt+F4");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
  HMENU playback = CreatePopupMenu();
  AppendMenuW(playback, MF_STRING, 201, L"Play/Pause\tSpace");
  AppendMenuW(playback, MF_STRING, 202, L"Volume &Up\tUp");
  // A submenu under an item that is not a key is still visited.
  HMENU more = CreatePopupMenu();
  AppendMenuW(more, MF_STRING, 203, L"&Beginning\tHome");
  AppendMenuW(playback, MF_POPUP, reinterpret_cast<UINT_PTR>(more), L"More");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(playback), L"&Playback");
  *recent_id = 502;
  return bar;
}

TEST_F(LocalisationTest, AMenuIsTranslatedThroughEverySubmenuAndStaysFrenchAfterwards) {
  UINT recent_id = 0;
  HMENU bar = build_menu(&recent_id);
  set_language("fr");
  translate_menu(bar);
  const std::vector<std::wstring> french_bar{L"&Fichier", L"&Lecture"};
  EXPECT_EQ(win32_test::menu_item_texts(bar), french_bar);
  HMENU file = GetSubMenu(bar, 0);
  EXPECT_EQ(win32_test::menu_item_texts(file),
            (std::vector<std::wstring>{L"&Ouvrir...\tCtrl+O", L"", L"&Fichiers r\u00e9cents", L"&Quitter\tAlt+F4"}));
  EXPECT_EQ(GetMenuItemID(file, 0), 101u);
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  HMENU recent = GetSubMenu(file, 2);
  EXPECT_EQ(win32_test::menu_item_texts(recent), (std::vector<std::wstring>{L"(Vide)", L"/music/Playing.mp3"}));
  EXPECT_EQ(GetMenuItemID(recent, 1), recent_id);
  HMENU playback = GetSubMenu(bar, 1);
  EXPECT_EQ(win32_test::menu_item_texts(playback),
            (std::vector<std::wstring>{L"Lecture/Pause\tEspace", L"&Augmenter le volume\tHaut", L"More"}));
  EXPECT_EQ(win32_test::menu_item_texts(GetSubMenu(playback, 2)), std::vector<std::wstring>{L"Au d\u00e9&but\tHome"});

  // Back to English: the French texts are no keys, so the menu keeps them.
  set_language("en");
  translate_menu(bar);
  EXPECT_EQ(win32_test::menu_item_texts(bar), french_bar);
  EXPECT_STREQ(tr("&File"), L"&File");
  translate_menu(nullptr);
  DestroyMenu(bar);
}

}  // namespace
