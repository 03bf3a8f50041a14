// Clocks: tick counts, system and local times, file times.
#include "platform/win32/win32_system.h"

#include <time.h>

#include <thread>

namespace {

// 11644473600 seconds, that is 134774 days of 86400 seconds, times 10^7 ticks of 100 ns each:
// FILETIME counts from 1601, time_t from 1970.
constexpr ULONGLONG kUnixEpochIn100ns = 116444736000000000ULL;  // 1601 -> 1970

// CLOCK_MONOTONIC is not moved when the wall clock is set; nanoseconds are truncated to whole
// milliseconds.
ULONGLONG monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ULONGLONG(ts.tv_sec) * 1000 + ULONGLONG(ts.tv_nsec) / 1000000;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day is the year's last and doy needs no leap test;
  // an era is 400 years of 146097 days, and 719468 is the day count from 0000-03-01 to 1970-01-01.
  // For 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 -
  // 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of days_from_civil; mp counts months from March. For z = 0: z becomes 719468, era 4,
// doe 135080, yoe 369, doy 306, mp 10, so d = 1, m = 1 and y = 1969 + 1 = 1970.
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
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

void fill_system_time(const tm& t, long nanoseconds, SYSTEMTIME* out) {
  out->wYear = WORD(t.tm_year + 1900);
  out->wMonth = WORD(t.tm_mon + 1);
  out->wDayOfWeek = WORD(t.tm_wday);
  out->wDay = WORD(t.tm_mday);
  out->wHour = WORD(t.tm_hour);
  out->wMinute = WORD(t.tm_min);
  // A leap second, tm_sec 60, is held at 59, the highest second SystemTimeToFileTime accepts.
  out->wSecond = WORD(t.tm_sec > 59 ? 59 : t.tm_sec);
  out->wMilliseconds = WORD(nanoseconds / 1000000);
}

}  // namespace

// Truncated to 32 bits, it wraps to 0 after 2^32 ms, about 49.7 days.
DWORD GetTickCount() { return DWORD(monotonic_ms()); }

ULONGLONG GetTickCount64() { return monotonic_ms(); }

void Sleep(DWORD ms) {
  // Zero gives up the rest of the time slice instead of sleeping.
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
  // A value with the top bit set would be negative as a signed count and is refused.
  if (value >> 63) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const ULONGLONG ticks_per_day = 864000000000ULL;
  const int64_t days_since_1601 = int64_t(value / ticks_per_day);
  const ULONGLONG rest = value % ticks_per_day;
  // days_from_civil(1601, 1, 1) is -134774, so days counts from 1970 as civil_from_days expects.
  const int64_t days = days_since_1601 + days_from_civil(1601, 1, 1);
  int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  // The same upper year SystemTimeToFileTime checks.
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

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* file_time) {
  // February gets 29 days here; a 29th outside a leap year is refused below.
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
  // The time was whole milliseconds, so the sub-millisecond ticks are always zero.
  const ULONGLONG value = ms * 10000ULL;
  file_time->dwLowDateTime = DWORD(value);
  file_time->dwHighDateTime = DWORD(value >> 32);
  return TRUE;
}
