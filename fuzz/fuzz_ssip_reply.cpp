// What a speech server answers, as the screen-reader kit takes its replies apart: the
// input arrives in pieces whose sizes its first byte sets, as reads from a socket would.
#include "fuzz_scratch.h"

#include "platform/speech/ssip_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  std::string pending;
  for (size_t at = 1; at < size; at += piece) {
    pending.append(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at));
    for (;;) {
      const size_t before = pending.size();
      const int code = ssip_take_reply(pending);
      if (code == -2) break;
      fuzz::check(code == -1 || (code >= 0 && code <= 999), "a reply code has three digits");
      fuzz::check(pending.size() < before, "a reply taken is taken off what came");
    }
    fuzz::check(pending.find("\r\n") == std::string::npos, "only an incomplete line is left");
  }
  return 0;
}
