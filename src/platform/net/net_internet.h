// The internet calls the program makes (a session, a GET of one URL or of a path on a
// connection to a server, reading its body), with their Windows names, over libcurl.
// Every request is bounded: finite connect, stall and total time-outs, http and https
// only (redirects included), and a cap on the body's size. TLS always checks the
// server's certificate, against the system's CAs and those of the file named by
// SSL_CERT_FILE (else CURL_CA_BUNDLE) when that is set. Failures set the last error
// (GetLastError).
#pragma once

#include "platform/win32/win32_types.h"

#include <atomic>
#include <string>

typedef void* HINTERNET;
typedef DWORD_PTR INTERNET_CONTEXT;
typedef WORD INTERNET_PORT;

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
// The layer's own: the address of a `std::atomic<LONG>` another thread may set to non-zero;
// a request waiting on the network then fails within 100 ms with
// ERROR_INTERNET_OPERATION_CANCELLED. The value is the pointer (null: none); it must
// outlive the requests that use it.
#define INTERNET_OPTION_CANCEL_FLAG 0x10003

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
#define ERROR_INTERNET_OPERATION_CANCELLED 12017
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019
#define ERROR_INTERNET_CANNOT_CONNECT 12029
#define ERROR_INTERNET_CONNECTION_ABORTED 12030
#define ERROR_INTERNET_CONNECTION_RESET 12031
#define ERROR_INTERNET_INVALID_CA 12045
#define ERROR_HTTP_HEADER_NOT_FOUND 12150
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152
#define ERROR_HTTP_REDIRECT_FAILED 12156
#define ERROR_INTERNET_SECURITY_CHANNEL_ERROR 12157

// A session: the agent and proxy every request of it uses. Flags must be 0.
HINTERNET InternetOpenW(LPCWSTR agent, DWORD access_type, LPCWSTR proxy, LPCWSTR proxy_bypass, DWORD flags);

// A GET of an http or https URL (any case of the scheme). Returns once the final
// answer's headers are in (redirects followed unless INTERNET_FLAG_NO_AUTO_REDIRECT;
// a request over TLS follows them to https only),
// whatever its status: an error page is a body like any other. `headers` holds extra
// request lines, each ended by "\r\n"; `headers_length` is its length in characters,
// or (DWORD)-1 for a NUL-terminated text. Null on failure.
HINTERNET InternetOpenUrlW(HINTERNET session, LPCWSTR url, LPCWSTR headers, DWORD headers_length, DWORD flags,
                           INTERNET_CONTEXT context);

// Reads what comes next of the body into `buffer`. TRUE with *bytes_read 0 at the end;
// FALSE when the transfer failed (time-out, broken connection, ERROR_FILE_TOO_LARGE).
BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read);

// A connection to one server: the requests opened on it go to that host and port, and
// answer its authentication challenges (Basic, Digest) with the user name and password
// given here, used when either is not empty. Those are sent to this host and port only:
// a redirect elsewhere goes without them. INTERNET_INVALID_PORT_NUMBER means the
// scheme's own port. The host is a name or an address (IPv6 with or without brackets);
// anything else fails when the request is sent, with ERROR_INTERNET_NAME_NOT_RESOLVED.
#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443
#define INTERNET_SERVICE_HTTP 3
HINTERNET InternetConnectW(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR user_name,
                           LPCWSTR password, DWORD service, DWORD flags, INTERNET_CONTEXT context);

// A GET of `object` (a path with its query) on the connection, over TLS with
// INTERNET_FLAG_SECURE; nothing is sent before HttpSendRequestW. The verb is "GET" (or
// null); `accept_types` is null or a null-ended list, sent as one Accept line.
HINTERNET HttpOpenRequestW(HINTERNET connection, LPCWSTR verb, LPCWSTR object, LPCWSTR version, LPCWSTR referrer,
                           LPCWSTR* accept_types, DWORD flags, INTERNET_CONTEXT context);
// Sends it (once) and returns when the final answer's headers are in, as InternetOpenUrlW
// does; a failed send leaves the handle to be closed. No body may go with a GET.
BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headers_length, LPVOID optional,
                      DWORD optional_length);

// The status of a sent request's answer (either kind of request), or the final answer's
// Content-Length or Location line: with HTTP_QUERY_FLAG_NUMBER as a DWORD (not for the
// Location), otherwise as text (lengths in bytes, the NUL not counted on return). A line
// the answer lacks, and other levels, fail with ERROR_HTTP_HEADER_NOT_FOUND.
#define HTTP_QUERY_CONTENT_LENGTH 5
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_LOCATION 33
#define HTTP_QUERY_FLAG_NUMBER 0x20000000u
BOOL HttpQueryInfoW(HINTERNET request, DWORD info_level, LPVOID buffer, LPDWORD buffer_length, LPDWORD index);

BOOL InternetSetOptionW(HINTERNET handle, DWORD option, LPVOID value, DWORD value_length);
BOOL InternetQueryOptionW(HINTERNET handle, DWORD option, LPVOID value, LPDWORD value_length);

// Closes a request (stopping its transfer), a connection or a session (with the
// connections and requests still open in it). A handle is used by one thread at a time; different handles on different
// threads are independent.
BOOL InternetCloseHandle(HINTERNET handle);

namespace net {

// What the system's message table says of an error code this layer sets (its WinINet
// codes and the few general ones): one sentence ending in ".\r\n", as FormatMessageW
// gives it. Empty for any other code.
std::wstring error_message(DWORD code);

}  // namespace net
