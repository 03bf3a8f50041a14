// The podcast subsystem's one kind of request: a blocking GET of a feed or a search
// answer that can note as it goes what happened (status, network error, size, the first
// bytes), so that a feed that cannot be read can be explained to the user.
#pragma once

#include <cstdint>
#include <string>

struct FeedDiagnostics {
  uint32_t http_status = 0;    // 0: no answer came
  uint32_t network_error = 0;  // the failing call's error code; 0: none failed
  std::wstring error_text;     // its text, or why the URL was refused
  uint64_t bytes_received = 0;
  int32_t item_tag_count = 0;      // <item> openings seen by the feed reader
  int32_t episodes_extracted = 0;  // episodes it kept
  std::wstring response_preview;   // the first 400 bytes of the body, decoded
};

// What every request may take: time-outs in milliseconds and the largest body in bytes.
// Far above any real feed, finite so that a stalled or endless server lets go of the
// dialog that waits. Tests shorten them.
struct PodcastHttpLimits {
  uint32_t connect_ms = 15000;
  uint32_t stall_ms = 20000;
  uint32_t total_ms = 180000;
  uint32_t max_bytes = 64u << 20;
};
extern PodcastHttpLimits g_podcast_http_limits;

// The body decoded from UTF-8 (up to its first NUL), or empty on any failure. The
// status decides nothing: an error page is returned like a feed. `diagnostics` may be
// null.
std::wstring http_get_diag(const std::wstring& url, FeedDiagnostics* diagnostics);
// The same with a user name and a password handed to the connection, which answers the
// server's challenge with them; both empty is exactly http_get_diag.
std::wstring http_get_auth(const std::wstring& url, const std::wstring& user_name, const std::wstring& password,
                           FeedDiagnostics* diagnostics);

// The text of a network error code, without the trailing full stop and line end; empty
// for 0 or a code without a text.
std::wstring wininet_error_text(uint32_t code);

// The plain-text report of a failed feed, CR LF line ends.
std::wstring format_feed_diagnostics(const std::wstring& url, const FeedDiagnostics& diagnostics);
