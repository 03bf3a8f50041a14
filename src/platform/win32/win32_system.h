// Process services: last error, clocks, the command line, modules (dlopen) and text
// conversion between UTF-8 and wide text (UTF-32 here).
#pragma once

#include "platform/win32/win32_types.h"

#include <string>

// Error codes (GetLastError)
#define ERROR_SUCCESS 0
#define NO_ERROR 0
#define ERROR_INVALID_FUNCTION 1
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_DATA 13
#define ERROR_OUTOFMEMORY 14
#define ERROR_NOT_SAME_DEVICE 17
#define ERROR_NO_MORE_FILES 18
#define ERROR_WRITE_PROTECT 19
#define ERROR_GEN_FAILURE 31
#define ERROR_SHARING_VIOLATION 32
#define ERROR_HANDLE_EOF 38
#define ERROR_NOT_SUPPORTED 50
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_BROKEN_PIPE 109
#define ERROR_DISK_FULL 112
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_INVALID_NAME 123
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_DIR_NOT_EMPTY 145
#define ERROR_BUSY 170
#define ERROR_ALREADY_EXISTS 183
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_MORE_DATA 234
#define ERROR_NO_MORE_ITEMS 259
#define ERROR_DIRECTORY 267
#define ERROR_OPERATION_ABORTED 995
#define ERROR_INVALID_FLAGS 1004
#define ERROR_FILE_INVALID 1006
#define ERROR_NO_UNICODE_TRANSLATION 1113
#define ERROR_TIMEOUT 1460

DWORD GetLastError();
void SetLastError(DWORD error);

// Clocks. GetTickCount is milliseconds of a monotonic clock, wrapping every 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD ms);
void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);
// FILETIME: 100 ns intervals since 1601-01-01 UTC.
void GetSystemTimeAsFileTime(FILETIME* time);
BOOL FileTimeToSystemTime(const FILETIME* file_time, SYSTEMTIME* system_time);
BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, FILETIME* file_time);
DWORD GetCurrentProcessId();

// The command line: built from the arguments the layer was given, quoted so that
// CommandLineToArgvW gives them back unchanged.
LPWSTR GetCommandLineW();
// Parses with the Windows rules; the array is one block freed with LocalFree.
LPWSTR* CommandLineToArgvW(LPCWSTR command_line, int* count);

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR 0x0040
HLOCAL LocalAlloc(UINT flags, size_t bytes);
// Returns null on success, as Windows does.
HLOCAL LocalFree(HLOCAL memory);

// Modules. A bare name is looked for in the SetDllDirectoryW folder (and the folders
// of AddDllDirectory), then the executable's folder, then the system; "name.dll" also
// tries libname.so and name.so.
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000
typedef void* DLL_DIRECTORY_COOKIE;
BOOL SetDllDirectoryW(LPCWSTR path);
BOOL SetDefaultDllDirectories(DWORD flags);
DLL_DIRECTORY_COOKIE AddDllDirectory(LPCWSTR path);
BOOL RemoveDllDirectory(DLL_DIRECTORY_COOKIE cookie);
HMODULE LoadLibraryW(LPCWSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
// Null: the program itself.
HMODULE GetModuleHandleW(LPCWSTR name);
// Returns the length written; a path that does not fit is cut to size-1 characters,
// and the result is `size` with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

// Text conversion. CP_ACP and CP_OEMCP mean UTF-8 here; 1252 and 28591 are the Western
// single-byte code pages.
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_WINDOWS_1252 1252
#define CP_LATIN1 28591
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080
// Lengths of -1 mean "up to and including the NUL"; an output size of 0 asks for the
// size needed.
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR text, int length, LPWSTR wide,
                        int wide_size);
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR wide, int length, LPSTR text,
                        int text_size, LPCSTR default_char, LPBOOL used_default_char);

// The language of the layer's own texts: the standard dialogs (open, save, folder),
// the buttons of message boxes, the editing menus of text fields. Process-wide, as all
// those windows live on the UI thread. 0 goes back to the user's language from the
// environment. Returns the language now in use, or 0 (and the old one stays) for a
// language the layer has no texts for.
typedef WORD LANGID;
#define LANG_NEUTRAL 0x00
#define LANG_GERMAN 0x07
#define LANG_ENGLISH 0x09
#define LANG_SPANISH 0x0a
#define LANG_FRENCH 0x0c
#define LANG_ITALIAN 0x10
#define LANG_DUTCH 0x13
#define LANG_PORTUGUESE 0x16
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(primary, sub) (static_cast<WORD>((static_cast<WORD>(sub) << 10) | static_cast<WORD>(primary)))
#define PRIMARYLANGID(id) (static_cast<WORD>(id) & 0x3ff)
LANGID SetThreadUILanguage(LANGID language);
LANGID GetThreadUILanguage();

namespace win32 {

// Stores the program's arguments (UTF-8) for GetCommandLineW. Call once at start-up;
// without it the layer reads /proc/self/cmdline.
void set_process_arguments(int argc, char** argv);

// Invalid input becomes U+FFFD.
std::wstring utf8_to_wstring(const std::string& text);
// Also gives back the bytes of a path decoded by path_to_wstring.
std::string wstring_to_utf8(const std::wstring& text);
// A path's bytes as wide text without loss: bytes that are not UTF-8 (a Latin-1 name)
// become U+DC80 ... U+DCFF, one each, which wstring_to_utf8 turns back into them.
std::wstring path_to_wstring(const std::string& bytes);
// The text as shown or spoken: those escapes (and any other code point that is not a
// character) become U+FFFD.
std::wstring display_text(const std::wstring& text);
// Escapes of path bytes cross as their lone UTF-16 units, both ways; any other lone
// surrogate becomes U+FFFD.
std::u16string to_utf16(const std::wstring& text);
std::wstring from_utf16(const char16_t* text, size_t units);

// Case folding for comparisons that Windows makes without regard to case (file
// names, INI sections and keys); independent of the C library's locale.
wchar_t fold_case(wchar_t c);
std::wstring fold_case(const std::wstring& text);

// Sets the last error from a POSIX errno value.
void set_last_error_from_errno(int error);

}  // namespace win32
