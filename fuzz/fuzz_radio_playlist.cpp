// The readers of stream playlists fetched from the network, on the input as the body
// (which the client ends at its first NUL).
#include "fuzz_scratch.h"

#include "core/text_utils.h"
#include "radio/radio_playlist.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::string body(bytes, strnlen(bytes, size));
  const std::wstring first = playlist_first_url(body);
  const std::vector<StreamCandidate> entries = parse_playlist_entries(body);
  for (const StreamCandidate& e : entries) {
    fuzz::check(!e.url.empty() && !e.label.empty(), "an entry has a URL and a title");
    is_playlist_url(e.url);
  }
  std::string lowered = body;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowered.find("[playlist]") == std::string::npos) {
    // Without a PLS section both read the same lines: the first entry is the first URL.
    fuzz::check(entries.empty() ? first.empty() : first == entries[0].url, "the first URL is the first entry");
    for (const StreamCandidate& e : entries) fuzz::check(e.url.rfind(L"http", 0) == 0, "an M3U entry is an http line");
  }
  is_playlist_url(utf8_to_wide(body));
  return 0;
}
