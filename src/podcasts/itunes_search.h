// Finding podcasts through the iTunes search service ([Services] iTunes): up to 25
// podcasts for a term, each with its name, artist and feed URL.
#pragma once

#include <string>
#include <vector>

struct ItunesPodcastResult {
  std::wstring collection_name;  // never empty
  std::wstring feed_url;         // never empty
  std::wstring artist_name;      // may be empty
};

// The query-string form of a text: UTF-8 bytes, letters, digits and "-._~" as they
// are, a blank as "+", every other byte as "%XX" (upper-case hex).
std::wstring url_encode_utf8(const std::wstring& text);

// The results of a search answer, in answer order: each object's own collectionName,
// feedUrl and artistName (JSON strings, escapes decoded); objects without a name or a
// feed URL are left out. A cut or malformed answer gives the objects that were whole.
std::vector<ItunesPodcastResult> read_itunes_results(const std::wstring& answer);

// Asks the service; true when at least one result was kept. `results` is emptied first.
// `reached`, when given, says whether the service answered whole with a status below
// 400; one that did not (no connection, a time-out, an error status) finds nothing.
bool itunes_search(const std::wstring& query, std::vector<ItunesPodcastResult>& results, bool* reached = nullptr);

// A result as the results list shows it: the name, and " - " and the artist when known.
std::wstring itunes_result_line(const ItunesPodcastResult& result);
