/*
 * Keeps one base address per online service: each starts as its public address, and
 * load_service_settings replaces it with the [Services] value when usable_service_base accepts
 * that value. g_service_bases is indexed by the numeric value of OnlineService, so kServiceKeys
 * must list the services in the enum's order. A value that is missing or refused puts the public
 * address back.
 */
#include "core/settings_services.h"

#include "core/settings.h"
#include "core/settings_ini.h"

#include <cwctype>
#include <iterator>

namespace {

// A key name in the [Services] section and the address used when that key gives nothing usable.
struct ServiceKey {
  const wchar_t* key;
  const wchar_t* public_base;  // with the scheme the program uses for the service
};

const ServiceKey kServiceKeys[] = {
    {L"RadioBrowser", L"https://all.api.radio-browser.info"},
    {L"TuneIn", L"http://opml.radiotime.com"},
    {L"iHeart", L"https://api.iheart.com"},
    {L"iTunes", L"https://itunes.apple.com"},
    {L"YouTubeApi", L"https://www.googleapis.com"},
    {L"YouTubeWeb", L"https://www.youtube.com"},
    // yt-dlp's releases: the record of the latest and its files.
    {L"GitHubApi", L"https://api.github.com"},
    {L"GitHubWeb", L"https://github.com"},
};

// Spelled out entry by entry, so an entry added to kServiceKeys needs its public_base added here
// too, or its slot stays empty until load_service_settings runs.
std::wstring g_service_bases[std::size(kServiceKeys)] = {
    kServiceKeys[0].public_base, kServiceKeys[1].public_base, kServiceKeys[2].public_base,
    kServiceKeys[3].public_base, kServiceKeys[4].public_base, kServiceKeys[5].public_base,
    kServiceKeys[6].public_base, kServiceKeys[7].public_base};

bool is_host_char(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
         c == L'.';
}

bool is_ipv6_char(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F') || c == L':' ||
         c == L'.';
}

}  // namespace

std::wstring usable_service_base(const std::wstring& text) {
  const size_t mark = text.find(L"://");
  if (mark == std::wstring::npos) return {};
  std::wstring scheme = text.substr(0, mark);
  for (wchar_t& c : scheme) c = static_cast<wchar_t>(std::towlower(c));
  if (scheme != L"http" && scheme != L"https") return {};
  std::wstring authority = text.substr(mark + 3);
  if (!authority.empty() && authority.back() == L'/') authority.pop_back();
  size_t at = 0;
  // A bracketed address needs at least one character between the brackets, so "[]" is refused, and
  // only hex digits, ':' and '.' may appear there.
  if (!authority.empty() && authority[0] == L'[') {
    const size_t close = authority.find(L']');
    if (close == std::wstring::npos || close < 2) return {};
    for (size_t i = 1; i < close; ++i)
      if (!is_ipv6_char(authority[i])) return {};
    at = close + 1;
  } else {
    while (at < authority.size() && is_host_char(authority[at])) ++at;
    if (at == 0) return {};
  }
  // After the host, only ':' followed by one to five digits is allowed. std::stol cannot throw on
  // these digits, and the range check refuses ":0" and ":70000".
  if (at < authority.size()) {
    if (authority[at] != L':') return {};
    const std::wstring port = authority.substr(at + 1);
    if (port.empty() || port.size() > 5) return {};
    for (wchar_t c : port)
      if (c < L'0' || c > L'9') return {};
    const long number = std::stol(port);
    if (number < 1 || number > 65535) return {};
  }
  return scheme + L"://" + authority;
}

const std::wstring& service_base(OnlineService service) { return g_service_bases[static_cast<size_t>(service)]; }

// A key that has been removed or spoiled puts the public address back at the next load.
void load_service_settings() {
  for (size_t i = 0; i < std::size(kServiceKeys); ++i) {
    const std::wstring value = ini_read_text(L"Services", kServiceKeys[i].key, L"", g_ini_path);
    const std::wstring base = usable_service_base(value);
    g_service_bases[i] = base.empty() ? kServiceKeys[i].public_base : base;
  }
}
