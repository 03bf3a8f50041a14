#include "podcasts/episode_line.h"

#include <string_view>
#include <utility>

namespace {

constexpr size_t kSummaryMax = 150;
constexpr size_t kSummaryCut = 147;

// A tag is from a '<' to the next '>'; a '<' without one keeps the rest as it is. One
// pass, copying down what stays.
void remove_tags(std::wstring& text) {
  size_t write = 0, read = 0;
  const size_t size = text.size();
  while (read < size) {
    const wchar_t c = text[read];
    if (c == L'<') {
      const size_t close = text.find(L'>', read);
      if (close == std::wstring::npos) break;
      read = close + 1;
      continue;
    }
    text[write++] = c;
    ++read;
  }
  if (write == read) return;
  // What follows an unclosed '<' stays as it is.
  text.erase(write, read - write);
}

// Every `what` from the start becomes `with`, the search going on from the replacement
// itself: "&amp;amp;" becomes "&" in two steps, as searching the changed text again from
// each change would. `with` is never longer than `what`: one pass, copying down.
void replace_all(std::wstring& text, std::wstring_view what, std::wstring_view with) {
  size_t read = text.find(what.front());
  if (read == std::wstring::npos) return;
  size_t write = read;
  while (read < text.size()) {
    if (text.compare(read, what.size(), what.data(), what.size()) == 0) {
      // The replacement is read again with what follows it, from its place at the end
      // of the reference.
      read += what.size() - with.size();
      text.replace(read, with.size(), with.data(), with.size());
      if (with.front() == what.front()) continue;
      for (wchar_t c : with) text[write++] = c;
      read += with.size();
      continue;
    }
    text[write++] = text[read++];
  }
  text.resize(write);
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
  static constexpr std::pair<std::wstring_view, std::wstring_view> references[] = {
      {L"&nbsp;", L" "}, {L"&amp;", L"&"}, {L"&quot;", L"\""}, {L"&apos;", L"'"}, {L"&lt;", L"<"}, {L"&gt;", L">"},
  };
  if (text.find(L'&') != std::wstring::npos)
    for (const auto& [what, with] : references) replace_all(text, what, with);
  text.erase(0, text.find_first_not_of(L" \n\r\t"));
  if (text.size() > kSummaryMax) {
    text.resize(kSummaryCut);
    text += L"...";
  }
  return text;
}

std::wstring episode_list_line(const PodcastEpisode& episode) {
  const std::wstring summary = episode_summary(episode.description);
  std::wstring line;
  line.reserve(episode.title.size() + 14 + 3 + summary.size());
  line += episode.title;
  const size_t comma = episode.pub_date.find(L',');
  if (comma != std::wstring::npos && comma + 12 < episode.pub_date.size()) {
    line += L" (";
    line.append(episode.pub_date, comma + 2, 11);
    line += L')';
  }
  if (!summary.empty()) {
    line += L" - ";
    line += summary;
  }
  return line;
}
