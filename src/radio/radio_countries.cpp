/*
 * Loads the radio-browser directory's country names once per run on a worker thread, for the
 * Internet Radio dialog's country combo box. start_country_list starts country_list_thread unless
 * a load has already ended or is running. The thread fills g_radio_countries, sets the loaded flag
 * before clearing the loading flag, and posts WM_RADIO_COUNTRIES_READY to the dialog if it still
 * exists. refill_country_combo reads the list only after it sees loaded with acquire ordering,
 * that is, after the thread has finished writing it.
 */
#include "radio/radio_countries.h"

#include "core/app_messages.h"
#include "core/settings_services.h"
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_threads.h"
#include "platform/win32/win32_window.h"
#include "radio/radio_http.h"
#include "radio/radio_text_scan.h"

// Never destroyed: the thread is not joined and may still be filling it at exit.
std::vector<std::wstring>& g_radio_countries = *new std::vector<std::wstring>;
std::atomic<bool> g_radio_countries_loaded{false};
std::atomic<bool> g_radio_countries_loading{false};

void read_country_names(const std::wstring& body, std::vector<std::wstring>& names) {
  size_t at = 0;
  // A country object without a name, or with an empty one, is skipped rather than stored as a
  // blank entry.
  while (std::optional<JsonObject> object = next_json_object(body, at)) {
    at = object->next;
    std::wstring name = json_string_field(object->text, L"name");
    if (!name.empty()) names.push_back(std::move(name));
  }
}

DWORD WINAPI country_list_thread(LPVOID parameter) {
  const HWND dialog = static_cast<HWND>(parameter);
  const std::wstring body = http_get_text(service_base(OnlineService::radio_browser) +
                                          L"/json/countries?hidebroken=true&order=stationcount&reverse=true");
  // A failed fetch gives an empty body, so the list stays empty.
  read_country_names(body, g_radio_countries);
  // A failed fetch counts as loaded too: the countries are asked for once per run.
  g_radio_countries_loaded.store(true, std::memory_order_release);
  g_radio_countries_loading.store(false, std::memory_order_release);
  // IsWindow skips the post when the dialog was destroyed while the request ran.
  if (IsWindow(dialog)) PostMessageW(dialog, WM_RADIO_COUNTRIES_READY, 0, 0);
  return 0;
}

void start_country_list(HWND dialog) {
  if (g_radio_countries_loaded.load(std::memory_order_acquire) ||
      g_radio_countries_loading.load(std::memory_order_acquire))
    return;
  // The loading flag is set before the thread starts, so a later call returns instead of starting
  // a second fetch.
  g_radio_countries_loading.store(true, std::memory_order_release);
  HANDLE thread = CreateThread(nullptr, 0, country_list_thread, dialog, 0, nullptr);
  if (!thread) {
    // After a failed start the flag is cleared, so a later dialog may try again.
    g_radio_countries_loading.store(false, std::memory_order_release);
    return;
  }
  // The handle is closed at once because the thread is never waited on.
  CloseHandle(thread);
}

void refill_country_combo(HWND dialog) {
  const HWND combo = GetDlgItem(dialog, IDC_RADIO_COUNTRY);
  if (!combo) return;
  // Up to 255 characters of the current text are kept; longer text is cut.
  wchar_t typed[256] = {};
  GetWindowTextW(combo, typed, 256);
  const std::wstring remembered = typed;
  // CB_RESETCONTENT also clears the combo's edit text, which is why that text is read first.
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"(Any)"));
  // Until the fetch has ended the list is the thread's, not ours to read.
  if (g_radio_countries_loaded.load(std::memory_order_acquire))
    for (const std::wstring& name : g_radio_countries)
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  // Restoring the text, rather than a selection, keeps a country name that was only partly typed.
  if (!remembered.empty())
    SetWindowTextW(combo, remembered.c_str());
  else
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
}
