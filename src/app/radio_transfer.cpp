// Favourites in and out of playlist files, from the Favorites page's Import and Export.
#include "app/radio_dialog.h"

#include "core/localisation.h"
#include "core/speech_queue.h"
#include "platform/win32/win32.h"
#include "radio/favorites_files.h"
#include "radio/radio_favorites.h"

#include <cwchar>
#include <string>

namespace {

// Paths here are not held to Windows' 260 characters.
constexpr DWORD kPathBufferChars = 32768;

// Formats a translated pattern holding one %d; if swprintf fails (its output would not fit in 256
// characters), the pattern is returned unformatted so something is still spoken.
std::wstring with_count(const char* key, int count) {
  wchar_t text[256];
  const int n = std::swprintf(text, 256, tr(key), count);
  return n < 0 ? std::wstring(tr(key)) : std::wstring(text, static_cast<size_t>(n));
}

}  // namespace

void import_favorites(HWND dialog) {
  // The buffer starts all nulls, so the chooser opens with no file name; the chosen path is
  // written into it, and c_str() stops at the null that ends it.
  std::wstring file(kPathBufferChars, L'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = dialog;
  ofn.lpstrFilter =
      L"Playlist Files\0*.m3u;*.m3u8;*.pls\0M3U Playlists\0*.m3u;*.m3u8\0PLS Playlists\0*.pls\0"
      L"All Files (*.*)\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = kPathBufferChars;
  ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  if (!GetOpenFileNameW(&ofn)) return;
  const int stored = import_station_playlist(file.c_str());
  // Only a count of 0 is treated as nothing imported; otherwise the list is refilled and the count
  // spoken.
  if (stored == 0) {
    speak_text(tr_utf8("No stations found to import"));
    return;
  }
  refresh_favorites_list(dialog);
  speak_wide(with_count("Imported %d stations", stored));
}

void export_favorites(HWND dialog) {
  if (g_radio_favorites.empty()) {
    speak_text(tr_utf8("No favorites to export"));
    return;
  }
  std::wstring file(kPathBufferChars, L'\0');
  // The 19-character default name is written at the front of the buffer; the nulls behind it end
  // the string, and lpstrDefExt adds ".m3u" to a typed name that has no extension.
  file.replace(0, 19, L"radio_favorites.m3u");
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = dialog;
  ofn.lpstrFilter = L"M3U Playlist\0*.m3u\0All Files (*.*)\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = kPathBufferChars;
  ofn.lpstrDefExt = L"m3u";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  if (!GetSaveFileNameW(&ofn)) return;
  // Success is told only of a file that is there whole; anything less is an error.
  if (!export_station_playlist(file.c_str(), g_radio_favorites)) {
    MessageBoxW(dialog, tr("Failed to write file"), tr("Internet Radio"), MB_ICONERROR);
    return;
  }
  // The count spoken is the number of favourites in memory at export time.
  speak_wide(with_count("Exported %d stations", static_cast<int>(g_radio_favorites.size())));
}
