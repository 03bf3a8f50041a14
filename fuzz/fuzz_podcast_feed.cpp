// The RSS reader and the markup scanners under it, on the input as the body of a feed
// (decoded from UTF-8 up to its first NUL, as the client does).
#include "fuzz_scratch.h"

#include "core/text_utils.h"
#include "podcasts/feed_markup.h"
#include "podcasts/feed_reader.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::wstring body = utf8_to_wide(std::string(bytes, strnlen(bytes, size)));

  std::wstring title = L"unset";
  const FeedContents feed = read_feed(body, title);
  fuzz::check(feed.item_count >= static_cast<int>(feed.episodes.size()), "no more episodes than items");
  fuzz::check(!title.empty(), "a channel title is never set empty");
  for (const PodcastEpisode& e : feed.episodes) {
    fuzz::check(!e.title.empty() && !e.audio_url.empty(), "an episode has a title and an audio URL");
    const std::wstring plain = html_to_plain_text(e.description);
    for (size_t i = 0; i < plain.size(); ++i)
      if (plain[i] == L'\n') fuzz::check(i > 0 && plain[i - 1] == L'\r', "every line feed follows a carriage return");
    fuzz::check(plain.find(L"\r\n\r\n\r\n") == std::wstring::npos, "at most one empty line in a row");
  }
  for (const wchar_t* name : {L"title", L"description", L"enclosure"}) {
    xml_tag_text(body, name);
    xml_attribute(body, name);
    find_element(body, name);
  }
  enclosure_url(body);
  const std::wstring decoded = decode_xml_references(body, true);
  fuzz::check(decoded.size() <= body.size(), "decoding never lengthens a text");
  fuzz::check(decode_xml_references(body).size() <= body.size(), "decoding never lengthens a text");
  html_to_plain_text(body);
  return 0;
}
