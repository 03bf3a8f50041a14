/*
 * Loads every stored entry into the localisation tables at start. The lists are walked in the
 * order translation_entry_lists gives them (symbolic, messages, windows, shell), and each entry is
 * stored under "en" and "fr", so a key repeated in a later list ends with the later texts.
 */
#include "core/translation_table.h"

#include "core/localisation.h"
#include "core/text_utils.h"

namespace {

// Kept in both tables with the rest; no code looks them up.
const TranslationEntry k_symbolic[] = {
    {"BTN_OK", L"OK", L"OK"},
    {"BTN_CANCEL", L"Cancel", L"Annuler"},
    {"BTN_CLOSE", L"Close", L"Fermer"},
    {"BTN_SAVE", L"Save", L"Enregistrer"},
    {"BTN_DELETE", L"Delete", L"Supprimer"},
    {"BTN_ADD", L"Add", L"Ajouter"},
    {"BTN_EDIT", L"Edit", L"Modifier"},
    {"BTN_REMOVE", L"Remove", L"Retirer"},
    {"BTN_YES", L"Yes", L"Oui"},
    {"BTN_NO", L"No", L"Non"},
    {"BTN_BROWSE", L"Browse...", L"Parcourir..."},
    {"LANG_ENGLISH", L"English", L"Anglais"},
    {"LANG_FRENCH", L"French", L"Français"},
};

}  // namespace

std::span<const TranslationEntry> translation_symbolic_entries() { return k_symbolic; }

std::vector<std::span<const TranslationEntry>> translation_entry_lists() {
  return {translation_symbolic_entries(), translation_message_entries(), translation_window_entries(),
          translation_shell_entries()};
}

void init_translations() {
  for (std::span<const TranslationEntry> list : translation_entry_lists()) {
    for (const TranslationEntry& entry : list) {
      // A null English text falls back to the key widened from UTF-8. The string lives until after
      // the store that reads its c_str.
      const std::wstring english = entry.english ? std::wstring(entry.english) : utf8_to_wide(entry.key);
      add_translation("en", entry.key, english.c_str());
      add_translation("fr", entry.key, entry.french);
    }
  }
}
