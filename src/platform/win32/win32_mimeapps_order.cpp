// The lookup order of the desktop's default applications, read from the environment at
// each call: the user may change XDG_CURRENT_DESKTOP between sessions, tests per case.
#include "platform/win32/win32_mimeapps_order.h"

#include "platform/win32/win32_files.h"
#include "platform/win32/win32_system.h"

#include <sys/stat.h>

#include <cstdlib>

namespace {

using win32::known_folder_utf8;

// Empty parts are dropped, so "a::b:" gives {"a", "b"} and an empty text gives none. The loop runs
// while start equals the size so that the last part is taken.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A list of folders from the environment; relative entries do not count, and an unset
// or empty variable means `fallback`.
std::vector<std::string> folder_list(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  std::vector<std::string> folders;
  // Since split drops empty parts, every folder has a first character to test.
  for (const std::string& folder : split(value && *value ? value : fallback, ':'))
    if (folder[0] == '/') folders.push_back(folder);
  return folders;
}

std::vector<std::string> desktop_names() {
  const char* value = std::getenv("XDG_CURRENT_DESKTOP");
  // An unset variable gives no names; "GNOME:Unity" gives {"gnome", "unity"}, lowercased in ASCII
  // only.
  std::vector<std::string> names = split(value ? value : "", ':');
  for (std::string& name : names)
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return names;
}

std::vector<std::string> data_folders() {
  // The local application-data folder comes first, then each absolute entry of XDG_DATA_DIRS.
  std::vector<std::string> folders;
  const std::string home = known_folder_utf8(CSIDL_LOCAL_APPDATA);
  if (!home.empty()) folders.push_back(home);
  for (const std::string& folder : folder_list("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/")) folders.push_back(folder);
  return folders;
}

bool is_file(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link to a regular file counts; directories do not.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

namespace win32 {

std::string known_folder_utf8(int csidl) {
  wchar_t path[MAX_PATH] = {};
  // A failure gives an empty string, which callers skip.
  if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return wstring_to_utf8(path);
}

// The user's config folder (marked user) comes first, then XDG_CONFIG_DIRS, then each data
// folder's applications. Within a folder the desktop-specific lists precede the plain one: for
// desktop "gnome" and /etc/xdg, /etc/xdg/gnome-mimeapps.list comes before /etc/xdg/mimeapps.list.
std::vector<MimeappsList> mimeapps_lookup_order() {
  std::vector<std::pair<std::string, bool>> folders;
  const std::string config_home = known_folder_utf8(CSIDL_APPDATA);
  if (!config_home.empty()) folders.push_back({config_home, true});
  for (const std::string& folder : folder_list("XDG_CONFIG_DIRS", "/etc/xdg")) folders.push_back({folder, false});
  for (const std::string& folder : data_folders()) folders.push_back({folder + "/applications", false});
  const std::vector<std::string> names = desktop_names();
  std::vector<MimeappsList> lists;
  for (const auto& [folder, user] : folders) {
    for (const std::string& name : names) lists.push_back({folder + "/" + name + "-mimeapps.list", user, true});
    lists.push_back({folder + "/mimeapps.list", user, false});
  }
  return lists;
}

bool desktop_entry_exists(const std::string& id) {
  if (id.empty() || id.find('/') != std::string::npos) return false;
  std::vector<std::string> names{id};
  std::string nested = id;
  // The dashes turn into slashes one by one and each replacement is kept, so "org-foo-bar.desktop"
  // also tries "org/foo-bar.desktop" and "org/foo/bar.desktop", never "org-foo/bar.desktop".
  for (size_t dash = nested.find('-'); dash != std::string::npos; dash = nested.find('-', dash + 1)) {
    nested[dash] = '/';
    names.push_back(nested);
  }
  // The first regular file found, searching the data folders in order, is enough.
  for (const std::string& folder : data_folders())
    for (const std::string& name : names)
      if (is_file(folder + "/applications/" + name)) return true;
  return false;
}

}  // namespace win32
