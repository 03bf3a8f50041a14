// The private folder of named-mutex lock files and window sockets, and the file names
// made from mutex and class names.
#include "platform/win32/win32_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace win32 {
namespace {

std::mutex g_folder_mutex;

bool is_private(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// A folder of ours that others could have written to: nothing in it can be trusted,
// so it goes aside (out of everyone's way at once) and is emptied without following
// anything in it. Whatever cannot be removed stays under the aside name.
bool discard_folder(const std::string& path) {
  static unsigned counter = 0;
  const std::string aside = path + ".discarded." + std::to_string(getpid()) + "." +
                            std::to_string(++counter);
  if (rename(path.c_str(), aside.c_str()) != 0) return false;
  const int dir_fd = open(aside.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return true;
  struct stat st;
  if (fstat(dir_fd, &st) != 0 || st.st_uid != geteuid()) {
    close(dir_fd);
    return true;
  }
  fchmod(dir_fd, 0700);
  if (DIR* dir = fdopendir(dir_fd)) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      unlinkat(dir_fd, name.c_str(), 0);  // folders inside stay; we never make any
    }
    closedir(dir);
  } else {
    close(dir_fd);
  }
  rmdir(aside.c_str());
  return true;
}

// Makes `path` a folder of ours with mode 0700, or finds it so. False when it belongs
// to someone else or cannot be made.
bool claim_folder(const std::string& path) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (mkdir(path.c_str(), 0700) == 0) {
      chmod(path.c_str(), 0700);  // a umask may have taken bits we need
    } else if (errno != EEXIST) {
      return false;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (is_private(st)) return true;
    if (st.st_uid != geteuid()) return false;
    if (S_ISDIR(st.st_mode)) {
      if (!discard_folder(path)) return false;
    } else if (unlink(path.c_str()) != 0) {  // a file or a link of ours in the way
      return false;
    }
  }
  return false;
}

bool is_folder(const char* path) {
  struct stat st;
  return path && path[0] == '/' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string ipc_private_folder() {
  std::lock_guard<std::mutex> lock(g_folder_mutex);
  std::vector<std::string> bases;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Socket names must fit a socket address (108 bytes) with room for the class part.
  constexpr size_t kRoomForNames = 48;
  if (is_folder(runtime) && std::strlen(runtime) + 16 + kRoomForNames < sizeof(sockaddr_un::sun_path))
    bases.push_back(std::string(runtime) + "/sorvelin-win32");
  bases.push_back("/tmp/sorvelin-win32-" + std::to_string(geteuid()));
  for (const std::string& base : bases) {
    // A name taken by someone else is passed over for the next one; all our processes
    // pass over the same ones and so meet in the same folder.
    for (int n = 0; n < 8; ++n) {
      const std::string path = n == 0 ? base : base + "." + std::to_string(n);
      if (claim_folder(path)) return path;
    }
  }
  return {};
}

std::string ipc_safe_name(const std::wstring& name, bool fold_case, size_t max_length) {
  std::string out;
  bool exact = !name.empty();
  uint64_t hash = 14695981039346656037ull;  // FNV-1a over the code points
  for (wchar_t ch : name) {
    uint32_t c = static_cast<uint32_t>(ch);
    if (fold_case && c >= 'A' && c <= 'Z') c += 'a' - 'A';
    for (int i = 0; i < 4; ++i) {
      hash ^= (c >> (8 * i)) & 0xff;
      hash *= 1099511628211ull;
    }
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '_' || c == '-';
    out += plain ? static_cast<char>(c) : '_';
    exact = exact && plain;
  }
  if (exact && out.size() <= max_length) return out;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  const size_t keep = max_length > 17 ? max_length - 17 : 0;
  if (out.size() > keep) out.resize(keep);
  return out + "-" + hex;
}

}  // namespace win32
