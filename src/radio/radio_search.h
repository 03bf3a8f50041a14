// Finding stations in the three directories. Each search empties its list first,
// sends one request (two for iHeart when the first answer has no hits) and returns
// true when it stored at least one station.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How a result becomes a stream (see station_streams.h).
enum RadioSourceKind : int32_t {
  kRadioDirectStream = 0,  // radio-browser: `url` is the stream (or a playlist of it)
  kRadioLinkToResolve = 1,  // TuneIn: `url` answers with a playlist
  kRadioIheartStation = 2,  // iHeart: only `station_id`
};

struct RadioSearchResult {
  std::wstring name;  // never empty in a stored result
  std::wstring url;
  std::wstring station_id;
  std::wstring location;  // country, TuneIn's subtext, or city and state; may be empty
  std::wstring codec;
  int32_t bitrate_kbps = 0;
  int32_t source_kind = kRadioDirectStream;
};

// The last search's stations, in the order the directory gave them.
extern std::vector<RadioSearchResult> g_radio_search_results;

// Either filter may be empty (not both: the caller checks). `reached`, when given, says
// whether the directory answered (see http_get_text); one that did not finds nothing.
bool radio_browser_search(const std::wstring& query, const std::wstring& country,
                          std::vector<RadioSearchResult>& results, bool* reached = nullptr);
bool tunein_search(const std::wstring& query, std::vector<RadioSearchResult>& results, bool* reached = nullptr);
bool iheart_search(const std::wstring& query, std::vector<RadioSearchResult>& results, bool* reached = nullptr);

// The readers of the answers, appending what they find.
void read_radio_browser_stations(const std::wstring& body, std::vector<RadioSearchResult>& results);
void read_tunein_outlines(const std::wstring& body, std::vector<RadioSearchResult>& results);
// False when the answer holds no array of stations.
bool read_iheart_stations(const std::wstring& body, std::vector<RadioSearchResult>& results);
