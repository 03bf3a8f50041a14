// Finding a program to run, the one way the whole program does it.
#pragma once

#include <string>

namespace posix {

// True when `path` is a regular file (links followed) that we may execute.
bool is_runnable_file(const std::string& path);

// The absolute path of `name` in PATH (unset: /usr/local/bin:/usr/bin:/bin), or "".
// Only absolute entries are searched: an empty, "." or relative one would find a
// program in whatever folder we or the child happen to be in.
std::string find_program_in_path(const std::string& name);

}  // namespace posix
