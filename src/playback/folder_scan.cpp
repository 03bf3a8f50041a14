// Finding the audio files of a folder tree, and those next to one file.
#include "playback/playlist_files.h"

#include "platform/win32/win32.h"

namespace {

// Deeper trees are cut off rather than walked for ever.
constexpr int32_t kMaxScanDepth = 32;

bool is_dot_entry(const WIN32_FIND_DATAW& data) {
  const std::wstring name = data.cFileName;
  return name == L"." || name == L"..";
}

}  // namespace

void scan_folder_recursive(const std::wstring& folder, std::vector<std::wstring>& out, int32_t depth) {
  if (depth > kMaxScanDepth) return;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(path_in_folder(folder, L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // Links are never followed: a link back up the tree would never end.
    if (is_dot_entry(data) || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    const std::wstring path = path_in_folder(folder, data.cFileName);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      scan_folder_recursive(path, out, depth + 1);
    else if (is_scan_extension(extension_of(path)))
      out.push_back(path);
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

int32_t list_folder_for_file(const std::wstring& path, std::vector<std::wstring>& out) {
  out.clear();
  const size_t sep = path.find_last_of(L"\\/");
  if (sep == std::wstring::npos) {
    out.push_back(path);
    return 0;
  }
  const std::wstring folder = path.substr(0, sep + 1);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    out.push_back(path);
    return 0;
  }
  const std::wstring chosen = win32::fold_case(path.substr(sep + 1));
  int32_t index = -1;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::wstring entry = folder + data.cFileName;
    if (!is_scan_extension(extension_of(entry))) continue;
    if (index < 0 && win32::fold_case(std::wstring(data.cFileName)) == chosen) index = int32_t(out.size());
    out.push_back(entry);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return index < 0 ? 0 : index;
}
