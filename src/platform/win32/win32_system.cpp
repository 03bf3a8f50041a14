// Last error, clocks, the command line, modules over dlopen, and text conversion.
#include "platform/win32/win32_system.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Per thread, as on Windows, so one thread's failure does not overwrite another's code.
thread_local DWORD t_last_error = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() { return t_last_error; }

void SetLastError(DWORD error) { t_last_error = error; }

namespace win32 {

// Any errno not listed becomes ERROR_GEN_FAILURE; several errno values share one Windows code,
// e.g. EISDIR and EPERM give ERROR_ACCESS_DENIED.
void set_last_error_from_errno(int error) {
  DWORD code = ERROR_GEN_FAILURE;
  switch (error) {
    case 0: code = ERROR_SUCCESS; break;
    case ENOENT: code = ERROR_FILE_NOT_FOUND; break;
    case ENOTDIR: code = ERROR_PATH_NOT_FOUND; break;
    case EACCES:
    case EPERM:
    case EISDIR: code = ERROR_ACCESS_DENIED; break;
    case EEXIST: code = ERROR_ALREADY_EXISTS; break;
    case ENOTEMPTY: code = ERROR_DIR_NOT_EMPTY; break;
    case ENOMEM: code = ERROR_NOT_ENOUGH_MEMORY; break;
    case ENOSPC:
    case EDQUOT: code = ERROR_DISK_FULL; break;
    case ENAMETOOLONG: code = ERROR_FILENAME_EXCED_RANGE; break;
    case EINVAL: code = ERROR_INVALID_PARAMETER; break;
    case EXDEV: code = ERROR_NOT_SAME_DEVICE; break;
    case EROFS: code = ERROR_WRITE_PROTECT; break;
    case EBUSY:
    case ETXTBSY: code = ERROR_SHARING_VIOLATION; break;
    case EMFILE:
    case ENFILE: code = ERROR_TOO_MANY_OPEN_FILES; break;
    case EBADF: code = ERROR_INVALID_HANDLE; break;
    case EPIPE: code = ERROR_BROKEN_PIPE; break;
    case ETIMEDOUT: code = ERROR_TIMEOUT; break;
    case ENOSYS:
    case EOPNOTSUPP: code = ERROR_NOT_SUPPORTED; break;
    default: break;
  }
  SetLastError(code);
}

}  // namespace win32

// ---------------------------------------------------------------------------
// Clocks

namespace {

// 11644473600 seconds (134774 days) expressed in 100 ns ticks.
constexpr ULONGLONG kUnixEpochIn100ns = 116444736000000000ULL;  // 1601 -> 1970

// CLOCK_MONOTONIC, so changes to the wall clock do not move it; sub-millisecond parts are dropped.
ULONGLONG monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ULONGLONG(ts.tv_sec) * 1000 + ULONGLONG(ts.tv_nsec) / 1000000;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so a leap day falls last; an era is 400 years, or 146097 days.
  // Worked: 1970-01-01 gives y 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 -
  // 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  // The inverse: days are shifted to start on 0000-03-01, and negative counts are rounded down to
  // the earlier era before the split.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// A leap second (60) is reported as 59, and milliseconds are truncated.
void fill_system_time(const tm& t, long nanoseconds, SYSTEMTIME* out) {
  out->wYear = WORD(t.tm_year + 1900);
  out->wMonth = WORD(t.tm_mon + 1);
  out->wDayOfWeek = WORD(t.tm_wday);
  out->wDay = WORD(t.tm_mday);
  out->wHour = WORD(t.tm_hour);
  out->wMinute = WORD(t.tm_min);
  out->wSecond = WORD(t.tm_sec > 59 ? 59 : t.tm_sec);
  out->wMilliseconds = WORD(nanoseconds / 1000000);
}

}  // namespace

// The 64-bit count cut to 32 bits wraps after about 49.7 days.
DWORD GetTickCount() { return DWORD(monotonic_ms()); }

ULONGLONG GetTickCount64() { return monotonic_ms(); }

// Sleep(0) only gives up the rest of the time slice.
void Sleep(DWORD ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void GetLocalTime(SYSTEMTIME* time) {
  if (!time) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  fill_system_time(t, ts.tv_nsec, time);
}

void GetSystemTime(SYSTEMTIME* time) {
  if (!time) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  gmtime_r(&ts.tv_sec, &t);
  fill_system_time(t, ts.tv_nsec, time);
}

// FILETIME counts 100 ns ticks since 1601 and is split into two 32-bit halves.
void GetSystemTimeAsFileTime(FILETIME* time) {
  if (!time) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const ULONGLONG value =
      kUnixEpochIn100ns + ULONGLONG(ts.tv_sec) * 10000000ULL + ULONGLONG(ts.tv_nsec) / 100;
  time->dwLowDateTime = DWORD(value);
  time->dwHighDateTime = DWORD(value >> 32);
}

BOOL FileTimeToSystemTime(const FILETIME* file_time, SYSTEMTIME* system_time) {
  if (!file_time || !system_time) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const ULONGLONG value =
      (ULONGLONG(file_time->dwHighDateTime) << 32) | file_time->dwLowDateTime;
  // A value with the top bit set is refused.
  if (value >> 63) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const ULONGLONG ticks_per_day = 864000000000ULL;
  const int64_t days_since_1601 = int64_t(value / ticks_per_day);
  const ULONGLONG rest = value % ticks_per_day;
  // days_from_civil(1601, 1, 1) is -134774, so this turns days since 1601 into days since 1970.
  const int64_t days = days_since_1601 + days_from_civil(1601, 1, 1);
  int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  if (y > 30827) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  system_time->wYear = WORD(y);
  system_time->wMonth = WORD(m);
  system_time->wDay = WORD(d);
  // 1970-01-01 was a Thursday.
  system_time->wDayOfWeek = WORD(((days % 7) + 11) % 7);
  const ULONGLONG ms = rest / 10000;
  system_time->wHour = WORD(ms / 3600000);
  system_time->wMinute = WORD(ms / 60000 % 60);
  system_time->wSecond = WORD(ms / 1000 % 60);
  system_time->wMilliseconds = WORD(ms % 1000);
  return TRUE;
}

// wDayOfWeek is not read. The month table allows 29 February for every year, and the leap-year
// test below then refuses it outside leap years.
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* file_time) {
  static const unsigned kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (!st || !file_time || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 ||
      st->wMonth > 12 || st->wDay < 1 || st->wDay > kDaysInMonth[st->wMonth - 1] ||
      st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool leap = (st->wYear % 4 == 0 && st->wYear % 100 != 0) || st->wYear % 400 == 0;
  if (st->wMonth == 2 && st->wDay == 29 && !leap) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t days = days_from_civil(st->wYear, st->wMonth, st->wDay) -
                       days_from_civil(1601, 1, 1);
  const ULONGLONG ms = ULONGLONG(days) * 86400000ULL + ULONGLONG(st->wHour) * 3600000ULL +
                       ULONGLONG(st->wMinute) * 60000ULL + ULONGLONG(st->wSecond) * 1000ULL +
                       st->wMilliseconds;
  const ULONGLONG value = ms * 10000ULL;
  file_time->dwLowDateTime = DWORD(value);
  file_time->dwHighDateTime = DWORD(value >> 32);
  return TRUE;
}

DWORD GetCurrentProcessId() { return DWORD(getpid()); }

// ---------------------------------------------------------------------------
// Text conversion

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Surrogate code units are not code points, so they count as invalid too.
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
    if (b < 0x80) {
      out.push_back(wchar_t(b));
      ++i;
      continue;
    }
    int extra = 0;
    uint32_t c = 0;
    // The narrowed bounds for E0, ED, F0 and F4 refuse overlong forms, surrogates and values above
    // U+10FFFF at the second byte.
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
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
      // C0, C1, F5..FF and stray continuation bytes cannot start a sequence.
      out.push_back(wchar_t(escape ? 0xDC00 + b : kReplacement));
      all_valid = false;
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      const unsigned char lo = k == 0 ? low : 0x80;
      const unsigned char hi = k == 0 ? high : 0xBF;
      if (j >= n || s[j] < lo || s[j] > hi) {
        ok = false;
        break;
      }
      c = (c << 6) | (s[j] & 0x3F);
    }
    if (ok) {
      out.push_back(wchar_t(c));
    } else if (escape) {
      out.push_back(wchar_t(0xDC00 + b));  // the bytes after it are read again
      all_valid = false;
      j = i + 1;
    } else {
      out.push_back(wchar_t(kReplacement));
      all_valid = false;
    }
    i = j;
  }
  return all_valid;
}

// Does no checks; callers pass only valid code points.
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
  // Without `unescape`, a surrogate, escapes included, becomes U+FFFD (EF BF BD) and the result is
  // false; with it, each escape becomes its one raw byte.
  bool all_valid = true;
  out.reserve(out.size() + n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = uint32_t(s[i]);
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

// The ANSI, OEM and thread pages are all treated as UTF-8.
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

int single_byte_from_wide(CodePage page, uint32_t c) {
  if (c < 0x80) return int(c);
  if (page == CodePage::Latin1) return c <= 0xFF ? int(c) : -1;
  if (c >= 0xA0 && c <= 0xFF) return int(c);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == c) return 0x80 + i;
  return -1;
}

}  // namespace

// With length -1, the terminating NUL is converted and counted. A wide_size of 0 asks for the
// needed size. A buffer too small gets a partial copy, the result is 0, and the error is
// ERROR_INSUFFICIENT_BUFFER.
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR text, int length, LPWSTR wide,
                        int wide_size) {
  if (!text || length == 0 || length < -1 || wide_size < 0 || (wide_size > 0 && !wide)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const CodePage page = code_page_kind(code_page);
  if (page == CodePage::Unknown) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // MB_PRECOMPOSED is accepted for the single-byte pages but changes nothing.
  const DWORD allowed = code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS
                                             : (MB_ERR_INVALID_CHARS | MB_PRECOMPOSED);
  if (flags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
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
  if (wide_size == 0) return int(out.size());
  if (out.size() > size_t(wide_size)) {
    std::memcpy(wide, out.data(), size_t(wide_size) * sizeof(wchar_t));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(wide, out.data(), out.size() * sizeof(wchar_t));
  return int(out.size());
}

// Sizes work as in MultiByteToWideChar. For UTF-8 a default character may not be given. For the
// single-byte pages, an unmappable character becomes the first byte of `default_char`, or '?'.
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
  const size_t n = length == -1 ? std::wcslen(wide) + 1 : size_t(length);
  std::string out;
  bool valid = true;
  if (page == CodePage::Utf8) {
    // MB_ERR_INVALID_CHARS is taken to mean the same as WC_ERR_INVALID_CHARS here.
    if (flags & ~DWORD(WC_ERR_INVALID_CHARS | MB_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    if (default_char || used_default_char) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    valid = encode_utf8(wide, n, out);
    if (!valid && (flags & (WC_ERR_INVALID_CHARS | MB_ERR_INVALID_CHARS))) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    // Accepted and otherwise ignored, since no best-fit mapping is done.
    const DWORD kNoBestFit = 0x400;
    if (flags & ~kNoBestFit) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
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

// Invalid sequences become U+FFFD.
std::wstring utf8_to_wstring(const std::string& text) {
  std::wstring out;
  decode_utf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
  return out;
}

// Undoes the escapes, so a path survives the round trip: byte FF becomes U+DCFF in path_to_wstring
// and FF again here.
std::string wstring_to_utf8(const std::wstring& text) {
  std::string out;
  encode_utf8(text.data(), text.size(), out, true);
  return out;
}

std::wstring path_to_wstring(const std::string& bytes) {
  std::wstring out;
  decode_utf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out, true);
  return out;
}

// Escapes and other lone surrogates become U+FFFD, for text shown to people.
std::wstring display_text(const std::wstring& text) {
  std::wstring out = text;
  for (wchar_t& c : out)
    if (!valid_code_point(uint32_t(c))) c = wchar_t(kReplacement);
  return out;
}

// Code points above U+FFFF become pairs: U+1F600 minus 0x10000 is 0xF600, giving D800|0x3D = D83D
// and DC00|0x200 = DE00.
std::u16string to_utf16(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t w : text) {
    uint32_t c = uint32_t(w);
    if (!valid_code_point(c) && !is_escape(c)) c = kReplacement;  // an escape goes as its unit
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

// A high surrogate followed by a low one is joined. Other surrogates become U+FFFD, except the
// escape range, which passes through, so to_utf16 and from_utf16 keep escapes. A null pointer
// gives an empty string.
std::wstring from_utf16(const char16_t* text, size_t units) {
  std::wstring out;
  if (!text) return out;
  out.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    const uint32_t c = text[i];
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
  if (u < 0x80) return (u >= 'A' && u <= 'Z') ? wchar_t(u + 32) : c;
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return wchar_t(u + 32);
  if (u >= 0x100 && u <= 0x17F) {
    if (u == 0x130 || u == 0x131) return L'i';
    if (u == 0x178) return wchar_t(0xFF);
    const bool odd_upper = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
    if (odd_upper) return (u & 1) ? wchar_t(u + 1) : c;
    if (u == 0x138 || u == 0x149 || u == 0x17F) return c;
    return (u & 1) ? c : wchar_t(u + 1);
  }
  if (u >= 0x391 && u <= 0x3A9 && u != 0x3A2) return wchar_t(u + 32);
  if (u >= 0x410 && u <= 0x42F) return wchar_t(u + 32);
  if (u >= 0x400 && u <= 0x40F) return wchar_t(u + 80);
  return wchar_t(std::towlower(wint_t(c)));
}

std::wstring fold_case(const std::wstring& text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = fold_case(c);
  return out;
}

}  // namespace win32

// ---------------------------------------------------------------------------
// Command line

namespace {

// Guards g_arguments, g_arguments_set and g_command_lines.
std::mutex g_command_line_mutex;
std::vector<std::string> g_arguments;
bool g_arguments_set = false;
// Every command line handed out stays valid for the life of the process.
std::list<std::wstring> g_command_lines;

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The program name has no escapes on Windows: it is quoted whole, and cannot hold a quote.
std::wstring quote_program_name(std::wstring name) {
  std::erase(name, L'"');
  if (!name.empty() && name.find_first_of(L" \t") == std::wstring::npos) return name;
  return L"\"" + name + L"\"";
}

std::wstring quote_argument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // Backslashes before the closing quote are doubled so that they stay backslashes.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

// NUL-separated. The final NUL adds no empty argument, but an empty argument in the middle is
// kept; an unreadable file gives none.
std::vector<std::string> read_proc_cmdline() {
  std::vector<std::string> args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

std::wstring build_command_line(const std::vector<std::string>& args) {
  std::wstring line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring wide = win32::path_to_wstring(args[i]);
    if (i > 0) line.push_back(L' ');
    line += i == 0 ? quote_program_name(wide) : quote_argument(wide);
  }
  return line;
}

// readlink neither NUL-terminates nor reports truncation, so a result that fills the buffer is
// retried with a buffer twice as large. Empty on failure.
std::string executable_path() {
  std::string path(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return std::string();
    if (size_t(n) < path.size()) {
      path.resize(size_t(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Outside the program name, 2n backslashes before a quote give n backslashes and the quote toggles
// quoting; 2n+1 give n backslashes and a literal quote; backslashes before anything else stay as
// they are. Example: a\\"b c" gives the one argument a\b c.
std::vector<std::wstring> parse_command_line(const wchar_t* p) {
  std::vector<std::wstring> args;
  // The program name: up to the closing quote, or up to a blank; no escapes.
  std::wstring program;
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') program.push_back(*p++);
    if (*p == L'"') ++p;
  } else {
    while (*p && !is_blank(*p)) program.push_back(*p++);
  }
  args.push_back(program);
  for (;;) {
    while (is_blank(*p)) ++p;
    if (!*p) break;
    std::wstring arg;
    bool quoted = false;
    while (*p && (quoted || !is_blank(*p))) {
      if (*p == L'\\') {
        size_t count = 0;
        while (*p == L'\\') {
          ++count;
          ++p;
        }
        if (*p == L'"') {
          arg.append(count / 2, L'\\');
          if (count % 2) {
            arg.push_back(L'"');
            ++p;
          }
        } else {
          arg.append(count, L'\\');
        }
      } else if (*p == L'"') {
        if (quoted && p[1] == L'"') {
          arg.push_back(L'"');  // "" inside quotes is a literal quote
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
      } else {
        arg.push_back(*p++);
      }
    }
    args.push_back(arg);
  }
  return args;
}

}  // namespace

namespace win32 {

// Stops at the first null argv entry. Each call adds a new line for GetCommandLineW and leaves the
// earlier ones in place.
void set_process_arguments(int argc, char** argv) {
  std::lock_guard<std::mutex> lock(g_command_line_mutex);
  g_arguments.clear();
  for (int i = 0; i < argc && argv && argv[i]; ++i) g_arguments.emplace_back(argv[i]);
  g_arguments_set = true;
  g_command_lines.push_back(build_command_line(g_arguments));
}

}  // namespace win32

// Without set_process_arguments, the arguments come from /proc. The line is built once and then
// reused.
LPWSTR GetCommandLineW() {
  std::lock_guard<std::mutex> lock(g_command_line_mutex);
  if (g_command_lines.empty()) {
    if (!g_arguments_set) g_arguments = read_proc_cmdline();
    g_command_lines.push_back(build_command_line(g_arguments));
  }
  return g_command_lines.back().data();
}

// One malloc block: a null-ended pointer array followed by the strings it points into, so
// LocalFree releases it in one call. An empty or null line gives the executable's path as the only
// argument.
LPWSTR* CommandLineToArgvW(LPCWSTR command_line, int* count) {
  if (!count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::wstring> args;
  if (!command_line || !*command_line) {
    args.push_back(win32::path_to_wstring(executable_path()));
  } else {
    args = parse_command_line(command_line);
  }
  size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
  for (const auto& a : args) bytes += (a.size() + 1) * sizeof(wchar_t);
  auto* block = static_cast<LPWSTR*>(std::malloc(bytes));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* text = reinterpret_cast<wchar_t*>(block + args.size() + 1);
  for (size_t i = 0; i < args.size(); ++i) {
    block[i] = text;
    std::memcpy(text, args[i].c_str(), (args[i].size() + 1) * sizeof(wchar_t));
    text += args[i].size() + 1;
  }
  block[args.size()] = nullptr;
  *count = int(args.size());
  return block;
}

// Only LMEM_ZEROINIT is looked at; a request for 0 bytes is given 1, so success is a non-null
// pointer, which is also the handle.
HLOCAL LocalAlloc(UINT flags, size_t bytes) {
  void* memory = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1)
                                         : std::malloc(bytes ? bytes : 1);
  if (!memory) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return memory;
}

// Always returns null, the success value.
HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Modules

namespace {

// Guards every module variable below.
std::mutex g_module_mutex;
std::string g_dll_directory;
// Cookies start at 1 and are never reused; map order is the order of AddDllDirectory calls.
std::map<uintptr_t, std::string> g_user_dll_directories;  // cookie -> folder
uintptr_t g_next_dll_cookie = 1;
// 0 until SetDefaultDllDirectories succeeds. Then the DLL directory, the program's folder and the
// system search are used, and the AddDllDirectory folders are not.
DWORD g_default_dll_directories = 0;
// dlopen gives the same handle for a library opened again, so the count tracks the LoadLibraryW
// calls still to be freed.
std::map<void*, int> g_loaded_modules;  // LoadLibraryW handle -> open count
// Handles from LoadLibraryW or GetModuleHandleW; GetProcAddress and GetModuleFileNameW refuse any
// other handle except the program's.
std::set<void*> g_known_modules;        // handles GetModuleFileNameW may look into

// The program's global symbol scope, opened once.
void* program_handle() {
  static void* handle = dlopen(nullptr, RTLD_NOW);
  return handle;
}

bool ends_with_dll(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".dll";
}

// The file names a Windows module name may have here.
std::vector<std::string> module_file_names(const std::string& file) {
  std::vector<std::string> names{file};
  std::string stem;
  if (ends_with_dll(file)) {
    stem = file.substr(0, file.size() - 4);
  } else if (file.find('.') == std::string::npos) {
    stem = file;  // Windows adds ".dll" to a name without extension
  }
  if (!stem.empty()) {
    names.push_back("lib" + stem + ".so");
    names.push_back(stem + ".so");
  }
  return names;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Candidate paths in search order; a plain name at the end means "ask the system".
std::vector<std::string> module_candidates(const std::string& name) {
  std::vector<std::string> out;
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) {
    const std::string dir = name.substr(0, slash + 1);
    for (const auto& file : module_file_names(name.substr(slash + 1))) out.push_back(dir + file);
    return out;
  }
  const auto files = module_file_names(name);
  std::lock_guard<std::mutex> lock(g_module_mutex);
  const DWORD flags = g_default_dll_directories;
  std::vector<std::string> folders;
  if (!g_dll_directory.empty()) folders.push_back(g_dll_directory);
  if (flags & (LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
    for (const auto& entry : g_user_dll_directories) folders.push_back(entry.second);
  if (flags == 0 || (flags & (LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                              LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))) {
    const std::string exe = executable_path();
    if (!exe.empty()) folders.push_back(folder_of(exe));
  }
  for (const auto& folder : folders)
    for (const auto& file : files) out.push_back(folder + "/" + file);
  if (flags == 0 || (flags & (LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)))
    for (const auto& file : files) out.push_back(file);
  return out;
}

// Plain names skip the file check and go to dlopen as they are.
void* open_module(const std::string& name, int mode) {
  for (const auto& candidate : module_candidates(name)) {
    // Only look for files that are there, so a bad one does not hide the system's.
    if (candidate.find('/') != std::string::npos && access(candidate.c_str(), F_OK) != 0)
      continue;
    if (void* handle = dlopen(candidate.c_str(), mode)) return handle;
  }
  return nullptr;
}

// The main program's link map has an empty name, so it too falls back to the executable's path.
std::string module_path(void* handle) {
  if (handle == nullptr || handle == program_handle()) return executable_path();
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name)
    return executable_path();
  return map->l_name;
}

}  // namespace

// A null or empty path clears the folder. Trailing slashes are cut, but "/" stays "/".
BOOL SetDllDirectoryW(LPCWSTR path) {
  std::lock_guard<std::mutex> lock(g_module_mutex);
  g_dll_directory = path ? win32::wstring_to_utf8(path) : std::string();
  while (g_dll_directory.size() > 1 && g_dll_directory.back() == '/') g_dll_directory.pop_back();
  return TRUE;
}

// Zero and unknown bits are refused, so once set the search cannot return to the default of 0.
BOOL SetDefaultDllDirectories(DWORD flags) {
  const DWORD known = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                      LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
  if (flags == 0 || (flags & ~known)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(g_module_mutex);
  g_default_dll_directories = flags;
  return TRUE;
}

// Only absolute paths; whether the folder exists is not checked.
DLL_DIRECTORY_COOKIE AddDllDirectory(LPCWSTR path) {
  if (!path || path[0] != L'/') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_module_mutex);
  const uintptr_t cookie = g_next_dll_cookie++;
  g_user_dll_directories[cookie] = win32::wstring_to_utf8(path);
  return reinterpret_cast<DLL_DIRECTORY_COOKIE>(cookie);
}

BOOL RemoveDllDirectory(DLL_DIRECTORY_COOKIE cookie) {
  std::lock_guard<std::mutex> lock(g_module_mutex);
  if (g_user_dll_directories.erase(reinterpret_cast<uintptr_t>(cookie)) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

// Each success counts once here, matching the reference dlopen took, so each FreeLibrary gives
// back one.
HMODULE LoadLibraryW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* handle = open_module(win32::wstring_to_utf8(name), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_module_mutex);
  ++g_loaded_modules[handle];
  g_known_modules.insert(handle);
  return static_cast<HMODULE>(handle);
}

// A null module means the program's scope. The handle is checked under the lock, and dlsym runs
// after it. dlerror clears any older error, and a symbol whose value is null is reported as not
// found.
FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  void* handle = module ? static_cast<void*>(module) : program_handle();
  {
    std::lock_guard<std::mutex> lock(g_module_mutex);
    if (handle != program_handle() && !g_known_modules.count(handle)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  if (!name || IS_INTRESOURCE(name)) {  // ordinals do not exist here
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  dlerror();
  void* symbol = dlsym(handle, name);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return symbol;
}

// The program's handle is never closed. When a count reaches 0, the handle is forgotten, and
// GetProcAddress refuses it from then on.
BOOL FreeLibrary(HMODULE module) {
  void* handle = static_cast<void*>(module);
  if (handle && handle == program_handle()) return TRUE;
  std::lock_guard<std::mutex> lock(g_module_mutex);
  auto it = g_loaded_modules.find(handle);
  if (it == g_loaded_modules.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  dlclose(handle);
  if (--it->second == 0) {
    g_loaded_modules.erase(it);
    g_known_modules.erase(handle);
  }
  return TRUE;
}

// RTLD_NOLOAD finds only libraries already loaded. The handle becomes known but is not counted, so
// FreeLibrary refuses it unless LoadLibraryW also opened it.
HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return static_cast<HMODULE>(program_handle());
  void* handle = open_module(win32::wstring_to_utf8(name), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // RTLD_NOLOAD counted a reference; GetModuleHandleW takes none.
  dlclose(handle);
  std::lock_guard<std::mutex> lock(g_module_mutex);
  g_known_modules.insert(handle);
  return static_cast<HMODULE>(handle);
}

// A null module means the program. A path that fits is copied with its NUL, and its length without
// the NUL is returned. Otherwise size-1 characters and a NUL are written and `size` is returned
// with ERROR_INSUFFICIENT_BUFFER: a 10-character path returns 10 with size 11, and 9 characters
// plus NUL with size 10.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  void* handle = static_cast<void*>(module);
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_module_mutex);
    if (handle && handle != program_handle() && !g_known_modules.count(handle)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = module_path(handle);
  }
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::wstring wide = win32::path_to_wstring(path);
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (wide.size() < size) {
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    SetLastError(ERROR_SUCCESS);
    return DWORD(wide.size());
  }
  std::memcpy(buffer, wide.data(), (size - 1) * sizeof(wchar_t));
  buffer[size - 1] = L'\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}
