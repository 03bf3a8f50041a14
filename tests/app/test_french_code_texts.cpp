// Under the French interface the texts the code puts into windows and boxes are French:
// the Assign Global Hotkey dialog, the Options combo items, the text viewer's captions of
// the Tag commands and the Loaded Plugins report. Names of products stay as they are.
#include "main_window_fixture.h"

#include "app/hotkeys.h"
#include "core/localisation.h"
#include "core/text_utils.h"
#include "ids/command_ids.h"
#include "resources/dialog_assign_hotkey.h"
#include "resources/dialog_options.h"

#include <functional>

namespace {

using Lines = std::vector<std::wstring>;

class FrenchCodeTextsTest : public main_window_test::MainWindowTest {
 protected:
  void before_window() override { set_language("fr"); }
  void TearDown() override {
    set_language("en");
    MainWindowTest::TearDown();
  }
  // Sends the command to the main window and runs `steps` in the dialog it opens, then
  // closes that dialog with Escape.
  void in_dialog_of(int command, const std::function<void(HWND)>& steps) {
    bool ran = false;
    win32_test::on_next_dialog([&](HWND dialog) {
      ran = true;
      steps(dialog);
      win32_test::press_key(VK_ESCAPE);
    });
    SendMessageW(main, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    win32_test::pump();
    EXPECT_TRUE(ran) << command << ": no dialog opened";
  }
};

TEST_F(FrenchCodeTextsTest, TheHotkeyDialogShowsItsCaptionsAndEveryActionInFrench) {
  for (const bool editing : {false, true}) {
    HotkeyEditRequest request{MOD_CONTROL, 'P', 0, editing};
    std::wstring caption;
    Lines items;
    win32_test::on_next_dialog([&](HWND dialog) {
      caption = win32_test::window_title(dialog);
      items = win32_test::list_items(GetDlgItem(dialog, IDC_HOTKEY_ACTION));
      win32_test::press_key(VK_ESCAPE);
    });
    run_hotkey_dialog(main, request);
    EXPECT_EQ(caption, editing ? L"Modifier le raccourci global" : L"Ajouter un raccourci global");
    ASSERT_EQ(items.size(), g_hotkey_actions.size());
    EXPECT_EQ(items.front(), L"Lecture/Pause");
    EXPECT_EQ(items.back(), L"Activer/d\u00e9sactiver la sourdine");
    // Every action has its French text, and that is what is shown.
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string key = wide_to_utf8(g_hotkey_actions[i].name);
      const auto french = g_french_strings.find(key);
      ASSERT_NE(french, g_french_strings.end()) << key << " has no French text";
      EXPECT_EQ(items[i], french->second) << key;
    }
  }
  // Its refusals too.
  HotkeyEditRequest request{};
  win32_test::clear_message_boxes();
  win32_test::on_next_dialog([&](HWND dialog) {
    win32_test::answer_next_message_box(IDOK);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    win32_test::pump();
    win32_test::press_key(VK_ESCAPE);
  });
  run_hotkey_dialog(main, request);
  ASSERT_FALSE(win32_test::message_boxes().empty());
  EXPECT_EQ(win32_test::message_boxes().back().caption, L"Erreur");
  EXPECT_EQ(win32_test::message_boxes().back().text, L"Veuillez saisir un raccourci.");
}

TEST_F(FrenchCodeTextsTest, OptionsComboItemsAreFrenchAndNamesStayAsTheyAre) {
  const struct {
    int id;
    Lines items;
  } combos[] = {
      {IDC_OPT_REMEMBER_POS,
       {L"D\u00e9sactiv\u00e9", L"5 minutes", L"10 minutes", L"20 minutes", L"30 minutes", L"45 minutes", L"60 minutes"}},
      {IDC_OPT_LANGUAGE, {L"English", L"Fran\u00e7ais"}},
      {IDC_OPT_RECORDING_FORMAT, {L"WAV (sans perte)", L"MP3", L"OGG Vorbis", L"FLAC (sans perte)"}},
      {IDC_OPT_RECORDING_BITRATE,
       {L"128 kbit/s", L"160 kbit/s", L"192 kbit/s", L"224 kbit/s", L"256 kbit/s", L"320 kbit/s"}},
      {IDC_OPT_RATE_STEP, {L"0.01x", L"Demi-ton"}},
      {IDC_OPT_REVERB, {L"D\u00e9sactiv\u00e9", L"Freeverb (musicale)", L"DX8 (DirectX)", L"I3DL2 (environnementale)"}},
      {IDC_OPT_TEMPO_ALGORITHM,
       {L"SoundTouch (BASS_FX) - Rapide, bon pour la parole",
        L"Speedy (Google) - Acc\u00e9l\u00e9ration non lin\u00e9aire de la parole",
        L"Signalsmith Stretch - Temps et hauteur de haute qualit\u00e9"}},
      {IDC_OPT_ST_ALGORITHM, {L"Lin\u00e9aire", L"Cubique", L"Shannon"}},
      {IDC_OPT_SS_PRESET, {L"Par d\u00e9faut (meilleure qualit\u00e9)", L"\u00c9conomique (moins de processeur)"}},
  };
  in_dialog_of(IDM_OPTIONS, [&](HWND dialog) {
    for (const auto& c : combos) {
      SCOPED_TRACE(c.id);
      EXPECT_EQ(win32_test::list_items(GetDlgItem(dialog, c.id)), c.items);
    }
  });
}

TEST_F(FrenchCodeTextsTest, TheTagViewersAreCaptionedInFrench) {
  const wchar_t* const captions[] = {L"Titre",       L"Artiste", L"Album", L"Ann\u00e9e",  L"Piste",
                                     L"Genre",       L"Commentaire", L"D\u00e9bit", L"Dur\u00e9e", L"Nom de fichier"};
  for (int i = 0; i < 10; ++i) {
    std::wstring caption;
    in_dialog_of(IDM_SHOW_TITLE + i, [&](HWND dialog) { caption = win32_test::window_title(dialog); });
    EXPECT_EQ(caption, captions[i]);
  }
}

TEST_F(FrenchCodeTextsTest, TheLoadedPluginsReportIsFrench) {
  win32_test::clear_message_boxes();
  win32_test::answer_next_message_box(IDOK);
  SendMessageW(main, WM_COMMAND, MAKEWPARAM(IDM_LOADED_PLUGINS, 0), 0);
  win32_test::pump();
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  const std::wstring text = win32_test::message_boxes()[0].text;
  EXPECT_EQ(win32_test::message_boxes()[0].caption, L"Greffons charg\u00e9s");
  EXPECT_EQ(text.rfind(L"Charg\u00e9s : ", 0), 0u) << wide_to_utf8(text);
  EXPECT_NE(text.find(L"\n\u00c9checs : "), std::wstring::npos) << wide_to_utf8(text);
}

}  // namespace
