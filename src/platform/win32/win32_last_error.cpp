// The thread's last error, and errno as a Windows error code.
#include "platform/win32/win32_system.h"

#include <cerrno>

namespace {

thread_local DWORD t_last_error = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() { return t_last_error; }

void SetLastError(DWORD error) { t_last_error = error; }

namespace win32 {

void set_last_error_from_errno(int error) {
  DWORD code = ERROR_GEN_FAILURE;
  switch (error) {
    case 0: code = ERROR_SUCCESS; break;
    case ENOENT: code = ERROR_FILE_NOT_FOUND; break;
    case ENOTDIR: code = ERROR_PATH_NOT_FOUND; break;
    case EACCES:
    case EPERM:
    case EISDIR: code = ERROR_ACCESS_DENIED; break;
    case EEXIST: code = ERROR_ALREADY_EXISTS; break;
    case ENOTEMPTY: code = ERROR_DIR_NOT_EMPTY; break;
    case ENOMEM: code = ERROR_NOT_ENOUGH_MEMORY; break;
    case ENOSPC:
    case EDQUOT: code = ERROR_DISK_FULL; break;
    case ENAMETOOLONG: code = ERROR_FILENAME_EXCED_RANGE; break;
    case EINVAL: code = ERROR_INVALID_PARAMETER; break;
    case EXDEV: code = ERROR_NOT_SAME_DEVICE; break;
    case EROFS: code = ERROR_WRITE_PROTECT; break;
    case EBUSY:
    case ETXTBSY: code = ERROR_SHARING_VIOLATION; break;
    case EMFILE:
    case ENFILE: code = ERROR_TOO_MANY_OPEN_FILES; break;
    case EBADF: code = ERROR_INVALID_HANDLE; break;
    case ESTALE: code = ERROR_FILE_INVALID; break;
    case EPIPE: code = ERROR_BROKEN_PIPE; break;
    case ETIMEDOUT: code = ERROR_TIMEOUT; break;
    case ENOSYS:
    case EOPNOTSUPP: code = ERROR_NOT_SUPPORTED; break;
    default: break;
  }
  SetLastError(code);
}

}  // namespace win32
