/*
 * Runs a search for the dialog's list. youtube_search tries the Data API when a key is set and
 * falls back to yt-dlp's ytsearch for a first page. A playlist is listed by yt-dlp alone. Both
 * routes fill the same YouTubeResult list: the API through read_api_search_page, yt-dlp through
 * read_ytdlp_lines. Each step is traced to the debugger output.
 */
#include "youtube/youtube_search.h"

#include "core/settings.h"
#include "core/settings_services.h"
#include "platform/win32/win32_console.h"
#include "youtube/ytdlp_runner.h"

std::vector<YouTubeResult> g_youtube_results;
std::wstring g_youtube_query;
std::wstring g_youtube_next_page_token;

namespace {

void trace(const std::wstring& text) { OutputDebugStringW(text.c_str()); }

}  // namespace

bool youtube_search(const std::wstring& query, std::vector<YouTubeResult>& results, std::wstring& next_token,
                    const std::wstring& page_token) {
  results.clear();
  next_token.clear();
  const bool has_key = !g_youtube_api_key.empty();
  const bool has_ytdlp = ytdlp_available();
  trace(L"[YT] YouTubeSearch called\n");
  trace(std::wstring(L"[YT] HasApiKey: ") + (has_key ? L"yes" : L"no") + L"\n");
  trace(std::wstring(L"[YT] IsYtdlpAvailable: ") + (has_ytdlp ? L"yes" : L"no") + L"\n");
  // An API failure, or an API page with no usable item, falls through to the checks below rather
  // than ending the search.
  if (has_key && youtube_api_search(query, results, next_token, page_token)) {
    trace(L"[YT] API search succeeded\n");
    return true;
  }
  // Only a first page falls back: yt-dlp cannot continue the API's pages.
  if (page_token.empty() && has_ytdlp) {
    trace(L"[YT] Trying yt-dlp search\n");
    // The API attempt may have left a nextPageToken from a page with no usable items; yt-dlp
    // results have no further page, so that token is dropped.
    next_token.clear();
    return ytdlp_search(query, results);
  }
  trace(L"[YT] No search method available\n");
  return false;
}

bool youtube_api_search(const std::wstring& query, std::vector<YouTubeResult>& results, std::wstring& next_token,
                        const std::wstring& page_token) {
  results.clear();
  next_token.clear();
  if (g_youtube_api_key.empty()) return false;
  // Asks for 25 results a page, videos only; the query is percent-encoded, while the key is
  // appended as it stands.
  std::wstring url = service_base(OnlineService::youtube_api) +
                     L"/youtube/v3/search?part=snippet&type=video&maxResults=25&q=" + percent_encode(query) +
                     L"&key=" + g_youtube_api_key;
  if (!page_token.empty()) url += L"&pageToken=" + percent_encode(page_token);
  const std::wstring body = youtube_http_get(url);
  if (body.empty()) return false;
  if (!read_api_search_page(body, results, next_token)) return false;
  // A parsed page with no item that has both an id and a title counts as a failure, so a first
  // page can still fall back to yt-dlp.
  return !results.empty();
}

bool ytdlp_search(const std::wstring& query, std::vector<YouTubeResult>& results) {
  const std::vector<std::wstring> arguments = {L"--flat-playlist", L"--dump-json",
                                               L"ytsearch25:" + sanitize_shell_arg(query)};
  trace(L"[YT] Running: " + g_ytdlp_path + L" " + ytdlp_command_text(arguments) + L"\n");
  const std::wstring output = run_ytdlp(arguments);
  trace(L"[YT] Output length: " + std::to_wstring(output.size()) + L"\n");
  // Output under 500 characters is traced whole; longer output is traced by its length alone.
  if (output.size() < 500) trace(L"[YT] Output: " + output + L"\n");
  if (output.empty()) return false;
  // Appends without clearing `results`: youtube_search has already emptied it, and a direct caller
  // has to do so too.
  read_ytdlp_lines(output, results);
  return !results.empty();
}

bool ytdlp_load_playlist(const std::wstring& playlist_id, std::vector<YouTubeResult>& results,
                         std::wstring& next_token) {
  results.clear();
  next_token.clear();
  if (!ytdlp_available()) return false;
  const std::wstring id = sanitize_shell_arg(playlist_id);
  if (!is_plain_youtube_id(id)) return false;
  const std::wstring output = run_ytdlp(
      {L"--flat-playlist", L"--dump-json", service_base(OnlineService::youtube_web) + L"/playlist?list=" + id});
  if (output.empty()) return false;
  read_ytdlp_lines(output, results);
  return !results.empty();
}
