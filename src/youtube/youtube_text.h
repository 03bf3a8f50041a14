// The YouTube client's readers of what yt-dlp prints and the Data API answers, and the
// text forms it builds: small scanners of its own over the JSON, no JSON parser.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

struct YouTubeResult {
  std::wstring id;
  std::wstring title;  // never empty in a stored result
  std::wstring channel;
  std::wstring duration;  // as yt-dlp gives it; empty for API results
};

// The quoted string value of the first `"key"` in `json`, with \n read as a blank and \"
// as a double quote (no other escape is decoded); empty when the key is missing or its
// value is not a string.
std::wstring yt_json_string(const std::wstring& json, const std::wstring& key);
// The first non-empty yt_json_string over the keys in order.
std::wstring yt_json_first(const std::wstring& json, std::initializer_list<const wchar_t*> keys);

// The query-string form: UTF-8 bytes, letters, digits and - . _ ~ kept, every other byte
// as %XX in upper case.
std::wstring percent_encode(const std::wstring& text);

// The text without the seven characters " % & < > ^ |, everything else kept in order.
std::wstring sanitize_shell_arg(const std::wstring& text);
// Whether a video or playlist id is one the client uses: ASCII letters, digits, '-'
// and '_' only, not empty. Anything else never reaches a path or an argument.
bool is_plain_youtube_id(const std::wstring& id);

// yt-dlp's JSON lines (one object a line; other lines skipped): each line with an id and
// a title is appended.
void read_ytdlp_lines(const std::wstring& output, std::vector<YouTubeResult>& results);
// One page of the Data API's search answer. `next_token` becomes the answer's
// nextPageToken (empty when absent) whatever else the body holds; false when the body
// has no "items".
bool read_api_search_page(const std::wstring& body, std::vector<YouTubeResult>& results, std::wstring& next_token);
