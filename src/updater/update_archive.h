// The downloaded archive, unpacked by the program itself into a staging folder and
// judged there, as it lies on disk: what the update script later puts in place is
// exactly the tree checked, read once, by one reader.
#pragma once

#include <string>
#include <vector>

struct StagedUpdate {
  bool usable = false;
  std::string root;  // the folder of the program inside the staging folder: "" or "name/"
  bool disk_failed = false;  // not the archive's fault: the folder could not take it
};

// The user's own files of a portable copy and the update's own: never taken from an
// archive, so an update cannot replace them.
bool is_kept_name(const std::string& name);

// Unpacks `archive` into `staging` (bytes; made here, absent before) and checks the
// result. `program_files` are the file names a copy starts with (bytes): the running
// program's and, where there is one, its launcher's; the archive must hold each. When
// unusable, what was unpacked is left for the caller to remove with the staging folder.
StagedUpdate stage_update_archive(const std::wstring& archive, const std::vector<std::string>& program_files,
                                  const std::string& staging);
