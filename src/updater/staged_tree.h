// The unpacked update as it lies on disk, walked without following a link: the last
// word on what the update script may put in place.
#pragma once

#include <string>
#include <vector>

// Finds where the program lies in `staging` ("" or "name/", the folder that holds the
// first of `program_files`), removes the user's own names there (settings, database,
// downloads...), and checks the rest: only folders, regular files and links; every
// link, followed as the system would, stays inside that folder; each of
// `program_files` a regular file there, made runnable by its owner; at most
// `most_bytes` in all, each name counted at its size. False leaves `root` empty.
bool check_staged_tree(const std::string& staging, const std::vector<std::string>& program_files,
                       long long most_bytes, std::string& root);
