// The radio directories' answer readers and the scanners under them, on the input as
// the body of an answer (decoded from UTF-8 up to its first NUL, as the client does).
#include "fuzz_scratch.h"

#include "core/text_utils.h"
#include "radio/iheart_streams.h"
#include "radio/radio_countries.h"
#include "radio/radio_search.h"
#include "radio/radio_text_scan.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::wstring body = utf8_to_wide(std::string(bytes, strnlen(bytes, size)));

  std::vector<RadioSearchResult> stations;
  read_radio_browser_stations(body, stations);
  for (const RadioSearchResult& r : stations)
    fuzz::check(!r.name.empty() && !r.url.empty(), "a radio-browser station has a name and a URL");
  stations.clear();
  read_tunein_outlines(body, stations);
  for (const RadioSearchResult& r : stations)
    fuzz::check(!r.name.empty() && !r.url.empty() && r.source_kind == kRadioLinkToResolve,
                "a TuneIn station has a name and a link");
  stations.clear();
  read_iheart_stations(body, stations);
  for (const RadioSearchResult& r : stations)
    fuzz::check(!r.name.empty() && is_plain_station_id(r.station_id), "an iHeart station has a name and a plain id");

  std::vector<std::wstring> countries;
  read_country_names(body, countries);
  for (const std::wstring& c : countries) fuzz::check(!c.empty(), "a country has a name");

  const std::vector<StreamCandidate> streams = iheart_record_streams(body);
  for (size_t i = 0; i < streams.size(); ++i)
    for (size_t j = i + 1; j < streams.size(); ++j) fuzz::check(streams[i].url != streams[j].url, "streams are distinct");
  const std::wstring first = iheart_first_stream(body);
  bool listed = first.empty();
  for (const StreamCandidate& s : streams) listed = listed || s.url == first;
  fuzz::check(listed, "the single stream is one of the listed ones");

  size_t at = 0;
  while (std::optional<JsonObject> o = next_json_object(body, at)) {
    fuzz::check(o->next > at && o->text.front() == L'{' && o->text.back() == L'}', "objects are braced and move on");
    fuzz::check(body.compare(o->next - o->text.size(), o->text.size(), o->text) == 0, "an object is the text it covers");
    at = o->next;
  }
  for (const wchar_t* key : {L"name", L"id", L"url"}) {
    json_int_field(body, key);
    json_value_field(body, key);
    json_string_field(body, key);
  }
  quoted_attribute_value(body, L"text");
  for (wchar_t c : url_encode(body))
    fuzz::check((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                    std::wcschr(L"-._~+%", c) != nullptr,
                "an encoded term holds only query-safe characters");
  return 0;
}
