/*
 * Runs a station search for the Internet Radio dialog. It checks there is something to search for,
 * clears the old results, and calls the chosen directory's search under the wait cursor. It then
 * speaks the outcome. Results go into g_radio_search_results and, when a list box is given, one
 * line per station built by radio_result_line, after which the first line is selected and focused.
 */
#include "radio/radio_search_command.h"

#include "core/localisation.h"
#include "core/speech_queue.h"
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_messages.h"
#include "platform/win32/win32_window.h"

#include <cwchar>

namespace {

std::wstring formatted(const wchar_t* format, int value) {
  wchar_t buffer[256];
  // swprintf gives a negative count when the text would not fit in 256 characters or the format
  // fails; the raw format is returned in that case.
  const int n = std::swprintf(buffer, 256, format, value);
  return n < 0 ? std::wstring(format) : std::wstring(buffer, static_cast<size_t>(n));
}

}  // namespace

std::wstring radio_result_line(const RadioSearchResult& result) {
  std::wstring line = result.name;
  if (!result.location.empty()) line += L" (" + result.location + L")";
  if (result.bitrate_kbps > 0) line += formatted(L" [%dk]", result.bitrate_kbps);
  return line;
}

void run_radio_search(const std::wstring& query, int source, const std::wstring& country_text, HWND results_list) {
  std::wstring country;
  // The country filter applies to radio-browser only, and "(Any)" means no filter.
  if (source == kSearchRadioBrowser && country_text != L"(Any)") country = country_text;
  if (query.empty() && country.empty()) {
    speak_text(tr_utf8("Enter a search term"));
    return;
  }
  if (results_list) SendMessageW(results_list, LB_RESETCONTENT, 0, 0);
  g_radio_search_results.clear();
  speak_text(tr_utf8("Searching"));
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  // `reached` starts true, so an unknown source ends in "No stations found" rather than an
  // unreachable directory.
  bool found = false, reached = true;
  switch (source) {
    case kSearchRadioBrowser: found = radio_browser_search(query, country, g_radio_search_results, &reached); break;
    case kSearchTuneIn: found = tunein_search(query, g_radio_search_results, &reached); break;
    case kSearchIheart: found = iheart_search(query, g_radio_search_results, &reached); break;
    default: break;
  }
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  if (!found) {
    // A directory that is down is not one without stations.
    speak_text(tr_utf8(reached ? "No stations found" : "Could not reach the station directory"));
    return;
  }
  if (results_list)
    for (const RadioSearchResult& r : g_radio_search_results)
      SendMessageW(results_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(radio_result_line(r).c_str()));
  speak_wide(formatted(tr("Found %d stations"), static_cast<int>(g_radio_search_results.size())));
  // The list box's own count is checked before selecting, so an empty box gets no selection or
  // focus.
  if (results_list && SendMessageW(results_list, LB_GETCOUNT, 0, 0) > 0) {
    SendMessageW(results_list, LB_SETCURSEL, 0, 0);
    SetFocus(results_list);
  }
}
