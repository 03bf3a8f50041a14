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
    default:
      return tr("A read or write error occurred.");
  }
}
