#include "core/file_errors.h"

#include "core/localisation.h"
#include "platform/win32/win32_system.h"

std::wstring file_error_reason(DWORD code) {
  switch (code) {
    case ERROR_DISK_FULL:
      return tr("The disk is full.");
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return tr("The folder or the file cannot be written.");
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return tr("The folder does not exist.");
    case ERROR_FILE_INVALID:  // the file written is no longer the one at its path
      return tr("The file was moved, removed or replaced.");
    default:
      return tr("A read or write error occurred.");
  }
}
