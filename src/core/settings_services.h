// Where the online services are: the settings file's [Services] section, one key per
// service, each a base address "scheme://host[:port]". A missing key, or one that is
// not an http or https address of that form, means the public service.
#pragma once

#include <string>

enum class OnlineService { radio_browser, tunein, iheart, itunes, youtube_api, youtube_web, github_api, github_web };

// The base address in use, without a trailing '/': paths are appended to it.
const std::wstring& service_base(OnlineService service);

// Reads the section; part of loading the settings. The section is never written: a
// save keeps what the file holds.
void load_service_settings();

// A base address as it is taken (scheme in lower case, no trailing '/'), or empty when
// it is refused.
std::wstring usable_service_base(const std::wstring& text);
