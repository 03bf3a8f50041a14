// The texts of the error codes this layer sets, worded for the person reading a report
// of what went wrong, in the form the system's message table gives them.
#include "platform/net/net_internet.h"

#include "platform/win32/win32_system.h"

namespace {

// Each text is stored without its ending; error_message adds ".\r\n" to it.
struct ErrorText {
  DWORD code;
  const wchar_t* text;
};

// The table is searched entry by entry from the top. A code it does not list has no text.
const ErrorText kErrorTexts[] = {
    {ERROR_INVALID_HANDLE, L"The handle is invalid"},
    {ERROR_NOT_ENOUGH_MEMORY, L"Not enough memory is available to complete this operation"},
    {ERROR_INVALID_PARAMETER, L"The parameter is incorrect"},
    {ERROR_INSUFFICIENT_BUFFER, L"The data area passed to the call is too small"},
    {ERROR_FILE_TOO_LARGE, L"The answer is larger than the size allowed"},
    {ERROR_INTERNET_TIMEOUT, L"The operation timed out"},
    {ERROR_INTERNET_INTERNAL_ERROR, L"An internal error occurred in the internet layer"},
    {ERROR_INTERNET_INVALID_URL, L"The URL is invalid"},
    {ERROR_INTERNET_UNRECOGNIZED_SCHEME, L"The URL does not use a recognized protocol"},
    {ERROR_INTERNET_NAME_NOT_RESOLVED, L"The server name or address could not be resolved"},
    {ERROR_INTERNET_INVALID_OPTION, L"The option is not known for this handle"},
    {ERROR_INTERNET_OPERATION_CANCELLED, L"The operation was canceled"},
    {ERROR_INTERNET_INCORRECT_HANDLE_TYPE, L"The type of handle supplied is incorrect for this operation"},
    {ERROR_INTERNET_INCORRECT_HANDLE_STATE,
     L"The requested operation cannot be carried out in the handle's current state"},
    {ERROR_INTERNET_CANNOT_CONNECT, L"A connection with the server could not be established"},
    {ERROR_INTERNET_CONNECTION_ABORTED, L"The connection with the server was ended before the answer was complete"},
    {ERROR_INTERNET_CONNECTION_RESET, L"The connection with the server was reset"},
    {ERROR_INTERNET_INVALID_CA, L"The server's certificate is not signed by a trusted authority"},
    {ERROR_HTTP_HEADER_NOT_FOUND, L"The requested header was not found"},
    {ERROR_HTTP_INVALID_SERVER_RESPONSE, L"The server returned an invalid or unrecognized answer"},
    {ERROR_HTTP_REDIRECT_FAILED, L"The redirection failed: too many steps, or to an address that is not http or https"},
    {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, L"An error occurred in the secure channel (TLS) with the server"},
};

}  // namespace

namespace net {

// ERROR_INTERNET_TIMEOUT gives L"The operation timed out.\r\n". An empty result tells the caller
// that the code is not this layer's.
std::wstring error_message(DWORD code) {
  for (const ErrorText& e : kErrorTexts)
    if (e.code == code) return std::wstring(e.text) + L".\r\n";
  return {};
}

}  // namespace net
