// Where yt-dlp's latest release is: its tag from the code host's API, the file of it
// this machine runs, and the folder the program keeps its copy in.
#include "youtube/ytdlp_update.h"

#include "platform/win32/win32_files.h"

#include <cstring>

std::wstring local_app_dir() {
  wchar_t data[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, data))) return {};
  std::wstring folder = data;
  if (folder.empty()) return {};
  if (folder.back() != L'/') folder += L'/';
  folder += L"Sorvelin/";
  CreateDirectoryW(folder.c_str(), nullptr);  // there already, or the download fails later
  return folder;
}

const wchar_t* ytdlp_asset_name() {
#if defined(__x86_64__)
  return L"yt-dlp_linux";
#elif defined(__aarch64__)
  return L"yt-dlp_linux_aarch64";
#else
  return L"yt-dlp";
#endif
}

std::string json_quick_string(const std::string& json, const std::string& key) {
  const std::string quoted = "\"" + key + "\"";
  auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  for (size_t at = json.find(quoted); at != std::string::npos; at = json.find(quoted, at + 1)) {
    size_t i = at + quoted.size();
    while (i < json.size() && is_blank(json[i])) ++i;
    if (i >= json.size() || json[i] != ':') continue;  // a value that reads like the key
    ++i;
    while (i < json.size() && is_blank(json[i])) ++i;
    if (i >= json.size() || json[i] != '"') return {};
    const size_t close = json.find('"', i + 1);
    if (close == std::string::npos) return {};
    return json.substr(i + 1, close - i - 1);
  }
  return {};
}
