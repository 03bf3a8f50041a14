// What a feed's episodes become in the Podcasts dialog: their list lines and the file
// names and extensions their downloads get, on the input as the body of a feed.
#include "fuzz_scratch.h"

#include "core/text_utils.h"
#include "podcasts/episode_files.h"
#include "podcasts/episode_line.h"
#include "podcasts/feed_reader.h"

#include <cstring>
#include <cwchar>

namespace {

void check_name(const std::wstring& name) {
  for (wchar_t c : name) fuzz::check(!std::wcschr(L"\"*/:<>?\\|", c) || c == 0, "no character a name cannot hold");
  fuzz::check(name.empty() || (name.back() != L' ' && name.back() != L'.'), "no trailing blank or full stop");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::wstring body = utf8_to_wide(std::string(bytes, strnlen(bytes, size)));
  std::wstring title;
  const FeedContents feed = read_feed(body, title);
  std::vector<const PodcastEpisode*> episodes;
  for (const PodcastEpisode& e : feed.episodes) {
    episodes.push_back(&e);
    fuzz::check(episode_summary(e.description).size() <= 150, "a summary of at most 150 characters");
    fuzz::check(episode_list_line(e).compare(0, e.title.size(), e.title) == 0, "a line starts with its title");
    const std::wstring extension = url_extension(e.audio_url);
    fuzz::check(extension.size() >= 2 && extension.size() <= 6 && extension[0] == L'.', "a short extension");
    const std::wstring base = fit_file_name(sanitize_file_name(e.title), extension);
    check_name(base);
    fuzz::check(wide_to_utf8(base + L" (9999999999)" + extension + kPartialSuffix).size() <= 255,
                "the longest name fits");
  }
  check_name(sanitize_file_name(title));
  // Nothing is created: the folder does not exist, so no file is found there either.
  const DownloadPlan plan = plan_episode_downloads(L"/nonexistent-sorvelin-fuzz", L"", episodes);
  fuzz::check(plan.requests.size() == episodes.size() && plan.skipped == 0, "every episode gets a request");
  return 0;
}
