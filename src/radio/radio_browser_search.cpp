// The radio-browser directory: a JSON array of station objects.
#include "radio/radio_search.h"

#include "core/settings_services.h"
#include "radio/radio_http.h"
#include "radio/radio_text_scan.h"

// The list that run_radio_search hands to each directory search to fill.
std::vector<RadioSearchResult> g_radio_search_results;

void read_radio_browser_stations(const std::wstring& body, std::vector<RadioSearchResult>& results) {
  size_t at = 0;
  // Each round resumes one past the previous object's closing brace, so objects nested inside an
  // object stay part of its text rather than becoming results of their own.
  while (std::optional<JsonObject> object = next_json_object(body, at)) {
    at = object->next;
    const std::wstring& o = object->text;
    RadioSearchResult r;
    r.name = json_string_field(o, L"name");
    // url_resolved is preferred; the plain url is the fallback when url_resolved is absent or
    // empty.
    r.url = json_string_field(o, L"url_resolved");
    if (r.url.empty()) r.url = json_string_field(o, L"url");
    r.location = json_string_field(o, L"country");
    r.codec = json_string_field(o, L"codec");
    // A missing bitrate reads as 0, which radio_result_line leaves out of the line.
    r.bitrate_kbps = json_int_field(o, L"bitrate");
    r.source_kind = kRadioDirectStream;
    // Stations without a name or any URL are not stored.
    if (!r.name.empty() && !r.url.empty()) results.push_back(std::move(r));
  }
}

bool radio_browser_search(const std::wstring& query, const std::wstring& country,
                          std::vector<RadioSearchResult>& results, bool* reached) {
  results.clear();
  // At most 100 stations come back, and hidebroken asks the directory to leave out the stations it
  // marks broken.
  std::wstring url = service_base(OnlineService::radio_browser) + L"/json/stations/search?limit=100&hidebroken=true";
  if (!query.empty()) url += L"&name=" + url_encode(query);
  if (!country.empty()) {
    url += L"&country=" + url_encode(country);
    // A country alone lists its most listened stations first.
    if (query.empty()) url += L"&order=clickcount&reverse=true";
  }
  bool answered = false;
  const std::wstring body = http_get_text(url, nullptr, &answered);
  if (reached) *reached = answered;
  // `reached` is set before this return, so the caller can tell an unreachable directory from one
  // with no matches.
  if (!answered || body.empty()) return false;
  read_radio_browser_stations(body, results);
  return !results.empty();
}
