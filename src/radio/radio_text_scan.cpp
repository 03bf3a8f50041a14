/*
 * Small scanners for the directories' answers. They find a quoted key in JSON text by plain
 * substring search and read the string, number or raw value after it. They cut arrays into objects
 * by brace depth, read quoted attributes from an element's text, and percent-encode query values.
 * A key is matched wherever "key": first occurs, at any nesting depth, and escapes in strings are
 * kept as written.
 */
#include "radio/radio_text_scan.h"

#include "core/text_utils.h"

#include <climits>

namespace {

bool is_blank_or_tab(wchar_t c) { return c == L' ' || c == L'\t'; }

bool is_space(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// No space may stand between the closing quote and the colon, so "name" : "x" is not found.
std::wstring quoted_key(const std::wstring& key) { return L"\"" + key + L"\":"; }

// Where a string that starts at `start` ends: the first quote not preceded by a
// backslash, or the end of the text.
size_t string_end(const std::wstring& text, size_t start) {
  for (size_t i = start; i < text.size(); ++i)
    if (text[i] == L'"' && (i == 0 || text[i - 1] != L'\\')) return i;
  return text.size();
}

}  // namespace

std::wstring url_encode(const std::wstring& text) {
  static const wchar_t hex[] = L"0123456789ABCDEF";
  std::wstring out;
  // Encoding works on UTF-8 bytes, so "é" becomes "%C3%A9", and a space becomes '+' as in form
  // encoding.
  for (const unsigned char byte : wide_to_utf8(text)) {
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      out += static_cast<wchar_t>(byte);
    } else if (byte == ' ') {
      out += L'+';
    } else {
      out += L'%';
      out += hex[byte >> 4];
      out += hex[byte & 15];
    }
  }
  return out;
}

int32_t leading_int(const std::wstring& text, size_t from) {
  size_t i = from;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  // A sign is accepted only right after the leading white space, and text with no digits gives 0.
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Clamping at INT32_MAX + 1 stops long digit runs from overflowing and still lets
    // "-2147483648" come out exactly as INT32_MIN.
    if (value > static_cast<long long>(INT32_MAX) + 1) value = static_cast<long long>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t json_int_field(const std::wstring& json, const std::wstring& key) {
  const size_t found = json.find(quoted_key(key));
  if (found == std::wstring::npos) return 0;
  // Adding key.size() + 3 skips the key, its two quotes and the colon.
  size_t at = found + key.size() + 3;
  while (at < json.size() && is_blank_or_tab(json[at])) ++at;
  return leading_int(json, at);
}

std::wstring json_string_field(const std::wstring& json, const std::wstring& key) {
  const std::wstring pattern = quoted_key(key) + L"\"";
  const size_t found = json.find(pattern);
  // Only a string value matches, so "key": 5 gives empty here.
  if (found == std::wstring::npos) return {};
  const size_t start = found + pattern.size();
  return json.substr(start, string_end(json, start) - start);
}

std::wstring json_value_field(const std::wstring& json, const std::wstring& key) {
  const size_t found = json.find(quoted_key(key));
  if (found == std::wstring::npos) return {};
  size_t at = found + key.size() + 3;
  while (at < json.size() && is_blank_or_tab(json[at])) ++at;
  if (at >= json.size()) return {};
  if (json[at] == L'"') {
    const size_t start = at + 1;
    return json.substr(start, string_end(json, start) - start);
  }
  // An unquoted value runs to the next ',', '}' or ']' and keeps trailing spaces; for example,
  // "n": 12 } gives "12 ".
  const size_t end = json.find_first_of(L",}]", at);
  return json.substr(at, (end == std::wstring::npos ? json.size() : end) - at);
}

std::optional<JsonObject> next_json_object(const std::wstring& json, size_t start) {
  const size_t open = json.find(L'{', start);
  if (open == std::wstring::npos) return std::nullopt;
  // Braces inside strings are not counted, so {"a":"}"} stays one object.
  int depth = 1;
  bool in_string = false;
  for (size_t i = open + 1; i < json.size(); ++i) {
    const wchar_t c = json[i];
    if (c == L'"' && (i == 0 || json[i - 1] != L'\\')) {
      in_string = !in_string;
    } else if (!in_string && c == L'{') {
      ++depth;
    } else if (!in_string && c == L'}' && --depth == 0) {
      // `next` is one past the closing brace, where the caller resumes. An object that is never
      // closed gives nullopt.
      return JsonObject{json.substr(open, i - open + 1), i + 1};
    }
  }
  return std::nullopt;
}

std::wstring quoted_attribute_value(const std::wstring& element, const std::wstring& name) {
  const std::wstring pattern = name + L"=\"";
  const size_t found = element.find(pattern);
  if (found == std::wstring::npos) return {};
  const size_t start = found + pattern.size();
  // The value ends at the next quote, and an attribute with no closing quote gives empty.
  const size_t end = element.find(L'"', start);
  if (end == std::wstring::npos) return {};
  return element.substr(start, end - start);
}
