// The stored contents of the English and French tables.
#include "core/localisation.h"
#include "core/translation_table.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

class TranslationTableTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { init_translations(); }
  void TearDown() override { set_language("en"); }
};

const char* const kTemplateHintKey = "(Uses strftime format: %Y=year, %m=month, %d=day, %H=hour, %M=min, %S=sec)";

std::wstring widen(const std::string& ascii_or_utf8) {
  // Keys are compared with the English table, which stores the key's own text.
  auto it = g_english_strings.find(ascii_or_utf8);
  return it == g_english_strings.end() ? std::wstring() : it->second;
}

TEST_F(TranslationTableTest, BothTablesHoldTheSameKeys) {
  EXPECT_EQ(g_english_strings.size(), 654u);
  EXPECT_EQ(g_french_strings.size(), 654u);
  for (const auto& [key, text] : g_english_strings) EXPECT_TRUE(g_french_strings.contains(key)) << key;

  size_t stores = 0;
  for (auto list : translation_entry_lists()) stores += list.size();
  EXPECT_EQ(stores, 757u);
}

TEST_F(TranslationTableTest, SampleKeysInBothLanguages) {
  struct Case {
    const char* key;
    const wchar_t* english;
    const wchar_t* french;
  };
  const Case cases[] = {
      // Menus, with their mnemonics and accelerators
      {"&File", L"&File", L"&Fichier"},
      {"&Playback", L"&Playback", L"&Lecture"},
      {"&Video", L"&Video", L"&Vid\u00e9o"},
      {"&Help", L"&Help", L"&Aide"},
      {"Recent &Files", L"Recent &Files", L"&Fichiers r\u00e9cents"},
      {"(Empty)", L"(Empty)", L"(Vide)"},
      {"&Open...\tCtrl+O", L"&Open...\tCtrl+O", L"&Ouvrir...\tCtrl+O"},
      {"Seek &Backward\tLeft", L"Seek &Backward\tLeft", L"Reculer en &arri\u00e8re\tGauche"},
      {"Seek &Forward\tRight", L"Seek &Forward\tRight", L"Avancer vers l'a&vant\tDroite"},
      {"Volume &Down\tDown", L"Volume &Down\tDown", L"&Diminuer le volume\tBas"},
      {"&Delete preset", L"&Delete preset", L"&Supprimer le pr\u00e9r\u00e9glage"},
      // Dialog texts and boxes
      {"Cancel", L"Cancel", L"Annuler"},
      {"&Add...", L"&Add...", L"A&jouter..."},
      {"Could not reset the order", L"Could not reset the order", L"Impossible de r\u00e9tablir l'ordre"},
      {"Language change will fully apply after restart.", L"Language change will fully apply after restart.",
       L"Le changement de langue s'appliquera enti\u00e8rement apr\u00e8s le red\u00e9marrage."},
      {"Clear all song history?", L"Clear all song history?", L"Effacer tout l'historique des chansons ?"},
      {"Unsubscribe from \"", L"Unsubscribe from \"", L"Se d\u00e9sabonner de \""},
      {"MP3 encoding failed.\nFalling back to WAV format.", L"MP3 encoding failed.\nFalling back to WAV format.",
       L"\u00c9chec de l'encodage MP3.\nRetour au format WAV."},
      {"Screenshot failed", L"Screenshot failed", L"\u00c9chec de la capture d'\u00e9cran"},
      // A later store replaces the earlier French text
      {"Playing", L"Playing", L"Lecture"},
      {"Song History", L"Song History", L"Historique des chansons"},
      {"Speech", L"Speech", L"Parole"},
      {"Current file", L"Current file", L"Fichier courant"},
      {"10 trac&ks", L"10 trac&ks", L"10 pistes"},
      {"&Output device:", L"&Output device:", L"&P\u00e9riph\u00e9rique de sortie :"},
      {"Filename &template:", L"Filename &template:", L"Mod\u00e8le de nom de fichier :"},
      // Counts that move to the front in French
      {"Imported %d stations", L"Imported %d stations", L"%d stations import\u00e9es"},
      {"%d more loaded", L"%d more loaded", L"%d r\u00e9sultats suppl\u00e9mentaires charg\u00e9s"},
      // Blanks at either end stay
      {" moved to top", L" moved to top", L" d\u00e9plac\u00e9 en haut"},
      {"Switched to ", L"Switched to ", L"Bascul\u00e9 vers "},
      {"libmpv (for video / fallback): ", L"libmpv (for video / fallback): ",
       L"libmpv (pour la vid\u00e9o / en secours) : "},
      // The one key whose English text is not the key
      {kTemplateHintKey, L"(Available: {year}, {month}, {day}, {hour}, {minute}, {second})",
       L"(Disponibles : {ann\u00e9e}, {mois}, {jour}, {heure}, {minute}, {seconde})"},
      // Symbolic keys
      {"BTN_OK", L"OK", L"OK"},
      {"BTN_CANCEL", L"Cancel", L"Annuler"},
      {"BTN_SAVE", L"Save", L"Enregistrer"},
      {"BTN_BROWSE", L"Browse...", L"Parcourir..."},
      {"BTN_NO", L"No", L"Non"},
      {"LANG_ENGLISH", L"English", L"Anglais"},
      {"LANG_FRENCH", L"French", L"Fran\u00e7ais"},
      // Stored although nothing looks them up
      {"45 minutes", L"45 minutes", L"45 minutes"},
      {"Select yt-dlp executable", L"Select yt-dlp executable", L"Choisir l'ex\u00e9cutable yt-dlp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    set_language("en");
    EXPECT_STREQ(tr(c.key), c.english);
    set_language("fr");
    EXPECT_STREQ(tr(c.key), c.french);
  }
}

TEST_F(TranslationTableTest, EnglishTextsAreTheirKeys) {
  for (const auto& [key, text] : g_english_strings) {
    if (key == kTemplateHintKey || key.rfind("BTN_", 0) == 0 || key.rfind("LANG_", 0) == 0) continue;
    set_language("en");
    EXPECT_EQ(tr_utf8(key.c_str()), key);
  }
}

std::vector<std::string> placeholders(const std::wstring& text) {
  static const std::wregex placeholder(L"%(\\.?[0-9]+)?[dsfu%]");
  std::vector<std::string> found;
  for (auto it = std::wsregex_iterator(text.begin(), text.end(), placeholder); it != std::wsregex_iterator(); ++it)
  {
    const std::wstring match = it->str();
    found.emplace_back(match.begin(), match.end());  // placeholders are ASCII
  }
  return found;
}

bool space_at(const std::wstring& text, bool front) {
  return !text.empty() && (front ? text.front() : text.back()) == L' ';
}

// The French text of a menu item keeps the accelerator; only these key names change.
std::wstring french_accelerator(std::wstring english) {
  const std::pair<const wchar_t*, const wchar_t*> names[] = {
      {L"Space", L"Espace"}, {L"Left", L"Gauche"}, {L"Right", L"Droite"}, {L"Up", L"Haut"}, {L"Down", L"Bas"}};
  for (const auto& [from, to] : names)
    if (english == from) return to;
  return english;
}

TEST_F(TranslationTableTest, FrenchTextsKeepPlaceholdersBlanksAndAccelerators) {
  for (const auto& [key, french] : g_french_strings) {
    SCOPED_TRACE(key);
    const std::wstring english = widen(key);
    if (key != kTemplateHintKey) {
      EXPECT_EQ(placeholders(french), placeholders(english));
    }
    EXPECT_EQ(space_at(french, true), space_at(english, true));
    EXPECT_EQ(space_at(french, false), space_at(english, false));
    const size_t tab = english.find(L'\t');
    EXPECT_EQ(french.find(L'\t') == std::wstring::npos, tab == std::wstring::npos);
    if (tab != std::wstring::npos && french.find(L'\t') != std::wstring::npos) {
      EXPECT_EQ(french.substr(french.find(L'\t') + 1), french_accelerator(english.substr(tab + 1)));
    }
    EXPECT_EQ(french.find(L'\n') == std::wstring::npos, english.find(L'\n') == std::wstring::npos);
  }
}

}  // namespace
