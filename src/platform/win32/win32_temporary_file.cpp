// The temporary file a whole file is written to before it takes its final name.
#include "platform/win32/win32_files.h"

#include "platform/win32/win32_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace win32 {

std::FILE* create_temporary_beside(const std::wstring& target, const std::wstring& suffix, std::wstring* name) {
  name->clear();
  int error = ENOENT;
  for (int n = 0; n < 100; ++n) {
    const std::wstring candidate = target + (n ? L"." + std::to_wstring(n) : std::wstring()) + suffix;
    const std::string bytes = wstring_to_utf8(candidate);
    // O_EXCL with O_CREAT never follows a link, planted or not; O_NOFOLLOW says so twice.
    const int fd = open(bytes.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (std::FILE* file = fdopen(fd, "wb")) {
        *name = candidate;
        return file;
      }
      error = errno;
      close(fd);
      unlink(bytes.c_str());
      break;
    }
    error = errno;
    if (error != EEXIST) break;  // taken names are passed over; anything else is final
  }
  if (error == ENOENT) {
    SetLastError(ERROR_PATH_NOT_FOUND);
  } else if (error == EEXIST) {
    SetLastError(ERROR_FILE_EXISTS);
  } else {
    set_last_error_from_errno(error);
  }
  return nullptr;
}

bool write_whole_file(const std::wstring& path, const std::string& bytes) {
  std::wstring temporary;
  std::FILE* file = create_temporary_beside(path, L".part", &temporary);
  if (!file) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0 &&
                 !std::ferror(file);
  int error = written ? 0 : errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  const DWORD code = written ? GetLastError() : 0;
  DeleteFileW(temporary.c_str());
  if (written) SetLastError(code);
  else set_last_error_from_errno(error ? error : EIO);
  return false;
}

}  // namespace win32
