// Applying a downloaded archive to a portable copy. The program unpacks and checks it in
// update_temp beside the executable; update.sh, written there too, waits for the program
// to end, moves the staged files over the program's folder (what they replace kept aside
// until all are in, and put back when one cannot be), cleans up and starts the program
// again. It never reads the archive.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>

struct UpdateScriptPaths {
  unsigned long pid = 0;     // the program to wait for
  std::string folder;        // the program's folder, no trailing '/'
  std::string staged_root;   // "" or "name/": where the program lies in update_temp
  std::string executable;    // the program's file name
  std::string launcher;      // the file a user starts, in the same folder: "" when it is the program
};

// A text as one word of the shell, whatever bytes it holds.
std::string shell_quoted(const std::string& text);
std::string update_script_text(const UpdateScriptPaths& paths);

// For WM_APPLY_UPDATE: unpacks and checks the archive of that download and, when it is
// usable, starts the script and closes the main window. Tells the user otherwise.
void apply_downloaded_update(WPARAM serial);
