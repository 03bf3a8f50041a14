/*
 * Turns episode titles and audio URLs into destination paths and builds the requests handed to the
 * download manager. url_extension takes the extension from the URL's path, falling back to ".mp3".
 * plan_episode_downloads joins the folder, an optional per-feed subfolder, the sanitised title and
 * that extension. It leaves out episodes whose file is already on disk and numbers names that
 * repeat within one call.
 */
#include "podcasts/episode_files.h"

#include "platform/win32/win32_files.h"

#include <algorithm>
#include <cwchar>
#include <set>

const wchar_t kPartialSuffix[] = L".part";

namespace {

bool is_ascii_alnum(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

bool ends_with_separator(const std::wstring& path) {
  return !path.empty() && (path.back() == L'/' || path.back() == L'\\');
}

}  // namespace

std::wstring url_extension(const std::wstring& url) {
  // The query and fragment go first, so "/a.mp3?v=1.2" gives a path ending "/a.mp3".
  std::wstring path = url.substr(0, url.find_first_of(L"?#"));
  // The host is no file name: "http://example.com" has no extension.
  const size_t scheme = path.find(L"://");
  if (scheme != std::wstring::npos) {
    const size_t first_slash = path.find(L'/', scheme + 3);
    // With no slash after the host the path is empty, which falls through to ".mp3".
    path = first_slash == std::wstring::npos ? std::wstring() : path.substr(first_slash);
  }
  const size_t dot = path.rfind(L'.');
  const size_t slash = path.rfind(L'/');
  // A dot before the last slash lies in a directory name: "/v1.2/show" gives ".mp3".
  if (dot == std::wstring::npos || slash == std::wstring::npos || dot < slash) return L".mp3";
  const std::wstring extension = path.substr(dot);
  // Counts the characters after the dot: "/a." has 0 and gives ".mp3"; "/a.flac" has 4 and keeps
  // ".flac".
  const size_t letters = extension.size() - 1;
  if (letters < 1 || letters > 5 || !std::all_of(extension.begin() + 1, extension.end(), is_ascii_alnum))
    return L".mp3";
  return extension;
}

DownloadPlan plan_episode_downloads(const std::wstring& folder, const std::wstring& feed_name,
                                    const std::vector<const PodcastEpisode*>& episodes) {
  DownloadPlan plan;
  std::wstring dir = folder;
  if (!ends_with_separator(dir)) dir += L'/';
  const std::wstring feed_folder = fit_file_name(sanitize_file_name(feed_name), L"");
  if (!feed_folder.empty()) {
    dir += feed_folder + L'/';
    // Any failure here, such as the folder already existing, is ignored; the path is used either
    // way.
    CreateDirectoryW(dir.c_str(), nullptr);
  }
  std::set<std::wstring> given;
  for (const PodcastEpisode* episode : episodes) {
    const std::wstring extension = url_extension(episode->audio_url);
    std::wstring base = fit_file_name(sanitize_file_name(episode->title), extension);
    if (base.empty()) base = L"episode";
    std::wstring name = base + extension;
    // Such an episode gets no request and only adds to plan.skipped.
    if (PathFileExistsW((dir + name).c_str())) {
      ++plan.skipped;
      continue;
    }
    // The set holds only names given in this call. For two "News" episodes the first gets
    // "News.mp3"; for the second, n=2 gives "News (2).mp3".
    for (int n = 2; given.count(name); ++n) {
      wchar_t number[24];
      std::swprintf(number, 24, L" (%d)", n);
      name = base + number + extension;
    }
    given.insert(name);
    plan.requests.push_back({dir + name, episode->audio_url});
  }
  return plan;
}
