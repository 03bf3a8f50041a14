// The internet calls the program makes (a session, a GET of one URL, reading its body),
// with their Windows names, over libcurl. Every request is bounded: finite connect,
// stall and total time-outs, http and https only (redirects included), and a cap on the
// body's size. Failures set the last error (GetLastError).
#pragma once

#include "platform/win32/win32_types.h"

typedef void* HINTERNET;
typedef DWORD_PTR INTERNET_CONTEXT;

// InternetOpenW access types.
#define INTERNET_OPEN_TYPE_PRECONFIG 0  // the environment's proxy settings
#define INTERNET_OPEN_TYPE_DIRECT 1     // never a proxy
#define INTERNET_OPEN_TYPE_PROXY 3      // the proxy named in the call

// InternetOpenUrlW flags. The layer keeps no cache: every request reaches the server,
// so the two cache flags are accepted and change nothing.
#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_SECURE 0x00800000u          // over TLS, even for an http:// URL
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000u

// InternetSetOptionW / InternetQueryOptionW on a session (inherited by the requests it
// opens afterwards) or on a request; each value is a DWORD.
#define INTERNET_OPTION_CONNECT_TIMEOUT 2  // ms to connect (TLS handshake included)
#define INTERNET_OPTION_RECEIVE_TIMEOUT 6  // ms without a byte before a request fails
// The layer's own: ms a whole request may take (0: no limit), and the largest body in
// bytes (0: no limit).
#define INTERNET_OPTION_TOTAL_TIMEOUT 0x10001
#define INTERNET_OPTION_MAX_RESPONSE_SIZE 0x10002

// What a request gets unless told otherwise: enough for any answer of a directory or
// an API, small enough that a server that stalls or floods fails soon.
#define INTERNET_DEFAULT_CONNECT_TIMEOUT_MS 10000u
#define INTERNET_DEFAULT_RECEIVE_TIMEOUT_MS 10000u
#define INTERNET_DEFAULT_TOTAL_TIMEOUT_MS 30000u
#define INTERNET_DEFAULT_MAX_RESPONSE_SIZE (4u << 20)

// Errors.
#define ERROR_FILE_TOO_LARGE 223  // the body passed the size cap
#define ERROR_INTERNET_TIMEOUT 12002
#define ERROR_INTERNET_INTERNAL_ERROR 12004
#define ERROR_INTERNET_INVALID_URL 12005
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007
#define ERROR_INTERNET_INVALID_OPTION 12009
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018
#define ERROR_INTERNET_CANNOT_CONNECT 12029
#define ERROR_INTERNET_CONNECTION_ABORTED 12030
#define ERROR_INTERNET_CONNECTION_RESET 12031
#define ERROR_INTERNET_INVALID_CA 12045
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152
#define ERROR_HTTP_REDIRECT_FAILED 12156
#define ERROR_INTERNET_SECURITY_CHANNEL_ERROR 12157

// A session: the agent and proxy every request of it uses. Flags must be 0.
HINTERNET InternetOpenW(LPCWSTR agent, DWORD access_type, LPCWSTR proxy, LPCWSTR proxy_bypass, DWORD flags);

// A GET of an http or https URL (any case of the scheme). Returns once the final
// answer's headers are in (redirects followed unless INTERNET_FLAG_NO_AUTO_REDIRECT),
// whatever its status: an error page is a body like any other. `headers` holds extra
// request lines, each ended by "\r\n"; `headers_length` is its length in characters,
// or (DWORD)-1 for a NUL-terminated text. Null on failure.
HINTERNET InternetOpenUrlW(HINTERNET session, LPCWSTR url, LPCWSTR headers, DWORD headers_length, DWORD flags,
                           INTERNET_CONTEXT context);

// Reads what comes next of the body into `buffer`. TRUE with *bytes_read 0 at the end;
// FALSE when the transfer failed (time-out, broken connection, ERROR_FILE_TOO_LARGE).
BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read);

BOOL InternetSetOptionW(HINTERNET handle, DWORD option, LPVOID value, DWORD value_length);
BOOL InternetQueryOptionW(HINTERNET handle, DWORD option, LPVOID value, LPDWORD value_length);

// Closes a request (stopping its transfer) or a session (with the requests still open
// in it). A handle is used by one thread at a time; different handles on different
// threads are independent.
BOOL InternetCloseHandle(HINTERNET handle);
