#include "podcasts/episode_line.h"

namespace {

constexpr size_t kSummaryMax = 150;
constexpr size_t kSummaryCut = 147;

// Each search starts where the last change was: nothing before it can match again, so
// this is the same as searching from the start each time, without the quadratic cost.
void remove_tags(std::wstring& text) {
  size_t from = 0;
  for (;;) {
    const size_t open = text.find(L'<', from);
    if (open == std::wstring::npos) return;
    const size_t close = text.find(L'>', open);
    if (close == std::wstring::npos) return;
    text.erase(open, close - open + 1);
    from = open;
  }
}

void replace_all(std::wstring& text, const std::wstring& what, const std::wstring& with) {
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(what, from);
    if (at == std::wstring::npos) return;
    text.replace(at, what.size(), with);
    from = at;  // "&amp;amp;" becomes "&" in two steps
  }
}

}  // namespace

std::wstring episode_date_part(const std::wstring& pub_date) {
  const size_t comma = pub_date.find(L',');
  if (comma == std::wstring::npos || comma + 12 >= pub_date.size()) return {};
  return L" (" + pub_date.substr(comma + 2, 11) + L")";
}

std::wstring episode_summary(const std::wstring& description) {
  std::wstring text = description;
  remove_tags(text);
  const std::pair<const wchar_t*, const wchar_t*> references[] = {
      {L"&nbsp;", L" "}, {L"&amp;", L"&"}, {L"&quot;", L"\""}, {L"&apos;", L"'"}, {L"&lt;", L"<"}, {L"&gt;", L">"},
  };
  for (const auto& [what, with] : references) replace_all(text, what, with);
  text.erase(0, text.find_first_not_of(L" \n\r\t"));
  if (text.size() > kSummaryMax) text = text.substr(0, kSummaryCut) + L"...";
  return text;
}

std::wstring episode_list_line(const PodcastEpisode& episode) {
  std::wstring line = episode.title + episode_date_part(episode.pub_date);
  const std::wstring summary = episode_summary(episode.description);
  if (!summary.empty()) line += L" - " + summary;
  return line;
}
