// Pasted links of the video service.
#include "youtube/youtube_links.h"

namespace {

const wchar_t kShortLinkDomain[] = L"youtu.be";

// The text after `mark` up to the first of `stops` or the end.
std::wstring value_after(const std::wstring& text, size_t mark, const wchar_t* stops) {
  // From mark 4 in "abc=xyz&k", with stops "&", the result is "xyz"; with no stop, it runs to the
  // end.
  const size_t end = text.find_first_of(stops, mark);
  return text.substr(mark, end == std::wstring::npos ? std::wstring::npos : end - mark);
}

}  // namespace

bool parse_youtube_url(const std::wstring& text, std::wstring& id, bool& is_playlist, bool& is_channel) {
  id.clear();
  is_playlist = false;
  is_channel = false;
  if (text.size() >= 5) {
    // list= is tested first, so "watch?v=a&list=PL1" gives the playlist "PL1".
    const size_t list = text.find(L"list=");
    if (list != std::wstring::npos) {
      id = value_after(text, list + 5, L"&# ");
      is_playlist = true;
      return !id.empty();
    }
  }
  // Channel links return false even though they are recognised, with `id` left empty.
  if (text.find(L"/channel/") != std::wstring::npos || text.find(L"/@") != std::wstring::npos) {
    is_channel = true;
    return false;
  }
  // The first "v=" anywhere in the text is taken.
  const size_t video = text.find(L"v=");
  if (video != std::wstring::npos) {
    id = value_after(text, video + 2, L"&# ");
    return !id.empty();
  }
  const std::wstring short_link = std::wstring(kShortLinkDomain) + L"/";
  const size_t at = text.find(short_link);
  if (at != std::wstring::npos) {
    // A short link's id ends at '?', so "youtu.be/abc?t=5" gives "abc".
    id = value_after(text, at + short_link.size(), L"?# ");
    return !id.empty();
  }
  return false;
}
