// The YouTube client's readers on the input as yt-dlp's printed lines and as a Data API
// answer (decoded from UTF-8 up to its first NUL, as the client does), and its reading
// of pasted links.
#include "fuzz_scratch.h"

#include "core/text_utils.h"
#include "youtube/youtube_links.h"
#include "youtube/youtube_text.h"

#include <cstring>
#include <cwchar>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::wstring text = utf8_to_wide(std::string(bytes, strnlen(bytes, size)));

  std::vector<YouTubeResult> results;
  read_ytdlp_lines(text, results);
  for (const YouTubeResult& r : results) fuzz::check(!r.id.empty() && !r.title.empty(), "a listed video has an id and a title");
  results.clear();
  std::wstring token;
  const bool page = read_api_search_page(text, results, token);
  fuzz::check(page || results.empty(), "no results without a page");
  for (const YouTubeResult& r : results)
    fuzz::check(!r.id.empty() && !r.title.empty() && r.duration.empty(), "an API video has an id and a title");

  for (const wchar_t* key : {L"id", L"title", L"videoId", L"nextPageToken"}) yt_json_string(text, key);
  yt_json_first(text, {L"channel", L"uploader", L"uploader_id"});

  for (wchar_t c : percent_encode(text))
    fuzz::check((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                    std::wcschr(L"-._~%", c) != nullptr,
                "an encoded query holds only query-safe characters");
  for (wchar_t c : sanitize_shell_arg(text)) fuzz::check(!std::wcschr(L"\"%&<>^|", c) || c == 0, "cleaned of the seven");

  std::wstring id;
  bool playlist = false, channel = false;
  if (parse_youtube_url(text, id, playlist, channel)) {
    fuzz::check(!id.empty() && !channel, "a link read gives an id");
    fuzz::check(id.find_first_of(playlist ? L"&# " : L"# ") == std::wstring::npos, "an id stops at its stop characters");
  }
  return 0;
}
