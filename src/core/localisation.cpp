#include "core/localisation.h"

#include "core/text_utils.h"
#include "platform/speech/screen_reader.h"
#include "platform/win32/win32_commctrl.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_owner_checks.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

LocalisationTable g_english_strings;
LocalisationTable g_french_strings;

namespace {

// Written on the UI thread only; read by tr on any thread.
std::atomic<const char*> g_current_language{"en"};

constexpr size_t k_miss_buffer_size = 512;  // in UTF-16 units, with the terminating NUL
thread_local wchar_t g_miss_buffer[k_miss_buffer_size];

size_t utf16_length(const std::wstring& text) {
  size_t units = 0;
  for (wchar_t c : text) units += static_cast<unsigned long>(c) > 0xFFFF ? 2 : 1;
  return units;
}

const wchar_t* find_text(const LocalisationTable& table, std::string_view key) {
  auto it = table.find(key);
  return it == table.end() ? nullptr : it->second.c_str();
}

}  // namespace

void add_translation(const char* language, const char* key, const wchar_t* text) {
  if (!language || !key || !text) return;
  LocalisationTable* table = nullptr;
  if (std::strcmp(language, "en") == 0)
    table = &g_english_strings;
  else if (std::strcmp(language, "fr") == 0)
    table = &g_french_strings;
  if (table) table->insert_or_assign(key, text);
}

const wchar_t* tr(const char* key) {
  if (!key) return L"";
  const bool french = std::strcmp(g_current_language.load(), "fr") == 0;
  const LocalisationTable& first = french ? g_french_strings : g_english_strings;
  const LocalisationTable& second = french ? g_english_strings : g_french_strings;
  const std::string_view k(key);
  if (const wchar_t* text = find_text(first, k)) return text;
  if (const wchar_t* text = find_text(second, k)) return text;
  // Not a key (a file name, a number): the text itself.
  const std::wstring wide = utf8_to_wide(key);
  if (utf16_length(wide) + 1 > k_miss_buffer_size) {
    g_miss_buffer[0] = L'\0';
  } else {
    wide.copy(g_miss_buffer, wide.size());
    g_miss_buffer[wide.size()] = L'\0';
  }
  return g_miss_buffer;
}

std::string tr_utf8(const char* key) { return wide_to_utf8(tr(key)); }

void set_language(const char* code) {
  SORVELIN_EXPECT_UI_THREAD();
  if (!code) return;
  const bool french = std::strcmp(code, "fr") == 0;
  g_current_language = french ? "fr" : "en";
  // Announcements are read by a voice of the language they are written in.
  screen_reader_set_language(g_current_language.load());
  // The standard dialogs and buttons the window layer draws follow the same language.
  SetThreadUILanguage(MAKELANGID(french ? LANG_FRENCH : LANG_ENGLISH, SUBLANG_DEFAULT));
  std::vector<std::wstring> fields;
  for (const char* name : {"Year", "Month", "Day", "Hour", "Minute", "Second", "AM/PM"}) fields.push_back(tr(name));
  win32::set_date_time_field_names(fields);
}

const char* current_language() { return g_current_language.load(); }

const char* default_language() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::strncmp(value, "fr", 2) == 0 ? "fr" : "en";
  }
  return "en";
}
