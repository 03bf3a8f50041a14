// Files and folders: attributes, directory listing, moves and copies, paths, the known
// folders (XDG) and opening documents with the desktop's program.
#pragma once

#include "platform/win32/win32_types.h"

#include <cstdio>
#include <string>

typedef LONG HRESULT;
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFF
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#define IO_REPARSE_TAG_SYMLINK 0xA000000C

// Attributes of the entry itself: a symbolic link is a reparse point, and also a
// directory when it points to one. Names starting with '.' are hidden.
DWORD GetFileAttributesW(LPCWSTR path);
BOOL PathFileExistsW(LPCWSTR path);
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes);
BOOL RemoveDirectoryW(LPCWSTR path);
BOOL DeleteFileW(LPCWSTR path);

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);  // copies across file systems
// Keeps the permissions and the last write time of the source.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists);

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;  // IO_REPARSE_TAG_SYMLINK for links
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];  // always empty: there are no short names here
};
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;

// "folder/*", "folder/*.mp3", "folder/name": '*' and '?' match names without regard to
// case; '\' and '/' both separate. "." and ".." come first, the rest in name order.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE find);

// Paths. Results that do not fit return the size needed, NUL included.
DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* file_part);
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR path);
// The user's own temporary folder, with a trailing '/': sorvelin-win32-temp-<uid> in
// $TMPDIR (when it is an existing absolute folder) or /tmp, mode 0700, made when
// missing. A folder at that name that is not a folder of this user with mode 0700 is
// refused (left as it is) and the name with ".1" ... ".7" added is tried; 0 with
// ERROR_ACCESS_DENIED when none can be had.
DWORD GetTempPathW(DWORD size, LPWSTR buffer);

// Known folders, from the XDG variables and user-dirs.dirs. The application data
// folders are made when missing, as they always exist on Windows.
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_MYMUSIC 0x000D
#define CSIDL_MYVIDEO 0x000E
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_MYPICTURES 0x0027
#define CSIDL_PROFILE 0x0028
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00
#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1
// `path` holds MAX_PATH characters.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

// Opens a file, folder or URL with the desktop's program (xdg-open, detached). Verbs:
// null, "open", "explore". Returns a value above 32 on success, else an SE_ERR_ code.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, INT show);

namespace win32 {

// Makes `path` (and its parents) with mode 0700. An existing folder is accepted only
// when it is a real folder of this user that no one else may enter.
bool make_private_folder(const std::string& path);

// A new file beside `target`, for writing a whole file before it is renamed over
// `target`: "<target><suffix>", else "<target>.1<suffix>" ... ".99<suffix>", created
// exclusively (never through a link or over a file of that name, planted or left from
// a broken run), mode 0666 less the umask, open for writing in binary. `name` gets
// the name taken; null with the last error set when none could be made.
std::FILE* create_temporary_beside(const std::wstring& target, const std::wstring& suffix, std::wstring* name);
// Writes `bytes` as the whole of `path`: into a temporary beside it, renamed over it
// only once everything was written and closed. On failure `path` is as it was, no
// temporary is left and the last error says why.
bool write_whole_file(const std::wstring& path, const std::string& bytes);
// True when `path` names something that is neither a regular file nor a folder (a FIFO,
// a device, a socket), links followed: opening it to read could wait for ever.
bool is_special_file(const std::wstring& path);

// Opens a regular file to read ("rb"); null for anything else, which is never waited on.
std::FILE* open_regular_file(const std::wstring& path);

// Why the file or folder at `path` (links followed) must not be written or replaced, as
// an errno: EACCES when its mode lets no one write it (what the user meant, though root
// passes every permission check) or this user may not, EROFS on a read-only medium; 0
// when it may be, or when it does not exist.
int write_refusal(const std::wstring& path);

}  // namespace win32
