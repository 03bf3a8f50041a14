// The stored contents of the two localisation tables.
#pragma once

#include <span>
#include <vector>

// One key with its two texts. A null `english` means the English text is the key.
struct TranslationEntry {
  const char* key;
  const wchar_t* english;
  const wchar_t* french;
};

// The Options hint about the file-name template is shown in its placeholder form,
// in English too.
inline constexpr const wchar_t* k_template_hint_english =
    L"(Available: {year}, {month}, {day}, {hour}, {minute}, {second})";
inline constexpr const wchar_t* k_template_hint_french =
    L"(Disponibles : {année}, {mois}, {jour}, {heure}, {minute}, {seconde})";

// The entries in storing order. Some keys come back in a later list with other texts;
// the later store wins, so that order is part of the contents.
std::span<const TranslationEntry> translation_symbolic_entries();
std::span<const TranslationEntry> translation_message_entries();
std::span<const TranslationEntry> translation_window_entries();
std::span<const TranslationEntry> translation_shell_entries();
std::vector<std::span<const TranslationEntry>> translation_entry_lists();
