// The unpacked update as it lies on disk, walked without following a link: the last
// word on what the update script may put in place.
#pragma once

#include <string>

// Finds where the program lies in `staging` ("" or "name/"), removes the user's own
// names there (settings, database, downloads...), and checks the rest: only folders,
// regular files and links; every link, followed as the system would, stays inside
// that folder; the program a regular file, made runnable by its owner; at most
// `most_bytes` in all, each name counted at its size. False leaves `root` empty.
bool check_staged_tree(const std::string& staging, const std::string& executable_name, long long most_bytes,
                       std::string& root);
