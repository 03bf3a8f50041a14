/*
 * Scans JSON text with plain string searches rather than parsing it: a key is found at its first
 * quoted occurrence and its value is read just after the colon. read_ytdlp_lines cuts yt-dlp's
 * output into lines and takes each object's fields through fallback key lists.
 * read_api_search_page walks the API answer from one "videoId" to the next, within a bounded
 * window. The same file builds the query-string and shell-argument forms and checks ids.
 */
#include "youtube/youtube_text.h"

#include "core/text_utils.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace {

// The search resumes after the inserted text, so a replacement that contains `from` is not scanned
// again and the loop ends.
void replace_all(std::wstring& text, const std::wstring& from, const std::wstring& to) {
  for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// A number right after the key's colon (yt-dlp's "duration": 225.0): its value, or a
// negative number when the value is not one.
double json_number(const std::wstring& json, const std::wstring& key) {
  const std::wstring pattern = L"\"" + key + L"\"";
  const size_t at = json.find(pattern);
  if (at == std::wstring::npos) return -1;
  size_t colon = json.find(L':', at + pattern.size());
  if (colon == std::wstring::npos) return -1;
  size_t start = colon + 1;
  while (start < json.size() && is_blank(json[start])) ++start;
  // A leading digit is required, so a quoted value, a minus sign or null gives -1. A value counts
  // from 0 up to below 1e9, so "duration": 225.0 gives 225.
  if (start >= json.size() || !std::iswdigit(json[start])) return -1;
  const std::wstring number = json.substr(start, 32);
  wchar_t* end = nullptr;
  const double value = std::wcstod(number.c_str(), &end);
  return end != number.c_str() && value >= 0 && value < 1e9 ? value : -1;
}

}  // namespace

std::wstring yt_json_string(const std::wstring& json, const std::wstring& key) {
  const std::wstring pattern = L"\"" + key + L"\"";
  const size_t at = json.find(pattern);
  if (at == std::wstring::npos) return {};
  const size_t colon = json.find(L':', at + pattern.size());
  if (colon == std::wstring::npos) return {};
  // Only a string value counts: the quote must open the value itself, or a number,
  // true, false or null would give the next key's text.
  size_t open = colon + 1;
  while (open < json.size() && is_blank(json[open])) ++open;
  if (open >= json.size() || json[open] != L'"') return {};
  size_t close = open + 1;
  while (close < json.size() && !(json[close] == L'"' && json[close - 1] != L'\\')) ++close;
  std::wstring value = json.substr(open + 1, close - open - 1);
  replace_all(value, L"\\n", L" ");
  replace_all(value, L"\\\"", L"\"");
  return value;
}

std::wstring yt_json_first(const std::wstring& json, std::initializer_list<const wchar_t*> keys) {
  for (const wchar_t* key : keys) {
    std::wstring value = yt_json_string(json, key);
    if (!value.empty()) return value;
  }
  return {};
}

std::wstring percent_encode(const std::wstring& text) {
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring out;
  // Works on UTF-8 bytes: "a é" becomes a%20%C3%A9.
  for (unsigned char byte : wide_to_utf8(text)) {
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      out += static_cast<wchar_t>(byte);
    } else {
      out += L'%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::wstring sanitize_shell_arg(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text)
    if (!std::wcschr(L"\"%&<>^|", c) || c == L'\0') out += c;
  return out;
}

bool is_plain_youtube_id(const std::wstring& id) {
  if (id.empty()) return false;
  for (wchar_t c : id)
    if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_'))
      return false;
  return true;
}

void read_ytdlp_lines(const std::wstring& output, std::vector<YouTubeResult>& results) {
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find(L'\n', start);
    if (end == std::wstring::npos) end = output.size();
    std::wstring line = output.substr(start, end - start);
    start = end + 1;
    // Lines ending in \r\n are taken without the \r.
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (line.empty() || line[0] != L'{') continue;  // yt-dlp's warnings and errors
    YouTubeResult result;
    result.id = yt_json_first(line, {L"id", L"video_id", L"display_id"});
    result.title = yt_json_first(line, {L"title", L"fulltitle"});
    result.channel = yt_json_first(line, {L"channel", L"uploader", L"uploader_id", L"channel_id"});
    // A numeric "duration" is no string, so yt_json_first yields empty here and the number is read
    // below.
    result.duration = yt_json_first(line, {L"duration_string", L"duration"});
    // A search listing gives the length in seconds only.
    if (result.duration.empty()) {
      const double seconds = json_number(line, L"duration");
      if (seconds >= 0) result.duration = format_seconds(seconds);
    }
    if (!result.id.empty() && !result.title.empty()) results.push_back(std::move(result));
  }
}

bool read_api_search_page(const std::wstring& body, std::vector<YouTubeResult>& results, std::wstring& next_token) {
  // Read before any check and from anywhere in the body, so the token is set even when false is
  // returned.
  next_token = yt_json_string(body, L"nextPageToken");
  if (body.size() < 7) return false;
  const size_t items = body.find(L"\"items\"");
  if (items == std::wstring::npos) return false;
  static const std::wstring kVideoId = L"\"videoId\"";
  // Each pass starts ten characters on, just past the 9-character "videoId" pattern, so the same
  // key is not found again.
  for (size_t at = body.find(kVideoId, items); at != std::wstring::npos; at = body.find(kVideoId, at + 10)) {
    YouTubeResult result;
    result.id = yt_json_string(body.substr(at, 500), L"videoId");
    // The fields end with the item: a title missing here is never the next item's.
    const size_t next_item = body.find(kVideoId, at + kVideoId.size());
    // The window is at most 1000 characters and stops at the next videoId: with the keys 200 and
    // 700 characters into the body, the first item's window is 500 characters.
    const size_t window_end = std::min({body.size(), at + 1000, next_item});
    // The snippet has to begin inside that window; otherwise title and channel stay empty and the
    // item is dropped.
    const size_t snippet = body.find(L"\"snippet\"", at);
    if (snippet != std::wstring::npos && snippet < window_end) {
      const std::wstring fields = body.substr(snippet, window_end - snippet);
      result.title = yt_json_string(fields, L"title");
      result.channel = yt_json_string(fields, L"channelTitle");
    }
    if (!result.id.empty() && !result.title.empty()) results.push_back(std::move(result));
  }
  return true;
}
