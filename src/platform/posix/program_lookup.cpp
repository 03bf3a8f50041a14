/*
 * Finds a program by name: PATH's entries are tried in order, and the first that holds a regular
 * file we may execute wins.
 */
#include "platform/posix/program_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace posix {

bool is_runnable_file(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string find_program_in_path(const std::string& name) {
  // An empty name or one containing a slash is never looked up, so both give "".
  if (name.empty() || name.find('/') != std::string::npos) return {};
  const char* value = std::getenv("PATH");
  const std::string path = value ? value : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The `<=` also visits the entry after the last colon: "/bin:" yields "/bin", then an empty
  // entry.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(start, end - start);
    start = end + 1;
    // Empty and relative entries are skipped.
    if (folder.empty() || folder[0] != '/') continue;
    if (folder.back() != '/') folder += '/';
    const std::string candidate = folder + name;
    if (is_runnable_file(candidate)) return candidate;
  }
  return {};
}

}  // namespace posix
