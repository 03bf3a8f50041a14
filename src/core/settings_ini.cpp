// Values of the settings file. The profile calls never write a line break, so a value
// holding one (a URL from a feed, a file name) is written in an escaped form that
// reads back as it was; values that look like that form are escaped too, so every
// value survives the round trip.
#include "core/settings_ini.h"

#include "platform/win32/win32_profile.h"
#include "platform/win32/win32_system.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cwchar>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

namespace {

const std::wstring kEscapedPrefix = L"escaped:";

bool needs_escape(const std::wstring& value) {
  return value.find_first_of(L"\r\n") != std::wstring::npos || value.rfind(kEscapedPrefix, 0) == 0;
}

std::wstring escape(const std::wstring& value) {
  std::wstring out = kEscapedPrefix;
  for (wchar_t c : value) {
    if (c == L'\\') {
      out += L"\\\\";
    } else if (c == L'\r') {
      out += L"\\r";
    } else if (c == L'\n') {
      out += L"\\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::wstring unescape(const std::wstring& stored) {
  std::wstring out;
  for (size_t i = kEscapedPrefix.size(); i < stored.size(); ++i) {
    const wchar_t c = stored[i];
    if (c != L'\\' || i + 1 == stored.size()) {
      out.push_back(c);
      continue;
    }
    const wchar_t next = stored[++i];
    if (next == L'r') {
      out.push_back(L'\r');
    } else if (next == L'n') {
      out.push_back(L'\n');
    } else if (next == L'\\') {
      out.push_back(L'\\');
    } else {
      out.push_back(c);
      out.push_back(next);
    }
  }
  return out;
}

// The whole stored value: the buffer grows until the value fits.
std::wstring read_raw(const wchar_t* section, const wchar_t* key, const std::wstring& default_value,
                      const std::wstring& file) {
  std::vector<wchar_t> buffer(512);
  for (;;) {
    const DWORD length = GetPrivateProfileStringW(section, key, default_value.c_str(), buffer.data(),
                                                  DWORD(buffer.size()), file.c_str());
    if (length + 1 < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

bool loses_its_ends(const std::wstring& v) {
  if (v.empty()) return false;
  const bool enclosed = v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front();
  return is_blank(v.front()) || is_blank(v.back()) || enclosed;
}

bool is_space(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

}  // namespace

std::wstring ini_read_text(const wchar_t* section, const wchar_t* key,
                           const std::wstring& default_value, const std::wstring& file) {
  // A default never needs the escaped form: it is code's own text.
  const std::wstring stored = read_raw(section, key, default_value, file);
  return stored.rfind(kEscapedPrefix, 0) == 0 ? unescape(stored) : stored;
}

void ini_write_text(const wchar_t* section, const wchar_t* key, const std::wstring& value,
                    const std::wstring& file) {
  const std::wstring stored = needs_escape(value) ? escape(value) : value;
  WritePrivateProfileStringW(section, key, stored.c_str(), file.c_str());
}

int ini_read_int(const wchar_t* section, const wchar_t* key, int default_value,
                 const std::wstring& file) {
  return parse_int_clamped(read_raw(section, key, L"", file), default_value);
}

int parse_int_clamped(const std::wstring& text, int default_value) {
  if (text.empty()) return default_value;
  size_t i = 0;
  bool negative = false;
  if (text[i] == L'-' || text[i] == L'+') negative = text[i++] == L'-';
  const bool hex = i + 2 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X');
  const int base = hex ? 16 : 10;
  if (hex) i += 2;
  // Past the int's range the value stays at its end: a number beyond it is never wrapped.
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long value = 0;
  for (; i < text.size(); ++i) {
    const wchar_t c = text[i];
    int digit;
    if (c >= L'0' && c <= L'9') digit = c - L'0';
    else if (hex && c >= L'a' && c <= L'f') digit = c - L'a' + 10;
    else if (hex && c >= L'A' && c <= L'F') digit = c - L'A' + 10;
    else break;
    value = std::min(limit, value * base + digit);
  }
  return static_cast<int>(negative ? -value : value);
}

void ini_write_int(const wchar_t* section, const wchar_t* key, int value, const std::wstring& file) {
  WritePrivateProfileStringW(section, key, format_int(value).c_str(), file.c_str());
}

bool ini_read_bool(const wchar_t* section, const wchar_t* key, bool default_value,
                   const std::wstring& file) {
  return ini_read_int(section, key, default_value ? 1 : 0, file) != 0;
}

void ini_write_bool(const wchar_t* section, const wchar_t* key, bool value, const std::wstring& file) {
  WritePrivateProfileStringW(section, key, value ? L"1" : L"0", file.c_str());
}

float ini_read_float(const wchar_t* section, const wchar_t* key, const wchar_t* default_text,
                     const std::wstring& file) {
  const double value = parse_decimal(ini_read_text(section, key, default_text, file));
  return static_cast<float>(std::clamp(value, double(-FLT_MAX), double(FLT_MAX)));
}

void ini_write_float(const wchar_t* section, const wchar_t* key, double value, int decimals,
                     const std::wstring& file) {
  WritePrivateProfileStringW(section, key, format_decimal(value, decimals).c_str(), file.c_str());
}

double parse_decimal(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  // Only ASCII can belong to a number; the rest ends it.
  std::string number;
  for (; i < text.size() && text[i] > 0 && text[i] < 0x80; ++i) number.push_back(char(text[i]));
  size_t start = 0;
  bool negative = false;
  if (start < number.size() && (number[start] == '+' || number[start] == '-'))
    negative = number[start++] == '-';
  if (start < number.size() && (number[start] == '+' || number[start] == '-')) return 0;
  double value = 0;
  const char* first = number.data() + start;
  const char* last = number.data() + number.size();
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for a double: tell them apart by the exponent's sign.
    const std::string parsed(first, last);
    const size_t e = parsed.find_first_of("eE");
    const bool tiny = e != std::string::npos && e + 1 < parsed.size() && parsed[e + 1] == '-';
    value = tiny ? 0.0 : DBL_MAX;
  } else if (error != std::errc() || std::isnan(value)) {
    return 0;
  } else if (std::isinf(value)) {
    value = DBL_MAX;  // "inf" reaches the limits as a number too large does
  }
  (void)end;
  return negative ? -value : value;
}

std::wstring format_decimal(double value, int decimals) {
  char buffer[400];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
  if (error != std::errc()) return L"0";
  return std::wstring(buffer, end);
}

std::wstring format_int(int value) {
  char buffer[16];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::wstring(buffer, error == std::errc() ? end : buffer);
}

void ini_write_text_section(const wchar_t* section, const std::vector<std::pair<std::wstring, std::wstring>>& values,
                            const std::wstring& file) {
  std::wstring lines;
  size_t size = 1;
  for (const auto& [key, value] : values) size += key.size() + value.size() + 4;
  lines.reserve(size);  // a play list of 100,000 entries is one section
  for (const auto& [key, value] : values) {
    lines += key;
    lines += L'=';
    // Reading trims blanks and one pair of enclosing quotes: such a value is quoted, as
    // the single-key write does.
    if (needs_escape(value) || loses_its_ends(value)) {
      std::wstring stored = needs_escape(value) ? escape(value) : value;
      if (loses_its_ends(stored)) stored = L"\"" + stored + L"\"";
      lines += stored;
    } else {
      lines += value;
    }
    lines.push_back(L'\0');
  }
  lines.push_back(L'\0');
  WritePrivateProfileSectionW(section, lines.c_str(), file.c_str());
}

std::vector<std::wstring> ini_read_keys(const wchar_t* section, const std::wstring& file) {
  // No list of keys is longer than the file: one call, not one per doubling.
  std::error_code error;
  const uintmax_t bytes = std::filesystem::file_size(std::filesystem::path(win32::wstring_to_utf8(file)), error);
  std::vector<wchar_t> buffer(error ? 4096 : std::max<size_t>(4096, size_t(bytes) + 4));
  DWORD length = 0;
  for (;;) {
    length = GetPrivateProfileStringW(section, nullptr, L"", buffer.data(), DWORD(buffer.size()), file.c_str());
    if (length + 2 < buffer.size()) break;  // a cut list is size-2 long
    buffer.resize(buffer.size() * 2);
  }
  std::vector<std::wstring> keys;
  for (const wchar_t* p = buffer.data(); p < buffer.data() + length && *p; p += std::wcslen(p) + 1) keys.emplace_back(p);
  return keys;
}

std::vector<int> ini_numbered_keys(const wchar_t* section, const wchar_t* prefix, int count, const std::wstring& file) {
  const auto lower = [](std::wstring text) {
    for (wchar_t& c : text)
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
  };
  const std::wstring wanted = lower(prefix);
  std::vector<int> numbers;
  for (const std::wstring& key : ini_read_keys(section, file)) {
    if (key.size() <= wanted.size() || key.size() > wanted.size() + 10) continue;
    if (lower(key.substr(0, wanted.size())) != wanted) continue;
    const std::wstring digits = key.substr(wanted.size());
    if (digits.find_first_not_of(L"0123456789") != std::wstring::npos || (digits.size() > 1 && digits[0] == L'0'))
      continue;
    const long long n = std::wcstoll(digits.c_str(), nullptr, 10);
    if (n < count) numbers.push_back(static_cast<int>(n));
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}
