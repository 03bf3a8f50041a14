// Open and Add Folder: chosen files and folders become the play list.
#include "app/main_window.h"
#include "app/open_commands.h"
#include "app/playlist_fill.h"

#include "core/localisation.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/speech_queue.h"
#include "platform/win32/win32.h"
#include "playback/play_entry.h"
#include "playback/playlist_files.h"

#include <algorithm>
#include <cwchar>

const wchar_t g_open_dialog_filter[] =
    L"All Supported\0"
    L"*.mp3;*.mp2;*.mp1;*.wav;*.ogg;*.oga;*.flac;*.m4a;*.m4b;*.m4r;*.mp4;*.wma;*.wmv;*.aac;*.opus;*.aiff;"
    L"*.aif;*.ape;*.wv;*.alac;*.mid;*.midi;*.rmi;*.kar;*.dff;*.dsf;*.cda;*.mod;*.s3m;*.xm;*.it;*.mtm;*.umx;"
    L"*.m3u;*.m3u8;*.pls\0"
    L"Audio Files\0"
    L"*.mp3;*.mp2;*.mp1;*.wav;*.ogg;*.oga;*.flac;*.m4a;*.m4b;*.m4r;*.mp4;*.wma;*.aac;*.opus;*.aiff;*.aif;"
    L"*.ape;*.wv;*.alac;*.mid;*.midi;*.rmi;*.kar;*.dff;*.dsf;*.cda;*.mod;*.s3m;*.xm;*.it;*.mtm;*.umx\0"
    L"Video Files\0*.wmv;*.mp4\0"
    L"Playlists\0*.m3u;*.m3u8;*.pls\0"
    L"All Files (*.*)\0*.*\0";

namespace {

constexpr DWORD kOpenBufferChars = 32768;

// Ordinal order of UTF-16 code units, as the sorted folder list has always had.
bool utf16_less(const std::wstring& a, const std::wstring& b) {
  return win32::to_utf16(a) < win32::to_utf16(b);
}

}  // namespace

namespace {

// A FIFO named like a play list is never read: it stays an entry, which the open then
// refuses with its message instead of the start waiting on it.
bool readable_playlist(const std::wstring& path) { return is_playlist_file(path) && !win32::is_special_file(path); }

}  // namespace

void append_entries_of(const std::wstring& path, std::vector<std::wstring>& entries, const PlaylistReading& reading) {
  if (readable_playlist(path)) {
    std::vector<std::wstring> listed = load_playlist_file(path, reading);
    entries.insert(entries.end(), std::make_move_iterator(listed.begin()), std::make_move_iterator(listed.end()));
  } else {
    entries.push_back(path);
  }
}

void replace_playlist_and_play(std::vector<std::wstring> entries, int index) {
  // The entry being left keeps its position under its own path; only then is no entry
  // current, so that nothing is kept under the name of the entry that takes its index.
  save_left_entry_position();
  cancel_playlist_fill();
  g_current_index = -1;
  g_playlist = std::move(entries);
  if (g_playlist.empty()) return;
  play_index(index, true);
}

void cmd_open_files() {
  std::wstring buffer(kOpenBufferChars, L'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = g_main_window;
  ofn.lpstrFilter = g_open_dialog_filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = kOpenBufferChars;
  ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  if (!GetOpenFileNameW(&ofn)) return;

  std::vector<std::wstring> entries;
  int index = 0;
  const std::wstring first(buffer.c_str());
  const wchar_t* name = buffer.c_str() + first.size() + 1;
  std::vector<std::wstring> chosen;
  if (*name) {
    // Several files: the folder, then each name.
    for (; *name; name += std::wcslen(name) + 1) chosen.push_back(path_in_folder(first, name));
  } else if (readable_playlist(first)) {
    chosen.push_back(first);
  }
  if (!chosen.empty()) {
    // A long play list plays its first entry now and is read on meanwhile.
    FirstEntries at_once = first_entries_of(chosen);
    const std::vector<std::wstring> known = at_once.complete ? std::vector<std::wstring>() : at_once.entries;
    replace_playlist_and_play(std::move(at_once.entries), 0);
    if (!at_once.complete) fill_playlist_later(std::move(chosen), known);
    return;
  } else if (g_load_folder) {
    index = list_folder_for_file(first, entries);
  } else {
    entries.push_back(first);
  }
  replace_playlist_and_play(std::move(entries), index);
}

void cmd_add_folder() {
  wchar_t display_name[MAX_PATH] = {};
  BROWSEINFOW info{};
  info.hwndOwner = g_main_window;
  info.pszDisplayName = display_name;
  info.lpszTitle = tr("Select folder to add to playlist");
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (!chosen) return;
  std::wstring folder(kOpenBufferChars, L'\0');
  const bool have_path = SHGetPathFromIDListW(chosen, folder.data());
  CoTaskMemFree(chosen);
  if (!have_path) return;
  folder.resize(std::wstring(folder.c_str()).size());

  std::vector<std::wstring> files;
  scan_folder_recursive(folder, files, 0);
  std::sort(files.begin(), files.end(), utf16_less);
  if (files.empty()) {
    speak_text(tr_utf8("No audio files found"), true);
    return;
  }
  const size_t count = files.size();
  replace_playlist_and_play(std::move(files), 0);
  speak_text(std::to_string(count) + " " + tr_utf8("files loaded"), true);
}
