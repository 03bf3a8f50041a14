// Files and folders over POSIX calls, with Windows results and error codes.
#include "platform/win32/win32_files.h"

#include "platform/posix/program_lookup.h"
#include "platform/win32/win32_detached.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_kernel_object.h"
#include "platform/win32/win32_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

namespace {

// FILETIME counts 100 ns ticks from its own epoch; this is that count at the Unix epoch, so adding
// Unix time in the same ticks gives a FILETIME.
constexpr ULONGLONG kUnixEpochIn100ns = 116444736000000000ULL;

std::string native(LPCWSTR path) { return win32::wstring_to_utf8(path); }

// A lone "/" is kept, so the root stays the root: "/a//" becomes "/a".
std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Examples: "a" gives ".", "/a" gives "/", "/a/b/" gives "/a".
std::string parent_folder(const std::string& path) {
  const std::string p = without_trailing_slashes(path);
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

// "/a/b/" gives "b" and a name with no slash is returned whole.
std::string last_component(const std::string& path) {
  const std::string p = without_trailing_slashes(path);
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool is_directory(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a folder counts as a folder.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Windows tells a missing file from a missing folder on the way to it.
void set_error_for_path(int error, const std::string& path) {
  if (error == ENOENT) {
    // For "/x/y/f" with "/x/y" present the file is missing (ERROR_FILE_NOT_FOUND); with "/x/y"
    // absent the path is (ERROR_PATH_NOT_FOUND).
    SetLastError(is_directory(parent_folder(path)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return;
  }
  win32::set_last_error_from_errno(error);
}

FILETIME file_time_from(const timespec& ts) {
  // tv_sec 0 and tv_nsec 0 give exactly kUnixEpochIn100ns; times before the FILETIME epoch come
  // out negative and are clamped to 0.
  int64_t value = int64_t(kUnixEpochIn100ns) + int64_t(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100;
  if (value < 0) value = 0;
  FILETIME ft;
  ft.dwLowDateTime = DWORD(uint64_t(value));
  ft.dwHighDateTime = DWORD(uint64_t(value) >> 32);
  return ft;
}

// `st` is the entry itself (lstat); `target_is_dir` tells where a link points.
DWORD attributes_of(const std::string& name, const struct stat& st, bool target_is_dir) {
  DWORD attributes = 0;
  if (S_ISLNK(st.st_mode)) {
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    // A link is a reparse point whose directory or archive bit follows its target, so callers that
    // walk folders see a folder link as a folder.
    attributes |= target_is_dir ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  } else if (S_ISDIR(st.st_mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else if (S_ISREG(st.st_mode)) {
    attributes |= FILE_ATTRIBUTE_ARCHIVE;
    // Read-only only when the owner's write bit is clear; group and other bits are not looked at.
    if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  }
  // Dot names such as ".bashrc" are hidden; "." is excluded by the length test and ".." by name.
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  // FILE_ATTRIBUTE_NORMAL is used only when no other bit was set, for example a FIFO whose name
  // has no leading dot.
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

void copy_name(const std::wstring& name, WCHAR* out, size_t capacity) {
  // Longer names are cut to capacity - 1 characters so the terminator always fits; capacity must
  // be at least 1.
  const size_t n = std::min(name.size(), capacity - 1);
  std::copy(name.begin(), name.begin() + long(n), out);
  out[n] = L'\0';
}

void fill_find_data(const std::string& name, const struct stat& st, bool target_is_dir,
                    WIN32_FIND_DATAW* data) {
  std::memset(data, 0, sizeof(*data));
  data->dwFileAttributes = attributes_of(name, st, target_is_dir);
  // POSIX has no creation time, so the status-change time stands in for it.
  data->ftCreationTime = file_time_from(st.st_ctim);
  data->ftLastAccessTime = file_time_from(st.st_atim);
  data->ftLastWriteTime = file_time_from(st.st_mtim);
  // Only regular files report a size; folders, links and devices report 0.
  const uint64_t size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
  data->nFileSizeHigh = DWORD(size >> 32);
  data->nFileSizeLow = DWORD(size);
  if (S_ISLNK(st.st_mode)) data->dwReserved0 = IO_REPARSE_TAG_SYMLINK;
  copy_name(win32::path_to_wstring(name), data->cFileName, MAX_PATH);
}

// '*' any run, '?' one character; both texts already folded.
bool wildcard_match(const std::wstring& pattern, const std::wstring& name) {
  // Greedy match with one backtrack point: on a mismatch after a '*', the star takes one more
  // character and matching resumes. "*.txt" against "a.b.txt" retries from each later position
  // until ".txt" lines up with the end.
  size_t p = 0, n = 0, star = std::wstring::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (star != std::wstring::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// A snapshot of one search, taken in full by FindFirstFileW; next is the index FindNextFileW hands
// out, under the mutex, so a handle shared by threads never returns an entry twice.
struct FindObject : win32::KernelObject {
  std::mutex mutex;
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

// Returns 0 or the errno of the failed write; short writes continue from where they stopped and
// EINTR retries.
int write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= size_t(n);
  }
  return 0;
}

// Flushes the folder's own entries so a rename into it survives a crash; failures are ignored.
void sync_folder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// Order matters: source checks, then a same-inode check before the target is truncated, then the
// copy, then mode and times, then an optional fsync. On any failure only a target this call
// created is unlinked.
bool copy_file(const std::string& from, const std::string& to, bool fail_if_exists,
               bool write_through) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    set_error_for_path(errno, from);
    return false;
  }
  struct stat st;
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(in);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  struct stat existing;
  const bool existed = stat(to.c_str(), &existing) == 0;
  if (existed && existing.st_dev == st.st_dev && existing.st_ino == st.st_ino) {
    close(in);  // copying a file onto itself would empty it
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  // fail_if_exists turns into O_EXCL, so an existing target fails atomically with EEXIST;
  // otherwise O_TRUNC replaces its contents.
  const int out = open(to.c_str(),
                       O_WRONLY | O_CREAT | O_CLOEXEC | (fail_if_exists ? O_EXCL : O_TRUNC),
                       st.st_mode & 0777);
  if (out < 0) {
    const int error = errno;
    close(in);
    if (error == EEXIST) {
      SetLastError(ERROR_FILE_EXISTS);
    } else {
      set_error_for_path(error, to);
    }
    return false;
  }
  int error = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) break;
    error = write_all(out, buffer.data(), size_t(n));
    if (error) break;
  }
  close(in);
  if (!error) {
    // The mode is set again here because the umask may have masked the open's mode; 07777 also
    // carries the setuid, setgid and sticky bits.
    fchmod(out, st.st_mode & 07777);
    // Access and modification times are carried over, as Windows does for copies.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    if (write_through && fsync(out) != 0) error = errno;
  }
  // A failing close can report deferred write errors, so it counts as a copy failure.
  if (close(out) != 0 && !error) error = errno;
  if (error) {
    if (!existed) unlink(to.c_str());
    win32::set_last_error_from_errno(error);
    return false;
  }
  return true;
}

std::string home_folder() {
  const char* home = std::getenv("HOME");
  // $HOME is used only when it is absolute; otherwise the password entry, and "/" as a last
  // resort.
  if (home && home[0] == '/') return without_trailing_slashes(home);
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
      result->pw_dir)
    return without_trailing_slashes(result->pw_dir);
  return "/";
}

// An XDG base folder: the variable when it holds an absolute path, else the default.
std::string xdg_folder(const char* variable, const char* default_under_home) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return without_trailing_slashes(value);
  return home_folder() + "/" + default_under_home;
}

// A folder of user-dirs.dirs (XDG_MUSIC_DIR="$HOME/Music"), else ~/fallback.
std::string user_folder(const std::string& key, const char* fallback) {
  const std::string home = home_folder();
  // A missing file leaves the stream failed, so the loop does not run and the fallback is used.
  std::ifstream in(xdg_folder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
  std::string line;
  const std::string prefix = "XDG_" + key + "_DIR=";
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
    std::string value = line.substr(start + prefix.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // "$HOME/Music" becomes the home folder plus "/Music"; other values must already be absolute.
    if (value.rfind("$HOME", 0) == 0) {
      value = home + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;  // the format allows only these two forms
    }
    return without_trailing_slashes(value);
  }
  return home + "/" + fallback;
}

// mkdir -p; new folders get `mode`.
bool make_folders(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // The search starts past index 0, so a leading "/" yields no empty prefix: "/a/b" creates "/a"
    // and then "/a/b".
    pos = path.find('/', pos + 1);
    const std::string prefix = path.substr(0, pos);
    if (prefix.empty()) continue;
    // EEXIST is accepted even when a prefix is a file; the final is_directory check catches that
    // case.
    if (mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return is_directory(path);
}

bool has_url_scheme(const std::string& text) {
  const size_t colon = text.find(':');
  // A scheme here is two or more letters, digits, '+', '-' or '.' before the first colon.
  if (colon == std::string::npos || colon < 2) return false;  // "C:" is not a scheme
  for (size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
      return false;
  }
  return true;
}

}  // namespace

DWORD GetFileAttributesW(LPCWSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  const std::string p = without_trailing_slashes(native(path));
  struct stat st;
  // lstat reports a link itself, not its target; an empty path is treated as missing.
  if (p.empty() || lstat(p.c_str(), &st) != 0) {
    set_error_for_path(p.empty() ? ENOENT : errno, p);
    return INVALID_FILE_ATTRIBUTES;
  }
  const bool target_is_dir = S_ISLNK(st.st_mode) && is_directory(p);
  return attributes_of(last_component(p), st, target_is_dir);
}

BOOL PathFileExistsW(LPCWSTR path) {
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const std::string p = native(path);
  // Mode 0777 is reduced by the umask; the security attributes are not used.
  if (mkdir(p.c_str(), 0777) != 0) {
    // ENOENT here means a folder on the way is missing.
    if (errno == ENOENT) {
      SetLastError(ERROR_PATH_NOT_FOUND);
    } else {
      win32::set_last_error_from_errno(errno);
    }
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string p = without_trailing_slashes(native(path));
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) {
    set_error_for_path(errno, p);
    return FALSE;
  }
  if (S_ISLNK(st.st_mode)) {
    // A link to a folder is removed as a folder, as Windows does with its links.
    if (!is_directory(p)) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
    if (unlink(p.c_str()) != 0) {
      win32::set_last_error_from_errno(errno);
      return FALSE;
    }
    return TRUE;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  if (rmdir(p.c_str()) != 0) {
    // rmdir may report a non-empty folder as either EEXIST or ENOTEMPTY, so both give the same
    // Windows error.
    win32::set_last_error_from_errno(errno == EEXIST ? ENOTEMPTY : errno);
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string p = native(path);
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) {
    set_error_for_path(errno, p);
    return FALSE;
  }
  // lstat sees a link to a folder as a link, so such a link is deleted here rather than refused.
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(p.c_str()) != 0) {
    win32::set_last_error_from_errno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (!from || !to) {  // moving at the next boot does not exist here
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string source = without_trailing_slashes(native(from));
  const std::string target = without_trailing_slashes(native(to));
  struct stat source_st;
  if (lstat(source.c_str(), &source_st) != 0) {
    set_error_for_path(errno, source);
    return FALSE;
  }
  const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
  struct stat target_st;
  const bool target_exists = lstat(target.c_str(), &target_st) == 0;
  // A target that is the same inode (a second name for the source) is not treated as a conflict.
  const bool same_file = target_exists && target_st.st_dev == source_st.st_dev &&
                         target_st.st_ino == source_st.st_ino;
  if (target_exists && !same_file) {
    if (!replace) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (S_ISDIR(target_st.st_mode)) {  // Windows never replaces a folder
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  int result;
  if (!replace) {
    // RENAME_NOREPLACE makes the no-replace check atomic with the move.
    result = renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS))  // no RENAME_NOREPLACE here
      result = rename(source.c_str(), target.c_str());
  } else {
    result = rename(source.c_str(), target.c_str());
  }
  if (result != 0) {
    const int error = errno;
    if (error == EEXIST && !replace) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    // Across file systems a regular file is copied and its source unlinked when
    // MOVEFILE_COPY_ALLOWED is given; folders and links are not copied.
    if (error == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && S_ISREG(source_st.st_mode)) {
      if (!copy_file(source, target, !replace, flags & MOVEFILE_WRITE_THROUGH)) return FALSE;
      unlink(source.c_str());
      return TRUE;
    }
    // The source was found by lstat above, so ENOENT is judged against the target's folder.
    set_error_for_path(error, error == ENOENT ? target : source);
    return FALSE;
  }
  if (flags & MOVEFILE_WRITE_THROUGH) sync_folder(parent_folder(target));
  return TRUE;
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) { return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists) {
  if (!from || !to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return copy_file(native(from), native(to), fail_if_exists != FALSE, false) ? TRUE : FALSE;
}

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // The pattern splits at the last '/' or '\\'; the folder part is read at once and every matching
  // entry is stored, so later changes to the folder are not seen by this handle.
  const std::wstring wide(pattern);
  const size_t split = wide.find_last_of(L"/\\");
  std::string folder;
  std::wstring name_pattern;
  if (split == std::wstring::npos) {
    folder = ".";
    name_pattern = wide;
  } else {
    folder = split == 0 ? "/" : win32::wstring_to_utf8(wide.substr(0, split));
    name_pattern = wide.substr(split + 1);
  }
  if (name_pattern == L"*.*") name_pattern = L"*";  // DOS: every name, dot or not
  name_pattern = win32::fold_case(name_pattern);

  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    if (errno == ENOENT || errno == ENOTDIR) {
      SetLastError(ERROR_PATH_NOT_FOUND);
    } else {
      win32::set_last_error_from_errno(errno);
    }
    return INVALID_HANDLE_VALUE;
  }
  struct Entry {
    std::wstring folded;
    std::wstring name;
    WIN32_FIND_DATAW data;
  };
  std::vector<Entry> entries;
  const bool root = without_trailing_slashes(folder) == "/";
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (root && (name == "." || name == "..")) continue;  // a root has none on Windows
    const std::wstring wide_name = win32::path_to_wstring(name);
    const std::wstring folded = win32::fold_case(wide_name);
    // An empty name pattern, as in "dir/", matches nothing.
    if (name_pattern.empty() || !wildcard_match(name_pattern, folded)) continue;
    struct stat st;
    // Entries removed between readdir and this stat are skipped.
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    bool target_is_dir = false;
    if (S_ISLNK(st.st_mode)) {
      struct stat target;
      target_is_dir =
          fstatat(dirfd(dir), entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
    }
    Entry e{folded, wide_name, {}};
    fill_find_data(name, st, target_is_dir, &e.data);
    entries.push_back(std::move(e));
  }
  closedir(dir);
  if (entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // "." first, ".." second, then the case-folded name, with the exact name breaking ties, so "B"
  // and "b" keep a fixed order.
  auto rank = [](const std::wstring& name) { return name == L"." ? 0 : name == L".." ? 1 : 2; };
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
    if (a.folded != b.folded) return a.folded < b.folded;
    return a.name < b.name;
  });
  auto* find = new FindObject;
  for (auto& e : entries) find->entries.push_back(e.data);
  *data = find->entries[0];
  // Entry 0 goes back through data now, so FindNextFileW begins at 1.
  find->next = 1;
  return win32::make_handle(find);
}

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW data) {
  // A handle of another object kind fails the cast and reports ERROR_INVALID_HANDLE.
  auto find = std::dynamic_pointer_cast<FindObject>(win32::retain_object(handle));
  if (!find || !data) {
    SetLastError(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(find->mutex);
  if (find->next >= find->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = find->entries[find->next++];
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  auto find = std::dynamic_pointer_cast<FindObject>(win32::retain_object(handle));
  if (!find) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  find.reset();
  win32::release_handle(handle);
  return TRUE;
}

namespace {

std::string current_folder() {
  std::vector<char> buffer(4096);
  for (;;) {
    // The buffer doubles on ERANGE; any other error returns empty with errno left for the caller.
    if (getcwd(buffer.data(), buffer.size())) return buffer.data();
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

// Copies `text` the way the path calls do: the length on success, else the size needed.
DWORD copy_path_result(const std::wstring& text, DWORD size, LPWSTR buffer) {
  // For "/tmp", size 5 copies five characters with the terminator and returns 4; size 4 copies
  // nothing and returns 5.
  if (!buffer || size < text.size() + 1) return DWORD(text.size() + 1);
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return DWORD(text.size());
}

}  // namespace

DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* file_part) {
  if (file_part) *file_part = nullptr;
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring full(path);
  // Only a leading '/' counts as absolute; anything else is joined to the current folder.
  if (full[0] != L'/') {
    const std::string cwd = current_folder();
    if (cwd.empty()) {
      win32::set_last_error_from_errno(errno);
      return 0;
    }
    full = win32::path_to_wstring(cwd) + L"/" + full;
  }
  // Lexical, as on Windows: "." and ".." are resolved without looking at the disk.
  const bool trailing = full.back() == L'/';
  std::vector<std::wstring> parts;
  size_t start = 0;
  // The <= also handles the part after the last slash; ".." at the root stays at the root, so
  // "/a/./b/../c/" gives "/a/c/".
  while (start <= full.size()) {
    size_t end = full.find(L'/', start);
    if (end == std::wstring::npos) end = full.size();
    const std::wstring part = full.substr(start, end - start);
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::wstring result;
  for (const auto& part : parts) result += L"/" + part;
  // An empty result is the root "/", and a trailing slash in the input is kept.
  if (result.empty() || trailing) result += L"/";
  const DWORD copied = copy_path_result(result, size, buffer);
  // file_part is set only when the text was copied and ends in a name, pointing into the caller's
  // buffer just past the last '/'.
  if (copied == result.size() && file_part && result.back() != L'/')
    *file_part = buffer + result.rfind(L'/') + 1;
  return copied;
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  const std::string cwd = current_folder();
  if (cwd.empty()) {
    win32::set_last_error_from_errno(errno);
    return 0;
  }
  return copy_path_result(win32::path_to_wstring(cwd), size, buffer);
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string p = native(path);
  if (chdir(p.c_str()) != 0) {
    set_error_for_path(errno, p);
    return FALSE;
  }
  return TRUE;
}

// A folder of the user's own inside $TMPDIR (or /tmp), as Windows gives each user one:
// a shared /tmp lets others guess names and plant links. A folder found at the name
// that is not a folder of ours with mode 0700 (someone else's, a link, too open) is
// never used nor changed: the next name is tried.
DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && tmp[0] == '/' && is_directory(tmp) ? without_trailing_slashes(tmp) : "/tmp";
  // A base of "/" is cleared so the name does not start with "//".
  if (base == "/") base.clear();
  const std::string name = base + "/sorvelin-win32-temp-" + std::to_string(geteuid());
  // Tries name, name.1 through name.7, taking the first that make_private_folder accepts.
  for (int n = 0; n < 8; ++n) {
    const std::string path = n == 0 ? name : name + "." + std::to_string(n);
    // The path comes back with a trailing slash, as the Windows call returns it.
    if (win32::make_private_folder(path)) return copy_path_result(win32::path_to_wstring(path + "/"), size, buffer);
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return 0;
}

HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  path[0] = L'\0';
  std::string result;
  bool always_exists = false;
  // The flag bits are masked off to get the folder kind; owner, token and flags are not used.
  switch (folder & ~CSIDL_FLAG_MASK) {
    case CSIDL_APPDATA:
      result = xdg_folder("XDG_CONFIG_HOME", ".config");
      always_exists = true;
      break;
    case CSIDL_LOCAL_APPDATA:
      result = xdg_folder("XDG_DATA_HOME", ".local/share");
      always_exists = true;
      break;
    case CSIDL_PERSONAL: result = user_folder("DOCUMENTS", "Documents"); break;
    case CSIDL_MYMUSIC: result = user_folder("MUSIC", "Music"); break;
    case CSIDL_MYVIDEO: result = user_folder("VIDEOS", "Videos"); break;
    case CSIDL_MYPICTURES: result = user_folder("PICTURES", "Pictures"); break;
    case CSIDL_DESKTOPDIRECTORY: result = user_folder("DESKTOP", "Desktop"); break;
    case CSIDL_PROFILE: result = home_folder(); break;
    default: return E_INVALIDARG;
  }
  // The two application-data folders are always created when missing; the others only with
  // CSIDL_FLAG_CREATE.
  if ((always_exists || (folder & CSIDL_FLAG_CREATE)) && !is_directory(result) &&
      !make_folders(result, 0700))
    return E_FAIL;
  const std::wstring wide = win32::path_to_wstring(result);
  // The caller's buffer is taken to hold MAX_PATH characters, so longer paths fail instead of
  // being cut.
  if (wide.size() >= MAX_PATH) return E_FAIL;
  std::memcpy(path, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  return S_OK;
}

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, INT show) {
  // The result is a code cast to HINSTANCE; values above 32 mean success.
  auto result = [](INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); };
  if (!file || !*file) return result(SE_ERR_FNF);
  // Only a null verb, "open" or "explore" is handled.
  if (verb && std::wstring(verb) != L"open" && std::wstring(verb) != L"explore")
    return result(SE_ERR_NOASSOC);
  std::string target = native(file);
  const std::string folder = directory && *directory ? native(directory) : std::string();
  if (!has_url_scheme(target)) {
    // A relative name is found in the folder the opener will run in.
    const std::string local = target[0] != '/' && !folder.empty() ? folder + "/" + target : target;
    if (access(local.c_str(), F_OK) != 0)
      return result(is_directory(parent_folder(local)) ? SE_ERR_FNF : SE_ERR_PNF);
    if (target[0] == '-') target = "./" + target;  // never taken for an option
  }
  // Looked up here, not in the child: after fork it may make only async-safe calls.
  const std::string program = posix::find_program_in_path("xdg-open");
  if (program.empty()) return result(SE_ERR_NOASSOC);

  const win32::DetachedStart opener = win32::start_detached({program, target}, folder);
  if (opener.started) return result(42);
  // The start failed before exec was reached, which is reported as out of memory.
  if (!opener.exec_failed) return result(SE_ERR_OOM);
  if (opener.error == ENOENT || opener.error == ENOTDIR) return result(SE_ERR_PNF);
  if (opener.error == EACCES || opener.error == EPERM) return result(SE_ERR_ACCESSDENIED);
  return result(SE_ERR_NOASSOC);
}

namespace win32 {

bool is_special_file(const std::wstring& path) {
  struct stat st;
  // stat follows links; devices, FIFOs and sockets count, while a missing path does not.
  return !path.empty() && stat(native(path.c_str()).c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
         !S_ISDIR(st.st_mode);
}

// Returns an errno-style reason the path can't be written, or 0 when it is writable or does not
// exist.
int write_refusal(const std::wstring& path) {
  const std::string p = native(path.c_str());
  struct stat st;
  if (p.empty() || stat(p.c_str(), &st) != 0) return 0;
  // With no write bit for anyone it is refused even for the superuser, whom faccessat would let
  // through.
  if (!(st.st_mode & 0222)) return EACCES;
  // AT_EACCESS checks against the effective ids, the ones an open would use.
  if (faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) return errno;
  return 0;
}

std::FILE* open_regular_file(const std::wstring& path) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer.
  const int fd = open(native(path.c_str()).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    set_last_error_from_errno(errno);
    return nullptr;
  }
  struct stat st;
  // Only regular files are opened; other kinds are refused after the open so the check and the
  // read use the same file.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Blocking mode comes back once the file is known to be regular, so reads behave normally.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "rb");
  if (!file) close(fd);
  return file;
}

bool make_private_folder(const std::string& path) {
  if (path.empty()) return false;
  const std::string p = without_trailing_slashes(path);
  const std::string parent = parent_folder(p);
  // Missing parents are created 0700.
  if (!is_directory(parent) && !make_folders(parent, 0700)) return false;
  const bool created = mkdir(p.c_str(), 0700) == 0;
  if (!created && errno != EEXIST) return false;
  struct stat st;
  // lstat makes a link at the name fail the folder test; the owner must be the effective user.
  if (lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if (created) {
    // The umask may have taken the owner's own bits away.
    if (chmod(p.c_str(), 0700) != 0) return false;
    return true;
  }
  return (st.st_mode & 077) == 0;
}

}  // namespace win32
