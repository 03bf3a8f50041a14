// Applying a downloaded archive to a portable copy: update.sh beside the executable
// waits for the program to end, unpacks into update_temp, copies over the program's
// folder (keeping the user's own files), cleans up and starts the program again.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>

struct UpdateScriptPaths {
  unsigned long pid = 0;      // the program to wait for
  std::string archive;        // bytes, as the file system has them
  std::string folder;         // the program's folder, no trailing '/'
  std::string archive_root;   // "" or "name/": where the program lies in the archive
  std::string executable;     // the program's file name
  bool zip = false;
};

// A text as one word of the shell, whatever bytes it holds.
std::string shell_quoted(const std::string& text);
std::string update_script_text(const UpdateScriptPaths& paths);

// For WM_APPLY_UPDATE: checks the archive of that download and, when it is usable,
// starts the script and closes the main window. Tells the user otherwise.
void apply_downloaded_update(WPARAM serial);
