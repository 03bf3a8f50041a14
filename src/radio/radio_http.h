// The radio directories' one kind of request: a blocking GET whose body comes back as
// text. The layer bounds every request (time-outs, schemes, size), so a directory that
// stalls or floods gives an empty text within seconds.
#pragma once

#include <string>

// The extra line of the iHeart requests; every request also sends "Accept: */*" first.
extern const wchar_t kAcceptJsonHeader[];

// The body decoded from UTF-8 (invalid bytes become U+FFFD; a NUL byte ends it), or
// empty on any failure. The status is not looked at: an error page is returned as text.
// `reached`, when given, tells whether the server answered whole and without an error
// status (below 400), so that a directory that is down is not taken for an empty one.
std::wstring http_get_text(const std::wstring& url, const wchar_t* extra_headers = nullptr, bool* reached = nullptr);
