// Named mutexes, which tell a second instance of the program that the first is
// running. Windows of other processes are found with FindWindowW and reached with
// SendMessageW(WM_COPYDATA), as on Windows (see win32_window.h).
#pragma once

#include "platform/win32/win32_types.h"

// A named mutex exists while some process holds a handle to it: the second
// CreateMutexW of a name, in this process or another, returns a handle too and sets
// ERROR_ALREADY_EXISTS. Names are compared with case, as on Windows; a "Global\" or
// "Local\" prefix is ignored. The handle is closed with CloseHandle and waited on with
// WaitForSingleObject; the creator owns it when `initial_owner` is TRUE. Ownership is
// shared out among the threads of this process only: across processes only the
// mutex's existence counts.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);

#ifndef ERROR_NOT_OWNER
#define ERROR_NOT_OWNER 288
#endif
