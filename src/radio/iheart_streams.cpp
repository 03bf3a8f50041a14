/*
 * Turns an iHeart station id into stream URLs. The id is checked to be plain, and the station's
 * record is fetched as JSON. The text from the record's first "streams" key is then searched for
 * the keys of kStreamKeys. iheart_first_stream stops at the first non-empty value among the first
 * four keys. iheart_record_streams walks all eight keys in table order and keeps the first label
 * seen for each URL. The record readers need no network, so a body can be passed to them directly.
 */
#include "radio/iheart_streams.h"

#include "core/settings_services.h"
#include "radio/radio_http.h"
#include "radio/radio_text_scan.h"

#include <iterator>

namespace {

// A JSON key under "streams", paired with the label the chooser shows for the URL it holds.
struct StreamKey {
  const wchar_t* key;
  const wchar_t* label;
};

// In the order they are tried; only the first four count for a single stream.
const StreamKey kStreamKeys[] = {
    {L"shoutcast_stream", L"Shoutcast"},
    {L"secure_shoutcast_stream", L"Shoutcast (Secure)"},
    {L"pls_stream", L"PLS"},
    {L"hls_stream", L"HLS"},
    {L"stw_stream", L"STW"},
    {L"flv_stream", L"FLV"},
    {L"secure_pls_stream", L"PLS (Secure)"},
    {L"secure_hls_stream", L"HLS (Secure)"},
};
// The number of leading entries of kStreamKeys that iheart_first_stream reads: shoutcast, secure
// shoutcast, PLS and HLS.
constexpr size_t kSingleStreamKeys = 4;

// The record from its first "streams" on; empty when it has none.
std::wstring streams_part(const std::wstring& record) {
  // Cutting the record at its first "streams" means keys that appear before it are never read;
  // what follows is searched to the record's end.
  const size_t at = record.find(L"\"streams\"");
  return at == std::wstring::npos ? std::wstring() : record.substr(at);
}

// Fetches the station's live-station record, asking for JSON with kAcceptJsonHeader.
std::wstring station_record(const std::wstring& station_id) {
  // An id that is not plain never reaches the request path; it gives an empty record, which both
  // readers turn into no streams.
  if (!is_plain_station_id(station_id)) return {};
  return http_get_text(service_base(OnlineService::iheart) + L"/api/v2/content/liveStations/" + station_id,
                       kAcceptJsonHeader);
}

}  // namespace

bool is_plain_station_id(const std::wstring& id) {
  if (id.empty()) return false;
  for (wchar_t c : id)
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'-' ||
          c == L'_'))
      return false;
  return true;
}

std::wstring iheart_first_stream(const std::wstring& record) {
  const std::wstring streams = streams_part(record);
  if (streams.empty()) return {};
  for (size_t i = 0; i < kSingleStreamKeys; ++i) {
    std::wstring url = json_string_field(streams, kStreamKeys[i].key);
    if (!url.empty()) return url;
  }
  return {};
}

std::vector<StreamCandidate> iheart_record_streams(const std::wstring& record) {
  std::vector<StreamCandidate> candidates;
  const std::wstring streams = streams_part(record);
  if (streams.empty()) return candidates;
  for (const StreamKey& k : kStreamKeys) {
    std::wstring url = json_string_field(streams, k.key);
    if (url.empty()) continue;
    bool taken = false;
    // The URL is compared with every kept candidate, so a URL repeated under a later key keeps the
    // earlier label. For example, the same URL under pls_stream and secure_pls_stream stays
    // labelled "PLS".
    for (const StreamCandidate& c : candidates) taken = taken || c.url == url;
    if (!taken) candidates.push_back({std::move(url), k.label});
  }
  return candidates;
}

std::wstring iheart_resolve_stream(const std::wstring& station_id) {
  return iheart_first_stream(station_record(station_id));
}

std::vector<StreamCandidate> iheart_list_streams(const std::wstring& station_id) {
  return iheart_record_streams(station_record(station_id));
}
