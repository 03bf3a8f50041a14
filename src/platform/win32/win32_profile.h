// INI files with the Windows profile calls. Files are UTF-8 (a BOM is kept; UTF-16LE
// files with a BOM are read and written back as such). Every write rewrites the whole
// file through a temporary file and a rename, under one process-wide lock.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>

// Missing file, section or key: `default_value` (trailing blanks removed). A null key
// lists the section's keys, a null section the section names, each NUL-terminated and
// the list ended by a second NUL. A value that does not fit is cut and the result is
// size-1 (size-2 for a list).
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR default_value,
                               LPWSTR buffer, DWORD size, LPCWSTR file);
// An optional sign and leading digits, or 0x and hex digits; "12abc" is 12, text is 0,
// a missing or empty value gives `default_value`.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT default_value, LPCWSTR file);
// The section's lines as "key=value" strings, each NUL-terminated, ended by a second NUL.
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR file);
DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR file);

// Creates the file, the section and the key as needed; a null value deletes the key, a
// null key the whole section. The rest of the file is kept as it was.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
// Replaces the section's lines with `lines` ("key=value\0...\0\0"); L"\0" empties it.
BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR file);

namespace win32 {

// Between these two calls the writes to `file` change only the image in memory (reads
// see it); the outermost end writes the file once. Calls nest. The end is FALSE when
// any write of the batch or the file's own write failed (GetLastError says why); the
// file then keeps what it held.
void begin_profile_batch(const std::wstring& file);
BOOL end_profile_batch(const std::wstring& file);

// Removes the temporary files that a save killed half-way left beside `file`; a save
// still under way in another process keeps its own.
void remove_stale_profile_temporaries(const std::wstring& file);

}  // namespace win32
