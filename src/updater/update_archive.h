// The downloaded archive, checked before anything is replaced: every member stays
// inside the folder it is unpacked into, and it holds the program's executable.
#pragma once

#include <string>

struct ArchiveCheck {
  bool usable = false;
  bool zip = false;   // unpacked by python3's zipfile, else by tar
  std::string root;   // the folder of the program inside the archive: "" or "name/"
};

// `executable_name` is the running program's file name (bytes).
ArchiveCheck check_update_archive(const std::wstring& archive, const std::string& executable_name);
