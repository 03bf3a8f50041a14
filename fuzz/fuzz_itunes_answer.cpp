// The iTunes search answer reader, on the input as the body of an answer.
#include "fuzz_scratch.h"

#include "core/text_utils.h"
#include "podcasts/itunes_search.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::wstring body = utf8_to_wide(std::string(bytes, strnlen(bytes, size)));
  for (const ItunesPodcastResult& r : read_itunes_results(body)) {
    fuzz::check(!r.collection_name.empty() && !r.feed_url.empty(), "a result has a name and a feed URL");
    fuzz::check(r.collection_name.find(L'\0') == std::wstring::npos, "no NUL in a name");
    fuzz::check(!itunes_result_line(r).empty(), "a result has a line");
  }
  for (wchar_t c : url_encode_utf8(body))
    fuzz::check((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                    std::wcschr(L"-._~+%", c) != nullptr,
                "an encoded term holds only query-safe characters");
  return 0;
}
