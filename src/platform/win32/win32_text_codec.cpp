// Text conversion: UTF-8, UTF-16 and the Windows code pages, path bytes kept whole.
#include "platform/win32/win32_system.h"

#include <cstring>
#include <cwctype>
#include <string>

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Surrogates and anything above U+10FFFF are not characters. Each wchar_t is treated here as one
// code point.
bool valid_code_point(uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Undecodable bytes of a path, kept as U+DC80 + (byte - 0x80): lone surrogates, which
// no valid UTF-8 gives, so the mapping goes back to the same bytes.
constexpr uint32_t kEscapeFirst = 0xDC80, kEscapeLast = 0xDCFF;

bool is_escape(uint32_t c) { return c >= kEscapeFirst && c <= kEscapeLast; }

// Decodes UTF-8; each maximal invalid subpart becomes one U+FFFD, or with `escape` each
// of its bytes its escape. Returns false when anything was invalid.
bool decode_utf8(const unsigned char* s, size_t n, std::wstring& out, bool escape = false) {
  bool all_valid = true;
  size_t i = 0;
  out.reserve(out.size() + n);
  while (i < n) {
    const unsigned char b = s[i];
    // ASCII bytes map to themselves and are never invalid.
    if (b < 0x80) {
      out.push_back(wchar_t(b));
      ++i;
      continue;
    }
    int extra = 0;
    uint32_t c = 0;
    // Only the first continuation byte has a narrowed range. It is what rules out overlong forms,
    // surrogates and values above U+10FFFF for the lead bytes E0, ED, F0 and F4.
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out, since they could only start overlong two-byte forms.
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      c = b & 0x0F;
      if (b == 0xE0) low = 0xA0;   // no overlong forms
      if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      c = b & 0x07;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      // Lead bytes 80–C1 and F5–FF start nothing. Escaped, byte b becomes 0xDC00 + b, for example
      // FF becomes U+DCFF, which is always in the escape range since b is at least 0x80.
      out.push_back(wchar_t(escape ? 0xDC00 + b : kReplacement));
      all_valid = false;
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    // Each continuation byte adds 6 bits. For E2 82 AC, c goes 0x2, then 0x82, then 0x20AC.
    for (int k = 0; k < extra; ++k, ++j) {
      const unsigned char lo = k == 0 ? low : 0x80;
      const unsigned char hi = k == 0 ? high : 0xBF;
      // On failure, j is left at the offending byte, because the break skips ++j.
      if (j >= n || s[j] < lo || s[j] > hi) {
        ok = false;
        break;
      }
      c = (c << 6) | (s[j] & 0x3F);
    }
    if (ok) {
      out.push_back(wchar_t(c));
    } else if (escape) {
      // Resetting j makes every continuation byte already accepted be read again. As a byte in
      // 80–BF it is an invalid lead, so each one gets its own escape and the path's bytes all come
      // back.
      out.push_back(wchar_t(0xDC00 + b));  // the bytes after it are read again
      all_valid = false;
      j = i + 1;
    } else {
      // The lead byte and the continuation bytes accepted so far become a single U+FFFD, and i
      // moves on to the byte that failed, so it starts afresh. For example, E2 82 41 gives U+FFFD
      // then 'A'.
      out.push_back(wchar_t(kReplacement));
      all_valid = false;
    }
    i = j;
  }
  return all_valid;
}

// The caller must pass a valid code point; encode_utf8 replaces anything else with U+FFFD first.
void append_utf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

// With `unescape`, the escapes of undecodable path bytes become those bytes again.
bool encode_utf8(const wchar_t* s, size_t n, std::string& out, bool unescape = false) {
  bool all_valid = true;
  out.reserve(out.size() + n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = uint32_t(s[i]);
    // An escape goes back to its byte: U+DC9F becomes 0x9F. Without unescape, escapes are
    // surrogates and become U+FFFD below.
    if (unescape && is_escape(c)) {
      out.push_back(char(c - 0xDC00));
      continue;
    }
    if (!valid_code_point(c)) {
      c = kReplacement;
      all_valid = false;
    }
    append_utf8(c, out);
  }
  return all_valid;
}

// Windows-1252 bytes 0x80..0x9F; the five unassigned ones map to the C1 controls,
// as Windows does.
const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

enum class CodePage { Utf8, Cp1252, Latin1, Unknown };

// The ANSI, OEM and thread code pages are all treated as UTF-8 here. Any other code page is
// refused by the callers.
CodePage code_page_kind(UINT code_page) {
  switch (code_page) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    case CP_UTF8: return CodePage::Utf8;
    case CP_WINDOWS_1252: return CodePage::Cp1252;
    case CP_LATIN1: return CodePage::Latin1;
    default: return CodePage::Unknown;
  }
}

// Returns the byte for c, or -1 when the page has none. Latin-1 maps 80–FF to themselves; for
// 1252, A0–FF are the same, and 80–9F are found by searching the table. For example, U+20AC gives
// 0x80, and U+0081 gives 0x81 because the table keeps that control there.
int single_byte_from_wide(CodePage page, uint32_t c) {
  if (c < 0x80) return int(c);
  if (page == CodePage::Latin1) return c <= 0xFF ? int(c) : -1;
  if (c >= 0xA0 && c <= 0xFF) return int(c);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == c) return 0x80 + i;
  return -1;
}

}  // namespace

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR text, int length, LPWSTR wide,
                        int wide_size) {
  // Zero length, a length below -1, a negative size, or a size with no buffer are rejected before
  // any work.
  if (!text || length == 0 || length < -1 || wide_size < 0 || (wide_size > 0 && !wide)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const CodePage page = code_page_kind(code_page);
  if (page == CodePage::Unknown) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // MB_PRECOMPOSED is only accepted, for single-byte pages; nothing here acts on it. Single-byte
  // pages never report invalid input, so MB_ERR_INVALID_CHARS changes nothing for them.
  const DWORD allowed = code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS
                                             : (MB_ERR_INVALID_CHARS | MB_PRECOMPOSED);
  if (flags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // With -1, the terminating NUL is converted and counted: "ab" gives 3.
  const size_t n = length == -1 ? std::strlen(text) + 1 : size_t(length);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::wstring out;
  bool valid = true;
  if (page == CodePage::Utf8) {
    valid = decode_utf8(bytes, n, out);
  } else {
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const unsigned char b = bytes[i];
      out.push_back(page == CodePage::Cp1252 && b >= 0x80 && b <= 0x9F
                        ? wchar_t(kCp1252High[b - 0x80])
                        : wchar_t(b));
    }
  }
  if (!valid && (flags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (out.size() > size_t(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A size of 0 asks only for the count needed.
  if (wide_size == 0) return int(out.size());
  if (out.size() > size_t(wide_size)) {
    // A buffer that is too small is still filled as far as it goes before 0 is returned.
    std::memcpy(wide, out.data(), size_t(wide_size) * sizeof(wchar_t));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(wide, out.data(), out.size() * sizeof(wchar_t));
  return int(out.size());
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR wide, int length, LPSTR text,
                        int text_size, LPCSTR default_char, LPBOOL used_default_char) {
  if (!wide || length == 0 || length < -1 || text_size < 0 || (text_size > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const CodePage page = code_page_kind(code_page);
  if (page == CodePage::Unknown) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // As in MultiByteToWideChar, -1 converts and counts the terminating NUL.
  const size_t n = length == -1 ? std::wcslen(wide) + 1 : size_t(length);
  std::string out;
  bool valid = true;
  if (page == CodePage::Utf8) {
    // MB_ERR_INVALID_CHARS is taken to mean the same as WC_ERR_INVALID_CHARS here.
    if (flags & ~DWORD(WC_ERR_INVALID_CHARS | MB_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // UTF-8 output has no default character, so passing either pointer is an error.
    if (default_char || used_default_char) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // Escapes are not turned back into bytes here, so each one becomes U+FFFD and counts as
    // invalid.
    valid = encode_utf8(wide, n, out);
    if (!valid && (flags & (WC_ERR_INVALID_CHARS | MB_ERR_INVALID_CHARS))) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    const DWORD kNoBestFit = 0x400;
    // kNoBestFit is the only flag taken for single-byte pages. No best-fit mapping is done either
    // way: an unmappable character always takes the fallback.
    if (flags & ~kNoBestFit) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // Only the first character of default_char is used. For example, U+4E2D to 1252 gives '?' when
    // none is given.
    const char fallback = default_char ? default_char[0] : '?';
    bool used = false;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const int b = single_byte_from_wide(page, uint32_t(wide[i]));
      if (b < 0) {
        out.push_back(fallback);
        used = true;
      } else {
        out.push_back(char(b));
      }
    }
    // Set whenever the pointer is given, to FALSE when every character mapped.
    if (used_default_char) *used_default_char = used ? TRUE : FALSE;
  }
  if (out.size() > size_t(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (text_size == 0) return int(out.size());
  if (out.size() > size_t(text_size)) {
    std::memcpy(text, out.data(), size_t(text_size));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(text, out.data(), out.size());
  return int(out.size());
}

namespace win32 {

std::wstring utf8_to_wstring(const std::string& text) {
  std::wstring out;
  // Invalid sequences become U+FFFD and the result is not checked.
  decode_utf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
  return out;
}

std::string wstring_to_utf8(const std::wstring& text) {
  std::string out;
  // Unescapes, so bytes read with path_to_wstring come back whole: 66 FF becomes L"f\xDCFF" and
  // then 66 FF again.
  encode_utf8(text.data(), text.size(), out, true);
  return out;
}

std::wstring path_to_wstring(const std::string& bytes) {
  std::wstring out;
  decode_utf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out, true);
  return out;
}

// Escapes and other surrogates become U+FFFD. This is the form used for text that is shown.
std::wstring display_text(const std::wstring& text) {
  std::wstring out = text;
  for (wchar_t& c : out)
    if (!valid_code_point(uint32_t(c))) c = wchar_t(kReplacement);
  return out;
}

std::u16string to_utf16(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t w : text) {
    uint32_t c = uint32_t(w);
    if (!valid_code_point(c) && !is_escape(c)) c = kReplacement;  // an escape goes as its unit
    // Code points above the BMP split into a pair: U+1F600 gives 0xF600 after the subtraction,
    // then D83D and DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(char16_t(0xD800 | (c >> 10)));
      out.push_back(char16_t(0xDC00 | (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
  return out;
}

std::wstring from_utf16(const char16_t* text, size_t units) {
  std::wstring out;
  if (!text) return out;
  out.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    const uint32_t c = text[i];
    // A high surrogate followed by any low one is joined, even when the low one lies in the escape
    // range.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      out.push_back(wchar_t(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF && !is_escape(c)) {
      out.push_back(wchar_t(kReplacement));
    } else {
      out.push_back(wchar_t(c));
    }
  }
  return out;
}

wchar_t fold_case(wchar_t c) {
  const uint32_t u = uint32_t(c);
  // ASCII is folded by hand.
  if (u < 0x80) return (u >= 'A' && u <= 'Z') ? wchar_t(u + 32) : c;
  // In Latin-1, C0–DE fold by +32, except D7, which is the multiplication sign.
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return wchar_t(u + 32);
  if (u >= 0x100 && u <= 0x17F) {
    if (u == 0x130 || u == 0x131) return L'i';
    if (u == 0x178) return wchar_t(0xFF);
    const bool odd_upper = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
    if (odd_upper) return (u & 1) ? wchar_t(u + 1) : c;
    if (u == 0x138 || u == 0x149 || u == 0x17F) return c;
    return (u & 1) ? c : wchar_t(u + 1);
  }
  // Greek capitals fold by +32, skipping 3A2, which is unassigned.
  if (u >= 0x391 && u <= 0x3A9 && u != 0x3A2) return wchar_t(u + 32);
  // In Cyrillic, 410–42F fold by +32 and 400–40F by +80, into 450–45F.
  if (u >= 0x410 && u <= 0x42F) return wchar_t(u + 32);
  if (u >= 0x400 && u <= 0x40F) return wchar_t(u + 80);
  // Everything else is left to towlower.
  return wchar_t(std::towlower(wint_t(c)));
}

std::wstring fold_case(const std::wstring& text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = fold_case(c);
  return out;
}

}  // namespace win32
