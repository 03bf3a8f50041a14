// Conversions between the layer's wide strings and Qt's, and mnemonic handling.
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_system.h"

#include <cwctype>

namespace win32 {

// What is shown is characters: the escapes of undecodable path bytes show as U+FFFD.
QString to_qstring(const std::wstring& text) { return QString::fromStdWString(display_text(text)); }

// A null pointer gives an empty QString rather than being read.
QString to_qstring(LPCWSTR text) { return text ? to_qstring(std::wstring(text)) : QString(); }

std::wstring from_qstring(const QString& text) { return text.toStdWString(); }

// Drops everything from the first tab (the shortcut), removes each single '&' and turns "&&" into
// '&'. For example, "Save &As\tCtrl+S" gives "Save As", "R&&D" gives "R&D", and a trailing lone
// '&' disappears.
QString strip_mnemonic(const QString& text) {
  QString shown = text;
  const qsizetype tab = shown.indexOf(QLatin1Char('\t'));
  if (tab >= 0) shown.truncate(tab);
  QString out;
  out.reserve(shown.size());
  for (qsizetype i = 0; i < shown.size(); ++i) {
    if (shown[i] == QLatin1Char('&')) {
      if (i + 1 < shown.size() && shown[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += shown[i];
  }
  return out;
}

// Returns the lowercased character after the first single '&' before any tab, or 0 when there is
// none. For example, "&File" gives 'f', "R&&D" gives 0, and a '&' that is the last character gives
// 0, since the loop stops one short of the end.
wchar_t mnemonic_of(const std::wstring& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == L'\t') break;
    if (text[i] != L'&') continue;
    if (text[i + 1] == L'&') {
      ++i;
      continue;
    }
    return static_cast<wchar_t>(std::towlower(text[i + 1]));
  }
  return 0;
}

// Copies at most max_count - 1 characters and always terminates. It returns the count copied
// without the terminator: "hello" into a buffer of 3 gives "he" and returns 2.
int copy_to_buffer(const std::wstring& text, LPWSTR buffer, int max_count) {
  if (!buffer || max_count <= 0) return 0;
  const int n = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(max_count - 1)));
  for (int i = 0; i < n; ++i) buffer[i] = text[i];
  buffer[n] = 0;
  return n;
}

}  // namespace win32
