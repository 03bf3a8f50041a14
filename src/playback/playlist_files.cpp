// Reading M3U, M3U8 and PLS play lists.
#include "playback/playlist_files.h"

#include "playback/play_entry.h"

#include "platform/win32/win32.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

const std::array<const wchar_t*, 17> g_scan_extensions = {
    L".mp3", L".wav", L".ogg", L".oga", L".flac", L".m4a", L".m4b", L".wma", L".aac",
    L".opus", L".aiff", L".ape", L".wv", L".mid", L".midi", L".dff", L".dsf"};

namespace {

// Play lists made on Windows separate folders with '\'; here that is '/'.
std::wstring with_slashes(std::wstring path) {
  for (wchar_t& c : path)
    if (c == L'\\') c = L'/';
  return path;
}

// The folders one reading has listed: a list naming a folder many times has it listed
// once, and each later line gives the same files at once.
using FolderScans = std::unordered_map<std::wstring, std::vector<std::wstring>>;

// One line of a play list, made into entries: a URL as it is, a relative path below
// the play list's own folder, a folder as the audio files in it.
void resolve_line(const std::wstring& line, const std::wstring& base, std::vector<std::wstring>& entries,
                  FolderScans& scans) {
  std::wstring entry;
  if (is_url(line.c_str())) {
    entry = line;
  } else if (line[0] == L'/' || (line.size() >= 3 && line[1] == L':')) {
    entry = line;  // absolute here, or a drive path kept for what it is
  } else {
    entry = base + with_slashes(line);
  }
  const DWORD attributes = GetFileAttributesW(entry.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    auto [scan, first] = scans.try_emplace(entry);
    if (first) scan_folder_recursive(entry, scan->second, 0);
    entries.insert(entries.end(), scan->second.begin(), scan->second.end());
  } else
    entries.push_back(entry);
}

std::wstring base_of(const std::wstring& playlist_path) {
  const size_t sep = playlist_path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? std::wstring() : playlist_path.substr(0, sep + 1);
}

bool convert(UINT code_page, DWORD flags, const std::string& bytes, std::wstring* text) {
  const int n = MultiByteToWideChar(code_page, flags, bytes.data(), int(bytes.size()), nullptr, 0);
  if (n <= 0) return false;
  text->assign(size_t(n), L'\0');
  return MultiByteToWideChar(code_page, flags, bytes.data(), int(bytes.size()), text->data(), n) == n;
}

}  // namespace

std::wstring extension_of(const std::wstring& path) {
  const size_t dot = path.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : path.substr(dot);
}

bool is_scan_extension(const std::wstring& ext) {
  const std::wstring lowered = win32::fold_case(ext);
  for (const wchar_t* scan : g_scan_extensions)
    if (lowered == scan) return true;
  return false;
}

bool is_playlist_file(const std::wstring& path) {
  const std::wstring ext = win32::fold_case(extension_of(path));
  return ext == L".m3u" || ext == L".m3u8" || ext == L".pls";
}

std::wstring path_in_folder(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && (folder.back() == L'/' || folder.back() == L'\\')) return folder + name;
  return folder + L"/" + name;
}

std::vector<std::wstring> load_playlist_file(const std::wstring& path, const PlaylistReading& reading) {
  const std::wstring ext = extension_of(path);
  if (ext.empty()) return {};
  return win32::fold_case(ext) == L".pls" ? read_pls_playlist(path, reading) : read_m3u_playlist(path, reading);
}

std::vector<std::wstring> read_m3u_playlist(const std::wstring& path, const PlaylistReading& reading) {
  std::vector<std::wstring> entries;
  std::FILE* file = win32::open_regular_file(path);  // a FIFO is not waited on
  if (!file) return entries;
  const std::wstring base = base_of(path);
  FolderScans scans;
  unsigned char bom[3] = {};
  if (std::fread(bom, 1, 3, file) != 3 || bom[0] != 0xEF || bom[1] != 0xBB || bom[2] != 0xBF)
    std::rewind(file);
  char buffer[4096];  // a longer line comes in pieces
  while (entries.size() < reading.limit && !(reading.stop && *reading.stop) && std::fgets(buffer, sizeof buffer, file)) {
    std::string line(buffer);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    line.erase(0, first);
    line.erase(line.find_last_not_of("\t\n\r ") + 1);
    if (line.empty() || line[0] == '#') continue;
    std::wstring text;
    // Each line on its own: old lists mix Windows-1252 lines in with UTF-8 ones.
    if (!convert(CP_UTF8, MB_ERR_INVALID_CHARS, line, &text) && !convert(CP_WINDOWS_1252, 0, line, &text))
      continue;
    resolve_line(text, base, entries, scans);
  }
  std::fclose(file);
  return entries;
}

std::vector<std::wstring> read_pls_playlist(const std::wstring& path, const PlaylistReading& reading) {
  std::vector<std::wstring> entries;
  const std::wstring base = base_of(path);
  FolderScans scans;
  for (int n = 1; n <= 1000 && entries.size() < reading.limit && !(reading.stop && *reading.stop); ++n) {
    wchar_t value[4096];
    const std::wstring key = L"File" + std::to_wstring(n);
    GetPrivateProfileStringW(L"playlist", key.c_str(), L"", value, 4096, path.c_str());
    if (!value[0]) break;
    resolve_line(value, base, entries, scans);
  }
  return entries;
}
