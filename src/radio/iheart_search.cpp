// The iHeart directory: a live-station search, and when that finds nothing a general
// search; both answer with JSON in which one array holds the stations.
#include "radio/iheart_streams.h"
#include "radio/radio_search.h"

#include "core/settings_services.h"
#include "radio/radio_http.h"
#include "radio/radio_text_scan.h"

namespace {

// The '[' of the station array, by the first rule that finds one.
size_t station_array_start(const std::wstring& body) {
  const size_t hits = body.find(L"\"hits\"");
  if (hits != std::wstring::npos) {
    const size_t open = body.find(L'[', hits);
    if (open != std::wstring::npos) return open;
  }
  const size_t stations = body.find(L"\"stations\"");
  if (stations == std::wstring::npos) return std::wstring::npos;
  const size_t results = body.find(L"\"results\"", stations);
  if (results != std::wstring::npos) {
    const size_t open = body.find(L'[', results);
    if (open != std::wstring::npos) return open;
  }
  return body.find(L'[', stations);
}

// From the '[' to its matching ']' (strings skipped as the object walker skips them),
// or to the end of the body.
std::wstring array_text(const std::wstring& body, size_t open) {
  int depth = 1;
  bool in_string = false;
  for (size_t i = open + 1; i < body.size(); ++i) {
    const wchar_t c = body[i];
    if (c == L'"' && body[i - 1] != L'\\') {
      in_string = !in_string;
    } else if (!in_string && c == L'[') {
      ++depth;
    } else if (!in_string && c == L']' && --depth == 0) {
      return body.substr(open, i - open + 1);
    }
  }
  return body.substr(open);
}

}  // namespace

bool read_iheart_stations(const std::wstring& body, std::vector<RadioSearchResult>& results) {
  const size_t open = station_array_start(body);
  if (open == std::wstring::npos) return false;
  const std::wstring array = array_text(body, open);
  size_t at = 0;
  while (std::optional<JsonObject> object = next_json_object(array, at)) {
    at = object->next;
    const std::wstring& o = object->text;
    RadioSearchResult r;
    r.name = json_string_field(o, L"name");
    if (r.name.empty()) r.name = json_string_field(o, L"description");
    r.station_id = json_value_field(o, L"id");
    r.location = json_string_field(o, L"city");
    const std::wstring state = json_string_field(o, L"state");
    if (!state.empty()) r.location += (r.location.empty() ? L"" : L", ") + state;
    const std::wstring call_letters = json_string_field(o, L"callLetters");
    if (!call_letters.empty() && r.name.find(call_letters) == std::wstring::npos)
      r.name = call_letters + L" - " + r.name;
    r.source_kind = kRadioIheartStation;
    // The id goes into a request path later: anything but a plain id is no id.
    if (!r.name.empty() && is_plain_station_id(r.station_id)) results.push_back(std::move(r));
  }
  return true;
}

bool iheart_search(const std::wstring& query, std::vector<RadioSearchResult>& results, bool* reached) {
  results.clear();
  const std::wstring base = service_base(OnlineService::iheart);
  bool answered = false;
  std::wstring body = http_get_text(
      base + L"/api/v2/content/liveStations?countryCode=US&limit=20&q=" + url_encode(query), kAcceptJsonHeader,
      &answered);
  // Only the body used counts: a second request that answers makes up for a first that did not.
  if (!answered || body.empty() || body.find(L"\"hits\"") == std::wstring::npos)
    body = http_get_text(base + L"/api/v3/search/all?keywords=" + url_encode(query) + L"&startIndex=0&maxRows=20",
                         kAcceptJsonHeader, &answered);
  if (reached) *reached = answered;
  if (!answered || body.empty()) return false;
  if (!read_iheart_stations(body, results)) return false;
  return !results.empty();
}
