// Reading PLS and M3U bodies. Keys and section names are matched in a lowered copy
// (ASCII letters only, so positions stay the same); values are taken from the body.
#include "radio/radio_playlist.h"

#include "core/text_utils.h"

namespace {

// Only ASCII A to Z change, one char for one char, so an index found in the lowered copy points at
// the same byte of the body; UTF-8 multibyte sequences are left untouched.
std::string lowered(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

// Blanks and tabs go at both ends. Carriage returns go at the end only when asked, which lets M3U
// lines split at '\n' drop the '\r' of CRLF bodies.
std::string trimmed(const std::string& text, bool carriage_returns_too) {
  size_t start = 0, end = text.size();
  while (start < end && is_blank_or_tab(text[start])) ++start;
  while (end > start && (is_blank_or_tab(text[end - 1]) || (carriage_returns_too && text[end - 1] == '\r'))) --end;
  return text.substr(start, end - start);
}

// Any occurrence counts, even one that is not a section line at the top of the body.
bool is_pls(const std::string& lower) { return lower.find("[playlist]") != std::string::npos; }

// The trimmed value after the first `key` (lower case) up to the line's end; empty
// when the key is absent.
std::string pls_value(const std::string& body, const std::string& lower, const std::string& key) {
  const size_t found = lower.find(key);
  if (found == std::string::npos) return {};
  const size_t start = found + key.size();
  // The line end is looked up in the original body; the position is the same because lowering
  // keeps the length.
  size_t end = body.find_first_of("\r\n", start);
  if (end == std::string::npos) end = body.size();
  return trimmed(body.substr(start, end - start), false);
}

// The body's lines, split at line feeds, trimmed, empty ones left out.
std::vector<std::string> m3u_lines(const std::string& body) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The <= makes the text after the last '\n' one more line. For a body ending in '\n', the last
  // round takes an empty line, which is skipped.
  while (start <= body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    std::string line = trimmed(body.substr(start, end - start), true);
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// An rfind at position 0 can only match at index 0, so this is a prefix test.
bool begins_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

bool is_playlist_url(const std::wstring& url) {
  // The query string is cut off, so "x.pls?id=1" still counts; the case fold is ASCII only.
  std::wstring path = url.substr(0, url.find(L'?'));
  for (wchar_t& c : path)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  auto ends_with = [&](const std::wstring& tail) {
    // The path must be strictly longer than the suffix, so ".pls" on its own is not a playlist
    // URL.
    return path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
  };
  return ends_with(L".m3u") || ends_with(L".pls") || ends_with(L".m3u8");
}

std::wstring playlist_first_url(const std::string& body) {
  const std::string lower = lowered(body);
  // PLS is tried first. When File1 is absent or blank, the body falls through to the M3U scan
  // below, which takes only lines beginning with "http".
  if (is_pls(lower) && lower.find("file1=") != std::string::npos) {
    const std::string value = pls_value(body, lower, "file1=");
    if (!value.empty()) return utf8_to_wide(value);
  }
  for (const std::string& line : m3u_lines(body)) {
    // m3u_lines drops empty lines, so line[0] is always in range.
    if (line[0] == '#') continue;
    if (begins_with(line, "http")) return utf8_to_wide(line);
  }
  return {};
}

std::vector<StreamCandidate> parse_playlist_entries(const std::string& body) {
  std::vector<StreamCandidate> entries;
  const std::string lower = lowered(body);
  if (is_pls(lower)) {
    // Only File1 to File20 are read, and a gap such as a missing File2 is skipped rather than
    // ending the scan.
    for (int n = 1; n <= 20; ++n) {
      const std::string number = std::to_string(n);
      const std::string value = pls_value(body, lower, "file" + number + "=");
      if (value.empty()) continue;
      const std::string title = pls_value(body, lower, "title" + number + "=");
      // The title uses the same number as the file, so an untitled entry is named by its number.
      // For example, a body with only File3 gives "Stream 3".
      entries.push_back({utf8_to_wide(value), title.empty() ? L"Stream " + utf8_to_wide(number) : utf8_to_wide(title)});
    }
    // A [playlist] body with no usable FileN entry falls back to being read as M3U.
    if (!entries.empty()) return entries;
  }
  std::string pending_title;
  int counter = 1;
  for (const std::string& line : m3u_lines(body)) {
    if (begins_with(line, "#EXTINF:")) {
      const size_t comma = line.find(',');
      // The title is the text after the first comma, so "#EXTINF:-1,Jazz FM" gives "Jazz FM". An
      // #EXTINF with nothing after its comma leaves any earlier pending title in place.
      if (comma != std::string::npos && comma + 1 < line.size()) pending_title = line.substr(comma + 1);
    } else if (line[0] == '#') {
      continue;
    } else if (begins_with(line, "http")) {
      entries.push_back({utf8_to_wide(line),
                         pending_title.empty() ? L"Stream " + std::to_wstring(counter) : utf8_to_wide(pending_title)});
      pending_title.clear();
      // Only http entries are counted, so untitled streams are numbered by their place among the
      // streams.
      ++counter;
    }
  }
  return entries;
}
