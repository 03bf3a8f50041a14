// Searching the video service (its Data API when the user has a key, else yt-dlp) and
// listing a playlist (yt-dlp), into one list of results.
#pragma once

#include "youtube/youtube_text.h"

#include <string>
#include <vector>

// The search state the dialog shows: the results in list order, the text of the last
// search or pasted link, and the API's token for the next page (empty: no further page).
extern std::vector<YouTubeResult> g_youtube_results;
extern std::wstring g_youtube_query;
extern std::wstring g_youtube_next_page_token;

// Empties `results` and `next_token`, then searches: the API first when a key is set;
// yt-dlp for a first page when the API gave nothing. True when results came.
bool youtube_search(const std::wstring& query, std::vector<YouTubeResult>& results, std::wstring& next_token,
                    const std::wstring& page_token);
bool youtube_api_search(const std::wstring& query, std::vector<YouTubeResult>& results, std::wstring& next_token,
                        const std::wstring& page_token);
bool ytdlp_search(const std::wstring& query, std::vector<YouTubeResult>& results);
// Every entry of a playlist; the token is always left empty.
bool ytdlp_load_playlist(const std::wstring& playlist_id, std::vector<YouTubeResult>& results,
                         std::wstring& next_token);

// The body of a GET, decoded from UTF-8; empty on any failure.
std::wstring youtube_http_get(const std::wstring& url);
