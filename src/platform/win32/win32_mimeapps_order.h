// Where the desktop looks for a type's default application: the mimeapps.list files in
// the order they are consulted, and whether a desktop id names an installed entry.
#pragma once

#include <string>
#include <vector>

namespace win32 {

// A known folder (CSIDL_APPDATA, CSIDL_LOCAL_APPDATA ...) as UTF-8, made when missing;
// "" when it has none.
std::string known_folder_utf8(int csidl);

struct MimeappsList {
  std::string path;
  bool in_user_config = false;  // in $XDG_CONFIG_HOME, where this user's defaults are written
  bool desktop_specific = false;  // "<desktop>-mimeapps.list"
};

// In each folder of $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, $XDG_DATA_HOME/applications and
// $XDG_DATA_DIRS/applications: "<name>-mimeapps.list" for each name of
// $XDG_CURRENT_DESKTOP (lowercased, in order), then "mimeapps.list". Files that do not
// exist are listed too.
std::vector<MimeappsList> mimeapps_lookup_order();

// True when "<id>" is a file in the applications folder of $XDG_DATA_HOME or of
// $XDG_DATA_DIRS, a dash of the id also standing for a subfolder ("kde-a.desktop" as
// "kde/a.desktop").
bool desktop_entry_exists(const std::string& id);

// True when the desktop's reader of key files takes `bytes` as a whole file; else false
// with its reason in `why`, and the desktop passes over such a list.
bool desktop_reads_key_file(const std::string& bytes, std::string* why);

}  // namespace win32
