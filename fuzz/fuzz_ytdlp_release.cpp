// yt-dlp's latest release record as the update thread reads it: the tag's value, and
// other keys beside it.
#include "fuzz_scratch.h"

#include "youtube/ytdlp_update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string record(reinterpret_cast<const char*>(data), size);
  for (const char* key : {"tag_name", "name", "", "\""}) {
    const std::string value = json_quick_string(record, key);
    fuzz::check(value.find('"') == std::string::npos, "a value stops at its closing quote");
    fuzz::check(value.empty() || record.find('"' + value + '"') != std::string::npos, "a value is quoted in the record");
  }
  return 0;
}
