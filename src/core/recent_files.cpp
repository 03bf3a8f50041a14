#include "core/recent_files.h"

#include "core/settings.h"
#include "core/settings_ini.h"
#include "platform/win32/win32_profile.h"

#include <algorithm>

std::vector<std::wstring> g_recent_files;

namespace {

std::wstring file_key(size_t i) { return L"File" + std::to_wstring(i); }

}  // namespace

void add_recent_file(const std::wstring& path) {
  if (path.empty() || path.find(L"://") != std::wstring::npos) return;
  // The file system tells case apart: "A.MP3" beside "a.mp3" is another file.
  const auto same = std::find(g_recent_files.begin(), g_recent_files.end(), path);
  if (same != g_recent_files.end()) g_recent_files.erase(same);
  g_recent_files.insert(g_recent_files.begin(), path);
  if (g_recent_files.size() > kMaxRecentFiles) g_recent_files.resize(kMaxRecentFiles);
}

void load_recent_files() {
  g_recent_files.clear();
  for (size_t i = 0; i < kMaxRecentFiles; ++i) {
    std::wstring path = ini_read_text(L"RecentFiles", file_key(i).c_str(), L"", g_ini_path);
    if (!path.empty()) g_recent_files.push_back(std::move(path));
  }
}

void save_recent_files() {
  WritePrivateProfileSectionW(L"RecentFiles", L"\0", g_ini_path.c_str());
  for (size_t i = 0; i < g_recent_files.size() && i < kMaxRecentFiles; ++i)
    ini_write_text(L"RecentFiles", file_key(i).c_str(), g_recent_files[i], g_ini_path);
}
