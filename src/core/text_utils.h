// Small text helpers every part of the program uses.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>

// The owner of an error box: the active window, else the main window.
HWND message_owner_window();
// Seconds as "m:ss", or "h:mm:ss" from one hour on; fractions are dropped.
std::wstring format_seconds(double seconds);
// The text after the last '\' or '/'; empty when the path ends with one.
std::wstring file_name_of(const std::wstring& path);
// True when the URL starts with "https://", in any case.
bool is_https_url(const std::wstring& url);
std::wstring utf8_to_wide(const std::string& utf8);
std::string wide_to_utf8(const std::wstring& text);
