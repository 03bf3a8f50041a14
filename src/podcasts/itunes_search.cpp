/*
 * Searches the iTunes podcast directory and reads its JSON answer without a JSON library.
 * url_encode_utf8 builds the query string, and itunes_search fetches the answer.
 * read_itunes_results walks the answer one character at a time, keeping a stack of ObjectFrame,
 * one frame per open object or array. An object at any depth becomes a result when it has both a
 * collectionName and a feedUrl. itunes_result_line formats one result as a list line.
 */
#include "podcasts/itunes_search.h"

#include "core/settings_services.h"
#include "core/text_utils.h"
#include "podcasts/podcast_http.h"

#include <optional>

namespace {

// How deep the answer may nest before the rest of it is left unread.
const size_t kDeepest = 64;

int hex_digit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Four hex digits at `at`, or -1.
long hex4(const std::wstring& text, size_t at) {
  // Fewer than four characters left is treated like a bad digit.
  if (at + 4 > text.size()) return -1;
  long value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const int d = hex_digit(text[i]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

// The JSON string whose opening quote is at `at`, decoded; `at` moves past its closing
// quote. Nothing when it is not closed.
std::optional<std::wstring> read_string(const std::wstring& text, size_t& at) {
  std::wstring out;
  size_t i = at + 1;
  while (i < text.size()) {
    const wchar_t c = text[i];
    if (c == L'"') {
      at = i + 1;
      return out;
    }
    if (c != L'\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;
    const wchar_t e = text[i + 1];
    i += 2;
    switch (e) {
      case L'n': out += L'\n'; break;
      case L't': out += L'\t'; break;
      case L'r': out += L'\r'; break;
      case L'b': out += L'\b'; break;
      case L'f': out += L'\f'; break;
      case L'u': {
        long unit = hex4(text, i);
        if (unit < 0) {
          out += L'\uFFFD';
          break;
        }
        i += 4;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i] == L'\\' && text[i + 1] == L'u') {
          const long low = hex4(text, i + 2);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        out += (unit >= 0xD800 && unit <= 0xDFFF) || unit == 0 ? L'\uFFFD' : static_cast<wchar_t>(unit);
        break;
      }
      default: out += e; break;  // \" \\ \/ and anything else: the character itself
    }
  }
  // Moving at to the end makes the caller's loop stop.
  at = text.size();
  return std::nullopt;
}

// One object being read: its own members only, not those of objects inside it.
struct ObjectFrame {
  bool is_object = true;  // else an array
  bool expect_key = true;
  std::wstring key;       // the member whose value comes next
  ItunesPodcastResult result;
};

void keep_member(ItunesPodcastResult& r, const std::wstring& key, const std::wstring& value) {
  std::wstring* field = nullptr;
  if (key == L"collectionName") field = &r.collection_name;
  else if (key == L"feedUrl") field = &r.feed_url;
  else if (key == L"artistName") field = &r.artist_name;
  // Only an empty field is filled, so the first non-empty value of a repeated key wins.
  if (field && field->empty()) *field = value;
}

}  // namespace

std::wstring url_encode_utf8(const std::wstring& text) {
  static const wchar_t hex[] = L"0123456789ABCDEF";
  std::wstring out;
  for (const char byte : wide_to_utf8(text)) {
    const auto b = static_cast<unsigned char>(byte);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~') {
      // Unreserved characters pass as they are, a space becomes '+', and every other UTF-8 byte
      // becomes %XX: "é" gives "%C3%A9".
      out += static_cast<wchar_t>(b);
    } else if (b == ' ') {
      out += L'+';
    } else {
      out += L'%';
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

std::vector<ItunesPodcastResult> read_itunes_results(const std::wstring& answer) {
  std::vector<ItunesPodcastResult> results;
  std::vector<ObjectFrame> stack;
  size_t i = 0;
  while (i < answer.size()) {
    const wchar_t c = answer[i];
    if (c == L'{' || c == L'[') {
      // Nesting past the limit stops all reading; the results already collected are still
      // returned.
      if (stack.size() >= kDeepest) break;
      // An object or array given as a member's value clears the key, so a later string is not
      // taken as that member's value.
      if (!stack.empty() && stack.back().is_object) stack.back().key.clear();  // a value, but not a string
      ObjectFrame frame;
      frame.is_object = c == L'{';
      stack.push_back(std::move(frame));
      ++i;
    } else if (c == L'}' || c == L']') {
      // A closing that does not match is skipped: the reading goes on as if it were not there.
      if (!stack.empty() && stack.back().is_object == (c == L'}')) {
        const ObjectFrame done = std::move(stack.back());
        stack.pop_back();
        // Each object is judged only on its own members; a nested object becomes a result on its
        // own only if it has both fields.
        if (done.is_object && !done.result.collection_name.empty() && !done.result.feed_url.empty())
          results.push_back(done.result);
      }
      ++i;
    } else if (c == L'"') {
      std::optional<std::wstring> text = read_string(answer, i);
      if (!text) break;
      // read_string has already moved i, so no ++i is needed. Strings inside arrays or outside any
      // object are ignored.
      if (stack.empty() || !stack.back().is_object) continue;
      ObjectFrame& frame = stack.back();
      if (frame.expect_key) {
        frame.key = std::move(*text);
        frame.expect_key = false;
      } else if (!frame.key.empty()) {
        keep_member(frame.result, frame.key, *text);
        frame.key.clear();
      }
    } else {
      if (!stack.empty() && stack.back().is_object) {
        ObjectFrame& frame = stack.back();
        if (c == L',') {
          frame.expect_key = true;
          frame.key.clear();
        } else if (c != L':' && c != L' ' && c != L'\t' && c != L'\r' && c != L'\n') {
          frame.key.clear();  // a number or a literal: not a text we keep
        }
      }
      ++i;
    }
  }
  return results;
}

bool itunes_search(const std::wstring& query, std::vector<ItunesPodcastResult>& results, bool* reached) {
  results.clear();
  const std::wstring url =
      service_base(OnlineService::itunes) + L"/search?term=" + url_encode_utf8(query) + L"&media=podcast&limit=25";
  FeedDiagnostics how;
  const std::wstring answer = http_get_diag(url, &how);
  // reached separates "the service answered" from "something was found": a 2xx or 3xx answer with
  // no results still sets it.
  const bool answered = how.network_error == 0 && how.http_status >= 200 && how.http_status < 400;
  if (reached) *reached = answered;
  if (!answered || answer.empty()) return false;
  results = read_itunes_results(answer);
  return !results.empty();
}

std::wstring itunes_result_line(const ItunesPodcastResult& result) {
  // Without an artist the line is the podcast's name alone.
  if (result.artist_name.empty()) return result.collection_name;
  return result.collection_name + L" - " + result.artist_name;
}
