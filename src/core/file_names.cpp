#include "core/file_names.h"

#include <cstdint>
#include <cwchar>

namespace {

// Bytes of one name on Linux file systems.
constexpr size_t kNameMax = 255;
// Room kept for " (N)" with N of up to ten digits.
constexpr size_t kNumberRoom = 13;
// Room kept for the ".N" (up to ".99") of a temporary name whose plain form is taken.
constexpr size_t kTemporaryNumberRoom = 3;
// Room kept for the suffix of a file being written (".part").
constexpr size_t kTemporarySuffixRoom = 5;

size_t utf8_length(wchar_t c) {
  const auto u = static_cast<uint32_t>(c);
  if (u < 0x80) return 1;
  if (u < 0x800) return 2;
  if (u < 0x10000) return 3;
  return 4;
}

size_t utf8_length(const std::wstring& text) {
  size_t n = 0;
  for (wchar_t c : text) n += utf8_length(c);
  return n;
}

void trim_trailing_blanks_and_dots(std::wstring& text) {
  while (!text.empty() && (text.back() == L' ' || text.back() == L'.')) text.pop_back();
}

// C0, DEL and C1, and the line and paragraph separators.
bool is_control(wchar_t c) {
  const auto u = static_cast<uint32_t>(c);
  return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

}  // namespace

std::wstring sanitize_file_name(const std::wstring& text) {
  // Titles spread over lines ("Episode\n  42") give one line of single blanks.
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (is_control(c)) c = L' ';
    else if (std::wcschr(L"\"*/:<>?\\|", c)) c = L'_';
    if (c == L' ' && (out.empty() || out.back() == L' ')) continue;
    out += c;
  }
  trim_trailing_blanks_and_dots(out);
  // A leading dot would hide the file (and "." or ".." name no file of ours).
  const size_t start = out.find_first_not_of(L". ");
  out.erase(0, start == std::wstring::npos ? out.size() : start);
  return out;
}

std::wstring fit_file_name(const std::wstring& base, const std::wstring& extension) {
  const size_t reserved = utf8_length(extension) + kNumberRoom + kTemporaryNumberRoom + kTemporarySuffixRoom;
  const size_t room = kNameMax > reserved ? kNameMax - reserved : 0;
  if (utf8_length(base) <= room) return base;
  std::wstring out;
  size_t used = 0;
  for (wchar_t c : base) {
    const size_t n = utf8_length(c);
    if (used + n > room) break;
    out += c;
    used += n;
  }
  trim_trailing_blanks_and_dots(out);
  return out;
}
