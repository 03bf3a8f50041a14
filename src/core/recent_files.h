// The last ten local files that were opened, newest first.
#pragma once

#include <string>
#include <vector>

extern std::vector<std::wstring> g_recent_files;

constexpr size_t kMaxRecentFiles = 10;

// A local file that opened: it goes to the front, an equal path (bytes compared
// exactly) leaves its old place. Empty paths and URLs of any scheme add nothing.
void add_recent_file(const std::wstring& path);
// [RecentFiles] File0 .. File9 of the settings file, as they stand.
void load_recent_files();
void save_recent_files();
