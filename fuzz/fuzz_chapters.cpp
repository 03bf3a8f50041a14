// The chapter readers on the input as a Vorbis comment list and as a whole ID3v2 tag
// (its header's size made to fit, as the library's blocks always do), with the times
// read the way Jump to Time reads a typed one.
#include "fuzz_scratch.h"

#include "core/field_scan.h"
#include "playback/chapters.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> list(data, data + size);
  list.insert(list.end(), {0, 0});
  parse_vorbis_chapters(list.data());

  std::vector<uint8_t> tag(data, data + size);
  if (tag.size() < 10) tag.resize(10, 0);
  std::memcpy(tag.data(), "ID3", 3);
  const size_t frames = std::min<size_t>(tag.size() - 10, (1u << 28) - 1);
  tag.resize(10 + frames);
  for (int i = 0; i < 4; ++i) tag[6 + i] = uint8_t(frames >> (7 * (3 - i)) & 0x7F);
  parse_id3_chapters(tag.data(), tag.size(), 0);

  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  scan_time_fields(text, false);
  scan_time_fields(text, true);
  return 0;
}
