#include "core/text_utils.h"

#include "core/main_window_handles.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_window.h"

#include <cwchar>
#include <cwctype>

HWND message_owner_window() {
  if (HWND active = GetActiveWindow()) return active;
  return g_main_window.load(std::memory_order_relaxed);
}

std::wstring format_seconds(double seconds) {
  // Truncated towards zero; NaN and values past the 32-bit range count as 0 and the largest.
  double clamped = seconds > 0 ? seconds : 0.0;
  if (clamped > 2147483647.0) clamped = 2147483647.0;
  const int s = static_cast<int>(clamped);
  const int hours = s / 3600;
  wchar_t text[32];
  if (hours > 0)
    std::swprintf(text, 32, L"%d:%02d:%02d", hours, (s % 3600) / 60, s % 60);
  else
    std::swprintf(text, 32, L"%d:%02d", s / 60, s % 60);
  return text;
}

std::wstring file_name_of(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

// Both stop at the first NUL, as the C strings they mostly come from do.
std::wstring utf8_to_wide(const std::string& utf8) { return win32::utf8_to_wstring(utf8.c_str()); }

std::string wide_to_utf8(const std::wstring& text) { return win32::wstring_to_utf8(text.c_str()); }

bool is_https_url(const std::wstring& url) {
  static const wchar_t prefix[] = L"https://";
  if (url.size() < 8) return false;
  for (size_t i = 0; i < 8; ++i)
    if (static_cast<wchar_t>(std::towlower(url[i])) != prefix[i]) return false;
  return true;
}
