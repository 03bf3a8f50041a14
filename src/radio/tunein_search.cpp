// TuneIn's OPML directory: one <outline> element per entry; only audio ones are stations.
#include "radio/radio_search.h"

#include "core/settings_services.h"
#include "radio/radio_http.h"
#include "radio/radio_text_scan.h"

namespace {

// Every `from` replaced by the character `to`, searching again from the start after
// each replacement (so "&amp;amp;" becomes "&"). Built as it goes: a new match can only
// end at the last character written, so one pass gives the same text.
void replace_all_from_start(std::wstring& text, const std::wstring& from, wchar_t to) {
  if (text.find(from) == std::wstring::npos) return;
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    out.push_back(c);
    if (out.size() >= from.size() && out.compare(out.size() - from.size(), from.size(), from) == 0) {
      out.resize(out.size() - from.size());
      out.push_back(to);
    }
  }
  text = std::move(out);
}

}  // namespace

void read_tunein_outlines(const std::wstring& body, std::vector<RadioSearchResult>& results) {
  size_t p = 0;
  bool self_closing_left = true;  // once no "/>" follows, none follows a later start either
  for (;;) {
    const size_t start = body.find(L"<outline", p);
    if (start == std::wstring::npos) return;
    size_t end = self_closing_left ? body.find(L"/>", start) : std::wstring::npos;
    if (end == std::wstring::npos) {
      self_closing_left = false;
      end = body.find(L"</outline>", start);
    }
    if (end == std::wstring::npos) return;
    const std::wstring element = body.substr(start, end + 2 - start);
    p = end + 1;
    if (element.find(L"type=\"audio\"") == std::wstring::npos) continue;
    RadioSearchResult r;
    r.name = quoted_attribute_value(element, L"text");
    r.url = quoted_attribute_value(element, L"URL");
    r.location = quoted_attribute_value(element, L"subtext");
    const std::wstring bitrate = quoted_attribute_value(element, L"bitrate");
    if (!bitrate.empty()) r.bitrate_kbps = leading_int(bitrate);
    r.source_kind = kRadioLinkToResolve;
    replace_all_from_start(r.name, L"&amp;", L'&');
    replace_all_from_start(r.name, L"&apos;", L'\'');
    replace_all_from_start(r.name, L"&quot;", L'"');
    if (!r.name.empty() && !r.url.empty()) results.push_back(std::move(r));
  }
}

bool tunein_search(const std::wstring& query, std::vector<RadioSearchResult>& results, bool* reached) {
  results.clear();
  bool answered = false;
  const std::wstring body =
      http_get_text(service_base(OnlineService::tunein) + L"/Search.ashx?query=" + url_encode(query), nullptr, &answered);
  if (reached) *reached = answered;
  if (!answered || body.empty()) return false;
  read_tunein_outlines(body, results);
  return !results.empty();
}
